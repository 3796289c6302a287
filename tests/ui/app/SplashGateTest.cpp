/*
 * Runs the splash gate on a hand-driven clock, with lambdas for the scan state, the opening and
 * the time. Each test starts the gate and may then step through its polls, checking when and how
 * often it opened.
 */
#include "app/SplashGate.h"

#include <gtest/gtest.h>

namespace {

struct Gate {
    qint64 now = 1000;
    int scanningUntil = -1;  // the clock value at which the scan ends; -1: not scanning
    int opened = 0;
    qint64 openedAt = -1;
    std::unique_ptr<SplashGate> gate;

    Gate()
    {
        gate = std::make_unique<SplashGate>(SplashGate::Environment{
            [this] { return scanningUntil >= 0 && now < scanningUntil; },
            [this] {
                ++opened;
                openedAt = now;
            },
            [this] { return now; }});
    }
    // Lets the gate's pauses pass on the test's clock.
    void run(qint64 until)
    {
        // The clock moves before each poll, so the first poll comes one interval after the start.
        while (gate->isWaiting() && now < until) {
            now += SplashGate::kPollMs;
            gate->poll();
        }
    }
};

TEST(SplashGate, OpensAtOnceWhenNoScanRuns)
{
    Gate g;
    g.gate->start();
    EXPECT_EQ(g.opened, 1);
    EXPECT_EQ(g.openedAt, 1000);
    EXPECT_FALSE(g.gate->isWaiting());
}

TEST(SplashGate, WaitsForARunningScanAndOpensAtTheNextTestAfterIt)
{
    Gate g;
    g.scanningUntil = 1700;
    g.gate->start();
    EXPECT_EQ(g.opened, 0);
    EXPECT_TRUE(g.gate->isWaiting());
    g.run(10'000);
    EXPECT_EQ(g.opened, 1);
    // Polls fall at 1120, 1240, 1360, 1480, 1600 and 1720.
    EXPECT_EQ(g.openedAt, 1000 + 6 * 120);  // the first test at or after 1700
}

TEST(SplashGate, OpensAfterTwoAndAHalfSecondsWhileTheScanGoesOn)
{
    Gate g;
    g.scanningUntil = 1'000'000;
    g.gate->start();
    g.run(100'000);
    EXPECT_EQ(g.opened, 1);
    // The limit lies at 3500. Polls at 120 reach 3520 on the 21st step, inside the allowed
    // interval.
    EXPECT_GE(g.openedAt, 1000 + 2500);
    EXPECT_LT(g.openedAt, 1000 + 2500 + 120);
}

TEST(SplashGate, OpensOnceWhateverCallsAgain)
{
    Gate g;
    g.gate->start();
    g.gate->start();
    g.gate->poll();
    EXPECT_EQ(g.opened, 1);
}

}  // namespace
