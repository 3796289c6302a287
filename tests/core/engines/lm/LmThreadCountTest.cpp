#include "engines/lm/LmThreadCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Seconds a token takes on k threads, on machines of a few kinds.
using Machine = std::function<double(int threads)>;

// All cores free: every thread more helps, less and less.
double idle(int k) { return 1.0 / (1.0 + 0.9 * (k - 1)); }
// Cores taken: every thread more holds the others up.
double busy(int k) { return 1.0 + 0.6 * (k - 1); }
// Three cores free: three threads are best.
double threeFree(int k) { return k <= 3 ? 1.0 / k : 1.0 / 3 + 0.2 * (k - 3); }

struct Tokens {
    std::vector<int> counts;  // the count of each token
    double seconds = 0;
};

Tokens generate(LmThreadCount& count, const Machine& machine, int tokens)
{
    Tokens run;
    for (int i = 0; i < tokens; ++i) {
        const int k = count.threads();
        run.counts.push_back(k);
        run.seconds += machine(k);
        count.took(machine(k));
    }
    return run;
}

// Tokens before the count stays at `k` for good.
int settledAfter(const Tokens& run, int k)
{
    int last = 0;
    for (int i = 0; i < int(run.counts.size()); ++i)
        if (run.counts[size_t(i)] != k) last = i + 1;
    return last;
}

}  // namespace

// Each kind of machine: where the count settles, how soon, and what the trials cost once settled
// (against every token at the best count).
TEST(LmThreadCount, FindsTheFastestCountAndStaysNearIt)
{
    struct Case {
        std::string name;
        int most;
        Machine machine;
        int best;
        int settledWithin;  // tokens
    };
    const std::vector<Case> cases{
        {"idle", 8, idle, 8, 0},
        {"busy", 8, busy, 1, 10},
        {"three free", 8, threeFree, 3, 40},
        {"busy, two threads", 2, busy, 1, 4},
        {"one thread", 1, busy, 1, 0},
    };
    for (const Case& c : cases) {
        LmThreadCount count(c.most);
        const Tokens run = generate(count, c.machine, 400);
        EXPECT_EQ(count.best(), c.best) << c.name;
        // Tokens at other counts after it settled are trials: they may come, but cost little.
        int firstAtBest = 0;
        while (firstAtBest < int(run.counts.size()) && run.counts[size_t(firstAtBest)] != c.best) ++firstAtBest;
        EXPECT_LE(firstAtBest, c.settledWithin) << c.name;
        double after = 0;
        for (size_t i = size_t(c.settledWithin); i < run.counts.size(); ++i) after += c.machine(run.counts[i]);
        const double ideal = double(run.counts.size() - size_t(c.settledWithin)) * c.machine(c.best);
        EXPECT_LE(after, ideal * 1.15) << c.name;
    }
}

// The load comes and goes: the count follows it each time within a few dozen tokens.
TEST(LmThreadCount, FollowsTheMachineWhenItsLoadChanges)
{
    LmThreadCount count(8);
    generate(count, idle, 200);
    EXPECT_EQ(count.best(), 8);
    const Tokens busier = generate(count, busy, 200);
    EXPECT_EQ(count.best(), 1);
    int firstAtOne = 0;
    while (busier.counts[size_t(firstAtOne)] != 1) ++firstAtOne;
    EXPECT_LE(firstAtOne, 40);
    const Tokens calmer = generate(count, idle, 200);
    EXPECT_EQ(count.best(), 8);
    int firstAtEight = 0;
    while (calmer.counts[size_t(firstAtEight)] != 8) ++firstAtEight;
    EXPECT_LE(firstAtEight, 60);
    EXPECT_LE(settledAfter(calmer, 8), 200);
}

// Noise smaller than the margin does not move a count that is best.
TEST(LmThreadCount, NoiseBelowTheMarginKeepsTheCount)
{
    LmThreadCount count(8);
    unsigned random = 12345;
    const Machine noisy = [&](int k) {
        random = random * 1103515245u + 12345u;
        const double jitter = 1.0 + 0.02 * (double((random >> 16) % 1000) / 1000.0 - 0.5);
        return (k == 8 ? 1.0 : 1.01) * jitter;
    };
    generate(count, noisy, 400);
    EXPECT_EQ(count.best(), 8);
}

// One unlucky token does not decide: on a busy machine whose first token at a fewer-thread count
// is slowed by another process, the count still comes down to one within a few tokens.
TEST(LmThreadCount, OneSlowTrialTokenDoesNotHoldTheCountUp)
{
    LmThreadCount count(8);
    bool unlucky = true;
    int firstAtOne = -1;
    for (int i = 0; i < 60 && firstAtOne < 0; ++i) {
        const int k = count.threads();
        if (k == 1) firstAtOne = i;
        count.took(busy(k) * (k < 8 && unlucky ? 3.0 : 1.0));
        if (k < 8) unlucky = false;
    }
    EXPECT_GE(firstAtOne, 0);
    EXPECT_LE(firstAtOne, 8);
}
