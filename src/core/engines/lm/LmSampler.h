#pragma once

#include "engines/LmGenerationParameters.h"

#include <QtGlobal>

#include <random>
#include <vector>

// Picks each next token from the model's scores: the highest at temperature 0, else a draw
// from the softmax at the temperature, cut to the top-p share, after the optional repetition
// penalty on the last tokens.
class LmSampler {
public:
    LmSampler(const LmGenerationParameters& parameters, quint64 seed);

    // `recent`: the tokens so far, oldest first. Throws LmError when no score is a number.
    int next(const std::vector<float>& scores, const std::vector<int>& recent);

private:
    LmGenerationParameters m_parameters;
    std::mt19937_64 m_random;
    std::vector<float> m_work;
    std::vector<int> m_order;
};
