#pragma once

#include "foundation/PlivetError.h"

// The local server's native chat cannot serve a streamed answer (an error status, or a stream
// without answer text). Callers that stream fall back to a whole answer; it is not meant to be
// shown, so its description is a plain diagnostic.
class NativeEndpointUnavailable : public PlivetError {
public:
    QString localizedDescription(AppLanguage lang) const override;
};
