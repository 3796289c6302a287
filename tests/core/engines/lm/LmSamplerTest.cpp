#include "engines/lm/LmError.h"
#include "engines/lm/LmSampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

LmGenerationParameters sampling(double temperature, double topP = 1.0, std::optional<double> penalty = std::nullopt)
{
    LmGenerationParameters p;
    p.temperature = temperature;
    p.topP = topP;
    p.repetitionPenalty = penalty;
    return p;
}

// How often each token is drawn in 4000 draws.
std::vector<int> draws(LmSampler& s, const std::vector<float>& scores, const std::vector<int>& recent = {})
{
    std::vector<int> counts(scores.size());
    for (int i = 0; i < 4000; ++i) ++counts[size_t(s.next(scores, recent))];
    return counts;
}

TEST(LmSampler, TemperatureTopPAndRepetition)
{
    const std::vector<float> scores{1.0f, 3.0f, 2.9f, -1.0f};

    LmSampler greedy(sampling(0), 1);
    EXPECT_EQ(draws(greedy, scores)[1], 4000);
    // A repeated token is pushed down: its positive score divided, so the runner-up wins.
    LmSampler penalised(sampling(0, 1.0, 1.5), 1);
    EXPECT_EQ(penalised.next(scores, {7, 1, 1}), 2);

    // At temperature 1 the draws follow the softmax: 1 and 2 nearly even, 3 rare.
    LmSampler warm(sampling(1.0), 42);
    const std::vector<int> free = draws(warm, scores);
    const double z = std::exp(1.0) + std::exp(3.0) + std::exp(2.9) + std::exp(-1.0);
    EXPECT_NEAR(free[1] / 4000.0, std::exp(3.0) / z, 0.03);
    EXPECT_NEAR(free[0] / 4000.0, std::exp(1.0) / z, 0.02);

    // Top-p 0.6 keeps only the two best (their share is over 0.9 of the mass; the best alone is 0.48).
    LmSampler nucleus(sampling(1.0, 0.6), 42);
    const std::vector<int> cut = draws(nucleus, scores);
    EXPECT_EQ(cut[0] + cut[3], 0);
    EXPECT_GT(cut[2], 1000);

    // The same seed draws the same tokens.
    LmSampler a(sampling(0.7), 9), b(sampling(0.7), 9);
    EXPECT_EQ(draws(a, scores), draws(b, scores));

    // Scores that are not numbers are never drawn; none at all is a failure.
    LmSampler s(sampling(0.5), 3);
    EXPECT_EQ(draws(s, {NAN, 0.0f, NAN})[1], 4000);
    EXPECT_THROW(s.next({NAN, NAN}, {}), LmError);
}

}  // namespace
