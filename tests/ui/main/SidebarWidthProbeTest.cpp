// The sidebar's width probe, told the widths of the user's drags.
#include "main/SidebarWidthProbe.h"
#include "main/SplitDragState.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Feeds widths to the probe and records what it commits through a pair of callbacks standing in
// for the stored setting. A commit also updates the stored width, so later measurements are
// compared with the last committed value, not with the initial 300.
class SidebarWidthProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        probe = std::make_unique<SidebarWidthProbe>(
            SidebarWidthProbe::Width{[this] { return stored; }, [this](double w) { commits.append(w); stored = w; }}, 200, 460);
    }
    void wait() { QTest::qWait(SidebarWidthProbe::kCommitDelayMs + 80); }

    double stored = 300;
    QList<double> commits;
    // Declared last and so destroyed first, before the fields its callbacks use.
    std::unique_ptr<SidebarWidthProbe> probe;
};

TEST_F(SidebarWidthProbeTest, SmallChangesBurstsAndTheRange)
{
    // Measured against 300, changes of 1.5 and 2 are ignored, while 302.5, which is 2.5 away,
    // starts a commit.
    probe->measured(301.5);
    probe->measured(298);
    EXPECT_FALSE(probe->commitPending());
    probe->measured(302.5);
    EXPECT_TRUE(probe->commitPending());
    EXPECT_TRUE(commits.isEmpty());
    wait();
    EXPECT_EQ(commits, QList<double>{302.5});

    commits.clear();
    for (const double w : {320.0, 340.0, 360.0}) probe->measured(w);
    // Near the stored width again: the pending commit stays as it is.
    probe->measured(303);
    wait();
    EXPECT_EQ(commits, QList<double>{360});

    commits.clear();
    // Out-of-range widths are clamped to 200 and 460 rather than dropped.
    probe->measured(600);
    wait();
    probe->measured(80);
    wait();
    EXPECT_EQ(commits, (QList<double>{460, 200}));
}

TEST_F(SidebarWidthProbeTest, ADividerDragNeitherStartsNorCancelsACommit)
{
    probe->measured(350);
    SplitDragState::shared().pressed();
    probe->measured(420);
    probe->measured(301);
    SplitDragState::shared().released();
    wait();
    EXPECT_EQ(commits, QList<double>{350});

    SplitDragState::shared().pressed();
    probe->measured(420);
    // Outlasts the commit delay with the divider still held, so a commit started by 420 would show
    // up here.
    wait();
    SplitDragState::shared().released();
    EXPECT_EQ(commits, QList<double>{350});
}

}  // namespace
