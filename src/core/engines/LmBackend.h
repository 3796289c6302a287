#pragma once

#include "engines/LmGenerationParameters.h"
#include "engines/LmModel.h"
#include "engines/LmSession.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <memory>

// What runs downloaded models in process. A backend reads a model folder's weights
// (".safetensors") and its JSON files (configuration, tokenizer) and nothing else; it never
// runs code from a model folder.
class LmBackend {
public:
    virtual ~LmBackend() = default;

    // Loads the model in `folder` (an absolute path). Throws an error with a readable
    // description (a PlivetError) when the folder holds no model this backend can run.
    virtual QCoro::Task<std::shared_ptr<LmModel>> load(QString folder) = 0;
    // A new conversation with `model` whose system message is `instructions`.
    virtual std::shared_ptr<LmSession> newSession(std::shared_ptr<LmModel> model, QString instructions,
                                                  LmGenerationParameters parameters) = 0;
};
