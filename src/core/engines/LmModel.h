#pragma once

// A model loaded by an LmBackend (weights, configuration, tokenizer). Opaque outside the
// backend that made it; released when the last session and cache entry let go of it.
class LmModel {
public:
    virtual ~LmModel() = default;
};
