#include "canvas/MarqueeCanvasView.h"

#include "canvas/MarqueeInteractor.h"
#include "SkinViewTest.h"

#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

// Tags "t0", "t1", … with counts falling from `first`, so the ranking keeps their order.
QList<TagStat> ranked(int n, int first = 100)
{
    QList<TagStat> tags;
    for (int i = 0; i < n; ++i) tags.append(SkinViewTest<MarqueeCanvasView>::tag(QStringLiteral("t%1").arg(i), first - i));
    return tags;
}

class MarqueeCanvasViewTest : public SkinViewTest<MarqueeCanvasView> {
protected:
    MarqueeCanvasViewTest() : SkinViewTest(QSize(800, 600)) {}

    // The centre line of row `r` and the left edge of pill `i` of it while the row stands at 0.
    static double rowCentre(int r) { return r * MarqueeCanvasView::rowSlot + MarqueeCanvasView::topInset + 26; }
    double pillLeft(int r, int i) const
    {
        double x = 0;
        for (int k = 0; k < i; ++k) x += view->layout()[r][k].width + MarqueeCanvasView::pillGap;
        return x;
    }
    void frames(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            now += 1.0 / 60;
            view->advanceClock(now);
        }
    }
    void hoverAt(QPointF at) { Q_EMIT view->interactor().hovered(at); }
    void click(QPointF at)
    {
        QTest::mouseClick(&view->interactor(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    }
    void scroll(double dy)
    {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(0, int(dy)), QPoint(), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view->interactor(), &e);
    }
};

}  // namespace

TEST_F(MarqueeCanvasViewTest, RowsFollowTheHeightAndTheDensityFillsTheUpperOnes)
{
    struct Case {
        int height;
        double ratio;
        int rows;
        int active;
    };
    const Case cases[] = {{600, 0.5, 11, 6}, {600, 1, 11, 11}, {119, 1, 1, 1}, {120, 1, 2, 2}, {40, 1, 1, 1}, {600, 0.05, 11, 1}};
    view->setTags(ranked(40));
    for (const Case& c : cases) {
        density->setRatio(c.ratio);
        view->resize(800, c.height);
        ASSERT_EQ(view->layout().size(), c.rows) << c.height;
        EXPECT_EQ(view->activeRows(), c.active) << c.height << " " << c.ratio;
        for (int r = 0; r < c.rows; ++r) EXPECT_EQ(view->layout()[r].isEmpty(), r >= c.active) << r;
    }
    // Too narrow: no rows at all.
    view->resize(60, 600);
    EXPECT_TRUE(view->layout().isEmpty());
}

TEST_F(MarqueeCanvasViewTest, PillSizesFollowTheLogOfTheCount)
{
    struct Case {
        QList<int> counts;
        QList<double> fontSizes;
        QList<double> heights;
    };
    const Case cases[] = {
        {{7}, {15.15}, {30.3}},
        {{4, 4, 4}, {15.15, 15.15, 15.15}, {30.3, 30.3, 30.3}},
        {{40, 1}, {19, 12}, {38, 24}},
        // Counts below 1 count as 1: no NaN.
        {{0, 0}, {15.15, 15.15}, {30.3, 30.3}},
        {{40, 0}, {19, 12}, {38, 24}},
    };
    for (const Case& c : cases) {
        QList<TagStat> tags;
        for (int i = 0; i < c.counts.size(); ++i) tags.append(tag(QStringLiteral("tag%1").arg(i), c.counts[i]));
        view->setTags(tags);
        ASSERT_EQ(view->activeRows(), 11);
        for (int i = 0; i < c.counts.size(); ++i) {
            const MarqueeCanvasView::Pill& pill = view->layout()[i][0];
            EXPECT_NEAR(pill.fontSize, c.fontSizes[i], 1e-9) << i;
            EXPECT_NEAR(pill.height, c.heights[i], 1e-9) << i;
            EXPECT_EQ(pill.width, std::ceil(pill.width));
            EXPECT_GT(pill.width, 26);
        }
    }
}

TEST_F(MarqueeCanvasViewTest, TagsAreDealtRoundRobinMostUsedFirstEachKeyOnce)
{
    view->resize(800, 172);  // 3 rows
    QList<TagStat> tags = ranked(7);
    tags.insert(2, tag(QStringLiteral("T0"), 1));  // the same key as t0: no second pill
    std::reverse(tags.begin(), tags.end());         // the view ranks them itself
    view->setTags(tags);
    view->setSelectedNames({QStringLiteral("t4")});
    ASSERT_EQ(view->activeRows(), 3);
    auto indices = [&](int r) {
        QList<int> result;
        for (const auto& pill : view->layout()[r]) result.append(pill.colorIndex);
        return result;
    };
    EXPECT_EQ(indices(0), (QList<int>{0, 3, 6}));
    EXPECT_EQ(indices(1), (QList<int>{1, 4}));
    EXPECT_EQ(indices(2), (QList<int>{2, 5}));
    EXPECT_EQ(view->layout()[0][2].title, QStringLiteral("t6"));
    EXPECT_TRUE(view->layout()[1][1].isSelected);
    EXPECT_FALSE(view->layout()[1][0].isSelected);
    // The period of a row is the sum of its pills and gaps.
    EXPECT_DOUBLE_EQ(view->clock().widths[1], pillLeft(1, 2));
    EXPECT_EQ(view->clock().widths.size(), 3u);
}

TEST_F(MarqueeCanvasViewTest, RowsDriftLeftFromTheSecondFrameAndLongGapsAreCapped)
{
    view->setTags(ranked(30));
    view->advanceClock(now);  // the first frame only records the time
    EXPECT_EQ(view->clock().distances[0], 0);
    view->advanceClock(now + 0.05);
    EXPECT_NEAR(view->clock().distances[0], 1.1, 1e-5);
    view->advanceClock(now + 1.05);  // a second late: moves as 0.1 s
    EXPECT_NEAR(view->clock().distances[0], 3.3, 1e-5);
    view->advanceClock(now + 1);  // back in time: nothing
    EXPECT_NEAR(view->clock().distances[0], 3.3, 1e-5);
    const auto [phase, period] = view->rowPhase(0);
    EXPECT_NEAR(phase, -3.3, 1e-5);
    EXPECT_GT(period, 0);

    // A new row count starts every row from 0 and skips the next frame again.
    view->resize(800, 300);
    EXPECT_EQ(view->clock().distances, std::vector<double>(5, 0));
    view->advanceClock(now + 2);
    EXPECT_EQ(view->clock().distances[0], 0);
    // A new tag list keeps where the rows stand.
    view->advanceClock(now + 2.05);
    view->setTags(ranked(12));
    EXPECT_NEAR(view->clock().distances[0], 1.1, 1e-5);
}

TEST_F(MarqueeCanvasViewTest, HoverPausesARowAndTheWheelPushesItIntoAGlide)
{
    view->setTags(ranked(30));
    view->advanceClock(now);
    hoverAt(QPointF(300, rowCentre(2)));
    ASSERT_EQ(view->hoverRow(), 2);
    frames(1);
    EXPECT_EQ(view->clock().distances[2], 0);  // paused
    EXPECT_GT(view->clock().distances[1], 21);  // the others drift

    scroll(5);  // 5 points to the right at once, then about 40 more
    EXPECT_EQ(view->clock().distances[2], -5);
    EXPECT_EQ(view->clock().momentum, -120);
    frames(3);
    EXPECT_NEAR(view->clock().distances[2], -45, 2);
    EXPECT_EQ(view->clock().momentum, 0);
    // Pushed back past its start, the row still starts its copies within one period left of 0.
    const auto [phase, period] = view->rowPhase(2);
    EXPECT_NEAR(phase, -view->clock().distances[2] - period, 1e-9);

    // Another row stops the glide at once.
    scroll(5);
    frames(0.2);
    hoverAt(QPointF(300, rowCentre(4)));
    EXPECT_EQ(view->clock().momentum, 0);
    const double stopped = view->clock().distances[2];
    const double fourth = view->clock().distances[4];
    frames(0.5);
    EXPECT_GT(view->clock().distances[2], stopped);  // drifting again
    EXPECT_EQ(view->clock().distances[4], fourth);

    // Leaving the view unpauses every row; the margin above the first band counts as row 0.
    Q_EMIT view->interactor().hovered(std::nullopt);
    EXPECT_FALSE(view->hoverRow());
    hoverAt(QPointF(300, 3));
    EXPECT_EQ(view->hoverRow(), 0);
    hoverAt(QPointF(300, 8 + 11 * 52 + 1));  // below the last band
    EXPECT_FALSE(view->hoverRow());
}

TEST_F(MarqueeCanvasViewTest, TheDreamPillTravelsThroughItsRowAndGlidesWhenThatRowIsHovered)
{
    const QString title = QStringLiteral("A dream of rivers");
    view->setTags(ranked(30));
    view->setLatestDreamTitle(title);
    ASSERT_TRUE(view->dreamPill());
    EXPECT_EQ(view->dreamPill()->height, 44);
    EXPECT_EQ(view->dreamPill()->fontSize, 21);
    EXPECT_EQ(view->dreamRow(), int(qHash(title) % 11u));
    EXPECT_EQ(view->dreamX(), 800);  // enters at the right edge

    const int r = view->dreamRow();
    view->advanceClock(now);
    hoverAt(QPointF(10, rowCentre(r)));
    frames(1);
    EXPECT_NEAR(view->clock().distances[r], 22, 0.5);  // its tag pills keep drifting
    EXPECT_EQ(view->clock().dreamDistance, 0);          // the dream pill waits
    scroll(-5);
    EXPECT_NEAR(view->clock().distances[r], 27, 0.5);   // the push moves the tag pills
    frames(3);
    EXPECT_NEAR(view->clock().dreamDistance, 40, 2);    // the glide moves the dream pill

    // A new title: a new pill, the distance kept.
    const double travelled = view->clock().dreamDistance;
    view->setLatestDreamTitle(QStringLiteral("Another, much longer dream title"));
    EXPECT_GT(view->dreamPill()->width, 0);
    EXPECT_EQ(view->clock().dreamDistance, travelled);
    // No tags and no dream: nothing left.
    view->setTags({});
    view->setLatestDreamTitle(std::nullopt);
    EXPECT_TRUE(view->layout().isEmpty());
    EXPECT_FALSE(view->dreamPill());
}

TEST_F(MarqueeCanvasViewTest, ClicksFindTheDreamThenATagPillThenTheBackground)
{
    // Half the tags at the smallest count: every row ends in a pill 24 points high.
    QList<TagStat> tags = ranked(30);
    for (int i = 15; i < 30; ++i) tags[i].count = 1;
    view->setTags(tags);
    view->setLatestDreamTitle(QStringLiteral("Dream"));
    const int r = view->dreamRow();
    const int other = (r + 1) % 11;
    const MarqueeCanvasView::Pill& first = view->layout()[other][0];

    // The row stands at 0; a click 10 points above a short pill, still in its band, selects it.
    const MarqueeCanvasView::Pill& last = view->layout()[other].last();
    ASSERT_EQ(last.height, 24);
    const double lastLeft = pillLeft(other, int(view->layout()[other].size()) - 1);
    click(QPointF(lastLeft + last.width / 2, rowCentre(other) - last.height / 2 - 10));
    click(QPointF(first.width / 2, rowCentre(other)));
    click(QPointF(first.width + MarqueeCanvasView::pillGap / 2, rowCentre(other)));  // the gap
    // The next repeat of the row, one period on.
    click(QPointF(view->clock().widths[other] + first.width / 2, rowCentre(other)));
    EXPECT_EQ(log, (QStringList{last.title, first.title, QStringLiteral("background"), first.title}));
    log.clear();

    // The dream pill over its row, then the same place during a burst.
    view->clock().dreamDistance = 400;
    const double x = *view->dreamX() + view->dreamPill()->width / 2;
    click(QPointF(x, rowCentre(r)));
    view->setBursting(true);
    click(QPointF(x, rowCentre(r)));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("dream"));
    EXPECT_NE(log[1], QStringLiteral("dream"));  // a tag pill beneath it, or the background
}

TEST_F(MarqueeCanvasViewTest, ARowWithoutADreamPillPausesWhateverItsIndex)
{
    // The dream row keeps its index when the dream goes; that row is then an ordinary one.
    view->setTags(ranked(30));
    view->setLatestDreamTitle(QStringLiteral("Dream"));
    view->setLatestDreamTitle(std::nullopt);
    const int r = view->dreamRow();
    view->advanceClock(now);
    hoverAt(QPointF(10, rowCentre(r)));
    frames(1);
    EXPECT_EQ(view->clock().distances[r], 0);
}

TEST_F(MarqueeCanvasViewTest, TheBurstSwellsThePillThenLeavesItInvisibleUntilItEnds)
{
    view->setLatestDreamTitle(QStringLiteral("Dream"));  // the dream alone, so nothing lies beneath it
    view->clock().dreamDistance = 400;
    const int r = view->dreamRow();
    const QPoint centre(int(*view->dreamX() + view->dreamPill()->width / 2), int(rowCentre(r)));
    auto pixelAtCentre = [&] {
        QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QPainter p(&frame);
        view->drawFrame(p, now);
        p.end();
        return frame.pixelColor(centre);
    };
    EXPECT_NE(pixelAtCentre(), QColor(Qt::black));
    view->setBursting(true);
    const double start = now;
    now = start + 1.5;  // popped
    EXPECT_EQ(pixelAtCentre(), QColor(Qt::black));
    now = start + 3;
    EXPECT_EQ(pixelAtCentre(), QColor(Qt::black));
    EXPECT_EQ(view->clock().dreamDistance, 400);  // it does not move meanwhile
    view->setBursting(false);
    EXPECT_NE(pixelAtCentre(), QColor(Qt::black));
}
