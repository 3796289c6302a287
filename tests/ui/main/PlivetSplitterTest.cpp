// The split container: the stored size, layout on resize, and the divider's mouse handling, with
// real mouse events on its handle.
#include "main/PlivetSplitter.h"
#include "main/PlivetSplitterHandle.h"
#include "main/SplitDragState.h"

#include "TempHome.h"

#include "foundation/Defaults.h"

#include <QHBoxLayout>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kKey = QStringLiteral("plivet.detailWidth");

class PlivetSplitterTest : public TempHomeTest {
protected:
    void TearDown() override
    {
        host.reset();
        ASSERT_EQ(SplitDragState::shared().depth(), 0);
    }
    // A detail split filling a window of `size`, on screen.
    PlivetSplitter* make(QSize size = {1000, 600}, Qt::Orientation axis = Qt::Horizontal)
    {
        host = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        first = new QWidget;
        second = new QWidget;
        const PlivetSplitter::Options options = axis == Qt::Horizontal
                                                    ? PlivetSplitter::Options{axis, kKey, 280, 320, 220}
                                                    : PlivetSplitter::Options{axis, QStringLiteral("plivet.bottomHeight"), 170, 260, 120};
        split = new PlivetSplitter(options, first, second);
        layout->addWidget(split);
        host->resize(size);
        host->show();
        QCoreApplication::processEvents();
        return split;
    }
    QWidget* divider() const { return split->handle(1); }
    // The mouse as the window system delivers it: to whatever lies under the point.
    QWindow* window() const { return host->windowHandle(); }
    // A point on the divider's line, in the handle's own coordinates.
    static QPoint onLine() { return {PlivetSplitterHandle::kBand, 100}; }
    std::optional<double> stored(const QString& key = kKey) const { return Defaults::shared().number(key); }

    std::unique_ptr<QWidget> host;
    QWidget* first = nullptr;
    QWidget* second = nullptr;
    PlivetSplitter* split = nullptr;
};

TEST_F(PlivetSplitterTest, TheStoredSizeIsUsedWhenAboveOneAndClampedToTheRoom)
{
    const struct {
        std::optional<double> stored;
        int second;
    } cases[] = {{std::nullopt, 280}, {0.5, 280}, {1, 280}, {400, 400}, {900, 679}, {100, 220}};
    for (const auto& c : cases) {
        if (c.stored)
            Defaults::shared().setDouble(kKey, *c.stored);
        else
            Defaults::shared().remove(kKey);
        make();
        // 999 pixels beside the 1-pixel line; the canvas keeps at least 320 of them.
        EXPECT_EQ(split->sideSize(), c.second) << c.stored.value_or(-1);
        EXPECT_EQ(split->sizes().at(0), 999 - c.second);
    }
}

TEST_F(PlivetSplitterTest, ResizingAlongTheAxisMovesOnlyTheFirstPane)
{
    make();
    ASSERT_EQ(split->sizes(), (QList<int>{719, 280}));
    host->resize(1200, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sizes(), (QList<int>{919, 280}));
    host->resize(1200, 300);  // across the axis
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sizes(), (QList<int>{919, 280}));
    // Too narrow for both minimums: the canvas keeps its 320, the detail pane gets what is left,
    // and nothing once nothing is.
    host->resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sizes(), (QList<int>{320, 179}));
    host->resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sideSize(), 0);
}

TEST_F(PlivetSplitterTest, StackedTheSecondPaneIsTheBottomOneAndKeepsItsHeight)
{
    make({800, 700}, Qt::Vertical);
    EXPECT_EQ(split->sizes(), (QList<int>{529, 170}));
    EXPECT_GT(second->y(), first->y());
    host->resize(800, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sizes(), (QList<int>{629, 170}));
}

TEST_F(PlivetSplitterTest, TheDividerTakesTheMouseFourPixelsEitherSide)
{
    make();
    // The line is 1 pixel; the band 9, centred on it.
    EXPECT_EQ(split->dividerHitRect(), QRect(719 - 4, 0, 9, 600));
    EXPECT_EQ(divider()->geometry(), split->dividerHitRect());
    EXPECT_EQ(second->x(), 720);
}

TEST_F(PlivetSplitterTest, ADoubleClickNearTheDividerResetsAndStoresAtOnce)
{
    // The line stands at x = 599 with 400 stored.
    const struct {
        int x;
        bool resets;
    } cases[] = {{595, true}, {599, true}, {603, true}, {594, false}, {604, false}};
    for (const auto& c : cases) {
        Defaults::shared().setDouble(kKey, 400);
        make();
        ASSERT_EQ(split->sizes().at(0), 599);
        QTest::mouseDClick(window(), Qt::LeftButton, {}, QPoint(c.x, 100));
        EXPECT_EQ(split->sideSize(), c.resets ? 280 : 400) << c.x;
        EXPECT_EQ(stored(), c.resets ? 280 : 400) << c.x;  // at once
        EXPECT_FALSE(split->dragging());
        EXPECT_EQ(SplitDragState::shared().depth(), 0);
    }
}

TEST_F(PlivetSplitterTest, ADragStaysWithinTheMinimumsAndItsReleaseAnywhereStoresAtOnce)
{
    make();

    QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(720, 100));  // a pixel off the line
    EXPECT_TRUE(split->dragging());
    EXPECT_EQ(SplitDragState::shared().depth(), 1);
    QTest::mouseMove(window(), QPoint(620, 100));
    EXPECT_EQ(split->sideSize(), 380);
    QTest::mouseMove(window(), QPoint(-1000, 100));
    EXPECT_EQ(split->sizes().at(0), 320);
    QTest::mouseMove(window(), QPoint(2000, 100));
    EXPECT_EQ(split->sideSize(), 220);
    QTest::mouseMove(window(), QPoint(580, 100));
    EXPECT_EQ(split->sideSize(), 420);
    EXPECT_EQ(stored(), std::nullopt);
    // Released far outside the window: the handle holds the mouse, so the move there (which
    // takes the divider to the first pane's minimum) and the release still come.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(-3000, 5000));
    EXPECT_FALSE(split->dragging());
    EXPECT_EQ(SplitDragState::shared().depth(), 0);
    EXPECT_EQ(split->sizes().at(0), 320);
    EXPECT_EQ(stored(), 679);
    EXPECT_FALSE(split->savePending());
}

TEST_F(PlivetSplitterTest, PressesAndReleasesStayPaired)
{
    make();
    // A release with no press before it: nothing.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(719, 100));
    EXPECT_EQ(SplitDragState::shared().depth(), 0);
    EXPECT_EQ(stored(), std::nullopt);

    // A second press before the release (delivered to the handle itself, as no window system
    // would send it) counts once.
    QTest::mousePress(divider(), Qt::LeftButton, {}, onLine());
    QTest::mousePress(divider(), Qt::LeftButton, {}, onLine());
    EXPECT_EQ(SplitDragState::shared().depth(), 1);
    QTest::mouseRelease(divider(), Qt::LeftButton, {}, onLine());
    EXPECT_EQ(SplitDragState::shared().depth(), 0);

    // A split that goes away in the middle of a drag stops counting it.
    QTest::mousePress(divider(), Qt::LeftButton, {}, onLine());
    ASSERT_EQ(SplitDragState::shared().depth(), 1);
    host.reset();
    EXPECT_EQ(SplitDragState::shared().depth(), 0);
}

TEST_F(PlivetSplitterTest, OnlyTheUsersDragsStoreAndASqueezedPaneComesBack)
{
    Defaults::shared().setDouble(kKey, 300);
    make();
    ASSERT_EQ(split->sideSize(), 300);
    // Layouts, a squeeze by a small window, a pane's minimum changing, sizes set from code:
    // none of them is the user's choice.
    host->resize(500, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sizes(), (QList<int>{320, 179}));
    first->setMinimumWidth(800);
    host->resize(1000, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sideSize(), 199);
    first->setMinimumWidth(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sideSize(), 300);  // back at the user's size as soon as there is room
    split->setSizes({600, 399});
    QCoreApplication::processEvents();
    EXPECT_FALSE(split->savePending());
    EXPECT_EQ(stored(), 300);
    host->resize(1001, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sideSize(), 300);

    // A press and release without a move stores nothing either.
    Defaults::shared().remove(kKey);
    QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(700, 100));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(700, 100));
    EXPECT_EQ(stored(), std::nullopt);

    // A drag that pauses is stored after the pause; one whose split goes within the pause is not.
    QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(700, 100));
    QTest::mouseMove(window(), QPoint(650, 100));
    EXPECT_TRUE(split->savePending());
    EXPECT_EQ(stored(), std::nullopt);  // not before the pause
    ASSERT_TRUE(QTest::qWaitFor([&] { return !split->savePending(); }, 10000));
    EXPECT_EQ(stored(), 350);
    QTest::mouseMove(window(), QPoint(600, 100));
    EXPECT_TRUE(split->savePending());
    host.reset();  // the detail column hidden within the pause
    QTest::qWait(PlivetSplitter::kSaveDelayMs + 100);
    EXPECT_EQ(stored(), 350);
}

}  // namespace
