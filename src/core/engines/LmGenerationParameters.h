#pragma once

#include <optional>

// How an in-process chat session samples its replies.
struct LmGenerationParameters {
    int maxTokens = 4096;
    double temperature = 0.2;
    double topP = 1.0;
    std::optional<double> repetitionPenalty;  // none: no penalty
    int repetitionContextSize = 20;
    std::optional<int> maxKVSize;  // none: the key-value cache grows without limit
    std::optional<int> kvBits;     // none: the cache is not quantised
    int imageWidth = 512;          // images are scaled to this before they reach the model
    int imageHeight = 512;

    bool operator==(const LmGenerationParameters&) const = default;
};
