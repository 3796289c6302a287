// The sidebar's width probe over a real column widget.
#include "main/SidebarWidthProbe.h"
#include "main/SplitDragState.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class SidebarWidthProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        column = std::make_unique<QWidget>();
        column->resize(350, 400);
        probe = std::make_unique<SidebarWidthProbe>(
            column.get(), SidebarWidthProbe::Width{[this] { return stored; }, [this](double w) { commits.append(w); stored = w; }},
            200, 460);
    }
    void wait() { QTest::qWait(SidebarWidthProbe::kCommitDelayMs + 80); }

    double stored = 300;
    QList<double> commits;
    std::unique_ptr<QWidget> column;
    std::unique_ptr<SidebarWidthProbe> probe;
};

TEST_F(SidebarWidthProbeTest, TheWidthOnScreenIsNotAChoiceButEachChangeAfterItIs)
{
    column->resize(380, 400);  // off screen: nothing measured
    column->show();            // comes on screen at 380, stored 300
    QCoreApplication::processEvents();
    wait();
    EXPECT_TRUE(commits.isEmpty());

    column->resize(330, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(probe->commitPending());
    wait();
    EXPECT_EQ(commits, QList<double>{330});

    // Hidden and shown again: again a first measurement.
    column->hide();
    column->resize(400, 400);
    column->show();
    QCoreApplication::processEvents();
    wait();
    EXPECT_EQ(commits, QList<double>{330});
}

TEST_F(SidebarWidthProbeTest, SmallChangesBurstsAndTheRange)
{
    probe->measured(300);  // the first measurement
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
    probe->measured(600);
    wait();
    probe->measured(80);
    wait();
    EXPECT_EQ(commits, (QList<double>{460, 200}));
}

TEST_F(SidebarWidthProbeTest, ADividerDragNeitherStartsNorCancelsACommit)
{
    probe->measured(300);
    probe->measured(350);
    SplitDragState::shared().pressed();
    probe->measured(420);
    probe->measured(301);
    SplitDragState::shared().released();
    wait();
    EXPECT_EQ(commits, QList<double>{350});

    SplitDragState::shared().pressed();
    probe->measured(420);
    wait();
    SplitDragState::shared().released();
    EXPECT_EQ(commits, QList<double>{350});
}

}  // namespace
