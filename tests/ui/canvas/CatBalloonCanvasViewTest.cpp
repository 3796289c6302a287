/*
 * Tests the balloon canvas view by setting its state directly and stepping it with chosen times.
 * Balloons come from setTags and setLatestDreamTitle and live in the view's clock, where the tests
 * place them before calling a single physics step (wind, bounce, squash, collide) or a whole frame
 * through advance. Input arrives either as signals emitted on the interactor or as real mouse
 * events on it, and the outcome is read from the log or the clock. The caption rules of the
 * painter are checked without a view, and the burst is checked by sampling painted pixels.
 */
#include "canvas/CatBalloonCanvasView.h"

#include "canvas/CatBalloonInteractor.h"
#include "canvas/CatBalloonPainter.h"
#include "canvas/FrameTicker.h"
#include "SkinViewTest.h"

#include <QPainter>

#include <cmath>

namespace {

using Balloon = CatBalloonCanvasView::Balloon;

class CatBalloonCanvasViewTest : public SkinViewTest<CatBalloonCanvasView> {
protected:
    // At this size the diagonal is about 1442, below the 1450 at which scaling starts, so the
    // radii in the other tests are the unscaled ones: 20 to 38 for tags and 46 for the dream.
    CatBalloonCanvasViewTest() : SkinViewTest(QSize(1200, 800)) {}

    // Gives write access to a balloon in the view. The result is dereferenced without a check, so
    // the id must belong to an existing balloon.
    Balloon& balloon(const QString& id) { return *const_cast<Balloon*>(view->balloon(id)); }
    // Puts a balloon at rest at a point.
    void place(const QString& id, QPointF at)
    {
        Balloon& b = balloon(id);
        b.x = at.x();
        b.y = at.y();
        b.vx = b.vy = 0;
    }
    // Emits the signal itself, so only the view's reaction is tested, and fractional points such
    // as 34.9 from a centre arrive unrounded.
    void click(QPointF at) { Q_EMIT view->interactor().clicked(at); }
};

}  // namespace

TEST_F(CatBalloonCanvasViewTest, TheCanvasDiagonalScalesTheRadii)
{
    struct Case {
        QSize size;
        double scale;
    };
    // The scale is the diagonal over 1450, held between 1 and 1.9: 1400 x 1000 gives about 1720 /
    // 1450 = 1.19, and 2400 x 1600 gives 1.99, cut to 1.9. A width of 100 keeps the scale at 1
    // however tall the view is; 101 is enough to scale.
    const Case cases[] = {{{1200, 800}, 1}, {{2400, 1600}, 1.9}, {{1400, 1000}, std::hypot(1400, 1000) / 1450},
                          {{100, 3000}, 1}, {{101, 3000}, 1.9}};
    for (const Case& c : cases) {
        view->resize(c.size);
        EXPECT_NEAR(view->scale(), c.scale, 1e-12) << c.size.width() << "x" << c.size.height();
    }
    view->resize(2400, 1600);
    // The base radii 20, 38 and 46, each times 1.9.
    EXPECT_NEAR(view->effMinR(), 38, 1e-9);
    EXPECT_NEAR(view->effMaxR(), 72.2, 1e-9);
    EXPECT_NEAR(view->effDreamR(), 87.4, 1e-9);
}

TEST_F(CatBalloonCanvasViewTest, RadiiFollowTheLogOfTheCountAndACountOfZeroStaysFinite)
{
    struct Case {
        QList<int> counts;
        QList<double> radii;
    };
    // The radius runs from 20 to 38 with the logarithm of the count, so 10 lies halfway between 1
    // and 100 and gets 29. When all counts are equal there is no range to divide by, and the
    // middle value 29 is used.
    const Case cases[] = {
        {{100, 10, 1}, {38, 29, 20}},
        {{5, 5}, {29, 29}},
        {{0}, {29}},
        {{100, 0, 0}, {38, 20, 20}},
    };
    for (const Case& c : cases) {
        QList<TagStat> tags;
        for (int i = 0; i < c.counts.size(); ++i) tags.append(tag(QStringLiteral("tag%1").arg(i), c.counts[i]));
        // Existing balloons keep their radius through a rebuild, so without this clearing tag0
        // would carry its size over from the previous case.
        view->setTags({});
        view->setTags(tags);
        for (int i = 0; i < c.counts.size(); ++i) {
            const Balloon* b = view->balloon(QStringLiteral("tag%1").arg(i));
            ASSERT_TRUE(b);
            EXPECT_NEAR(b->r, c.radii[i], 1e-9) << i;
        }
        // Run a second of frames with every balloon on top of each other: nothing turns NaN.
        for (Balloon& b : view->clock().balloons) b.x = b.y = 300;
        for (int f = 0; f <= 60; ++f) view->advance(now + f / 60.0, view->size());
        // One sum covers three fields, since a NaN or an infinity in any of them makes the whole
        // sum non-finite.
        for (const Balloon& b : view->clock().balloons) EXPECT_TRUE(std::isfinite(b.x + b.y + b.squish)) << b.id.toStdString();
        // The frames above reach one second past now; the jump keeps time running forwards into
        // the next case.
        now += 10;
    }
}

TEST_F(CatBalloonCanvasViewTest, AtMost600BalloonsOneAKeyAndTheDreamLast)
{
    QList<TagStat> tags;
    // Counts fall from 1000 to 400, so tag600 ranks last. With TAG3 sharing a key there are 601
    // different keys, one more than the limit, and tag600 is the one left out.
    for (int i = 0; i < 601; ++i) tags.append(tag(QStringLiteral("tag%1").arg(i), 1000 - i));
    tags.append(tag(QStringLiteral("TAG3"), 5000));  // tag3's key again, ranked first: it takes the balloon
    view->setTags(tags);
    view->setLatestDreamTitle(QStringLiteral("Dream"));
    const auto& balloons = view->clock().balloons;
    // 600 tag balloons plus the dream, which does not count towards the limit.
    ASSERT_EQ(balloons.size(), 601u);
    EXPECT_FALSE(view->balloon(QStringLiteral("tag600")));
    EXPECT_TRUE(view->balloon(QStringLiteral("tag599")));
    EXPECT_EQ(view->balloon(QStringLiteral("tag3"))->caption, QStringLiteral("TAG3"));
    EXPECT_TRUE(balloons.back().isDream);
    EXPECT_EQ(balloons.back().id, QStringLiteral("__dream__"));
    // New balloons wait below the bottom edge and rise; the dream below the bottom centre.
    for (const Balloon& b : balloons) {
        EXPECT_GT(b.y, 800);
        // y grows downwards, so a negative speed is a rise.
        EXPECT_LT(b.vy, -49);
    }
    EXPECT_EQ(balloons.back().x, 600);
    EXPECT_EQ(balloons.back().r, 46);
}

TEST_F(CatBalloonCanvasViewTest, ARebuildKeepsEveryBalloonButItsSelection)
{
    view->setTags({tag(QStringLiteral("cat"), 3), tag(QStringLiteral("dog"), 9)});
    view->setLatestDreamTitle(QStringLiteral("First dream"));
    place(QStringLiteral("cat"), QPointF(100, 200));
    balloon(QStringLiteral("cat")).vx = 12;
    place(QStringLiteral("__dream__"), QPointF(500, 300));

    view->setSelectedNames({QStringLiteral("cat")});
    view->setTags({tag(QStringLiteral("cat"), 30), tag(QStringLiteral("dog"), 9)});  // a new count keeps the size
    const Balloon& cat = balloon(QStringLiteral("cat"));
    EXPECT_EQ(cat.x, 100);
    EXPECT_EQ(cat.vx, 12);
    // With counts 3 and 9 the cat was the smallest and got radius 20. Computed afresh from 30
    // against 9 it would be 38. The stored tag keeps its old count of 3 as well; only the
    // selection is taken over.
    EXPECT_EQ(cat.r, 20);
    EXPECT_EQ(cat.tag->count, 3);
    EXPECT_TRUE(cat.isSelected);
    EXPECT_FALSE(balloon(QStringLiteral("dog")).isSelected);

    // Setting the same title again must not restart the balloon, so it stays where it was placed.
    view->setLatestDreamTitle(QStringLiteral("First dream"));
    EXPECT_EQ(balloon(QStringLiteral("__dream__")).x, 500);
    view->setLatestDreamTitle(QStringLiteral("Second dream"));  // a new one rises from below
    EXPECT_EQ(balloon(QStringLiteral("__dream__")).caption, QStringLiteral("Second dream"));
    EXPECT_GT(balloon(QStringLiteral("__dream__")).y, 800);
}

TEST_F(CatBalloonCanvasViewTest, WindBlowsSmallBalloonsHarderUpTo700)
{
    view->setTags({tag(QStringLiteral("small"), 1), tag(QStringLiteral("big"), 100)});
    // New balloons already rise, so their speed is cleared to leave the wind's push alone in the
    // result.
    for (Balloon& b : view->clock().balloons) b.vx = b.vy = 0;
    view->applyWind(0, 10);
    EXPECT_NEAR(balloon(QStringLiteral("small")).vy, 11.9, 1e-9);  // 0.85 × 10 × 28/20
    EXPECT_NEAR(balloon(QStringLiteral("big")).vy, 0.85 * 10 * 28 / 38, 1e-9);

    balloon(QStringLiteral("small")).vx = 2000;  // thrown faster than the wind cap
    view->clock().dragID = QStringLiteral("big");
    balloon(QStringLiteral("big")).vx = 2000;
    view->applyWind(5, 5);
    const Balloon& small = balloon(QStringLiteral("small"));
    // The cap applies to the length of the velocity, not to each component, and it also slows a
    // balloon that was faster before the wind.
    EXPECT_NEAR(std::hypot(small.vx, small.vy), 700, 1e-9);
    EXPECT_EQ(balloon(QStringLiteral("big")).vx, 2000);  // the dragged one is left alone
}

TEST_F(CatBalloonCanvasViewTest, WallsCeilingAndFloorBounceAndSquash)
{
    view->setTags({tag(QStringLiteral("a"), 1)});
    Balloon& b = balloon(QStringLiteral("a"));
    const QSizeF size = view->size();

    // A lone tag gets the middle radius, and every position expected below is built on this 29.
    ASSERT_EQ(b.r, 29);
    // The balloon is put back to x = r = 29, its speed turns round and keeps 45 %, and the squash
    // speed follows from the 45 that is left, not from the 100 before the hit.
    b.x = 10, b.y = 400, b.vx = -100, b.vy = 0, b.squishVel = 0;  // into the left wall at 100
    view->bounce(size);
    EXPECT_EQ(b.x, 29);
    EXPECT_NEAR(b.vx, 45, 1e-9);
    EXPECT_NEAR(b.squishVel, 45 * 0.0015, 1e-12);

    b.x = 1190, b.vx = 100, b.squishVel = 0;  // and the right one
    view->bounce(size);
    EXPECT_EQ(b.x, 1171);
    EXPECT_NEAR(b.vx, -45, 1e-9);

    b.x = 500, b.y = 20, b.vy = -200, b.squishVel = 0;  // into the ceiling rising at 200
    view->bounce(size);
    EXPECT_NEAR(b.squishVel, 0.44, 1e-12);
    // The ceiling lies 14 points below the top edge, so the centre stops at 43. Unlike at the side
    // walls, the vertical speed is dropped instead of reversed.
    EXPECT_EQ(b.y, 14 + 29);
    EXPECT_EQ(b.vy, 0);

    b.y = 2000, b.vy = 150;  // far below the bottom: held four radii down
    view->bounce(size);
    EXPECT_EQ(b.y, 800 + 4 * 29);
    EXPECT_EQ(b.vy, 0);

    // Resting at the ceiling it settles near 0.14.
    b.y = 14 + 29, b.squish = 0, b.squishVel = 0;
    // Two seconds of squash steps without bounce, so the balloon stays at the ceiling and only its
    // shape changes.
    for (int i = 0; i < 120; ++i) view->squash(1.0 / 60);
    EXPECT_NEAR(b.squish, 0.14, 0.005);
}

TEST_F(CatBalloonCanvasViewTest, TheFirstFrameMovesNothingAndALateOneMovesAFiftiethOfASecond)
{
    view->frameTicker().setEnabled(true);
    EXPECT_LE(view->frameTicker().rate(), 60);  // at most 60 frames a second, whatever the screen
    EXPECT_GE(view->frameTicker().intervalMs(), 17);
    // The ticker was on just to read its rate. Off again, it cannot add frames between the
    // explicit advance calls below.
    view->frameTicker().setEnabled(false);
    view->setTags({tag(QStringLiteral("a"), 1)});
    place(QStringLiteral("a"), QPointF(600, 400));
    view->advance(now, view->size());
    EXPECT_EQ(balloon(QStringLiteral("a")).y, 400);
    // 0.2 s late: the same as a step of 0.05 s.
    CatBalloonCanvasView twin(*density);
    twin.resize(1200, 800);
    twin.setTags({tag(QStringLiteral("a"), 1)});
    Balloon& other = *const_cast<Balloon*>(twin.balloon(QStringLiteral("a")));
    // Copies the whole balloon, so both views start from the same position and speed, and only the
    // length of the step can make them differ.
    other = balloon(QStringLiteral("a"));
    // The twin also needs a first frame to record the time; without it the next advance would move
    // nothing.
    twin.advance(now, twin.size());
    view->advance(now + 0.2, view->size());
    twin.advance(now + 0.05, twin.size());
    // The flight's sway reads the time itself; the vertical motion does not.
    EXPECT_NEAR(balloon(QStringLiteral("a")).y, other.y, 1e-6);
    // Guards against a false match: equal heights would also result if neither balloon had moved.
    EXPECT_LT(other.y, 400);
}

TEST_F(CatBalloonCanvasViewTest, OverlapsArePushedApartByMassAndTheDreamIsNotMoved)
{
    view->setTags({tag(QStringLiteral("small"), 1), tag(QStringLiteral("big"), 100)});
    view->setLatestDreamTitle(QStringLiteral("Dream"));
    place(QStringLiteral("small"), QPointF(300, 300));
    place(QStringLiteral("big"), QPointF(330, 300));
    place(QStringLiteral("__dream__"), QPointF(800, 300));
    // The wanted distance is both radii plus 2 points: 20 + 38 + 2 = 60.
    view->collide();
    const Balloon& small = balloon(QStringLiteral("small"));
    const Balloon& big = balloon(QStringLiteral("big"));
    // 30 points apart, 60 wanted: the small one takes 38² / (20² + 38²) of the 30.
    EXPECT_NEAR(big.x - small.x, 60, 1e-9);
    // The lighter balloon moves further: 1444 / 1844 of 30 is about 23.5 points, which leaves 6.5
    // for the big one.
    EXPECT_NEAR(300 - small.x, 30 * 38.0 * 38 / (20 * 20 + 38 * 38), 1e-9);

    place(QStringLiteral("small"), QPointF(800, 330));
    view->collide();
    EXPECT_EQ(balloon(QStringLiteral("__dream__")).y, 300);
    // The dream stays put, so the small balloon takes the whole correction, from 330 to 300 + 46 +
    // 20 + 2 = 368.
    EXPECT_NEAR(balloon(QStringLiteral("small")).y, 300 + 68, 1e-9);

    // Dragged, a balloon pushes even the dream aside.
    view->clock().dragID = QStringLiteral("small");
    place(QStringLiteral("small"), QPointF(800, 340));
    view->collide();
    // The dragged balloon belongs to the pointer and does not give way, so the dream takes the
    // full shift, up from 300 to 272.
    EXPECT_EQ(balloon(QStringLiteral("small")).y, 340);
    EXPECT_NEAR(balloon(QStringLiteral("__dream__")).y, 340 - 68, 1e-9);
}

TEST_F(CatBalloonCanvasViewTest, ClicksTakeTheTopmostBalloonAndTheDreamOnlyOutsideABurst)
{
    view->setTags({tag(QStringLiteral("under"), 1), tag(QStringLiteral("over"), 1)});
    view->setLatestDreamTitle(QStringLiteral("Dream"));
    place(QStringLiteral("under"), QPointF(200, 200));
    place(QStringLiteral("over"), QPointF(230, 200));
    place(QStringLiteral("__dream__"), QPointF(600, 300));

    click(QPointF(215, 200));       // both: the one drawn later
    // Equal counts give both balloons radius 29, so the reach is 35: 34.9 away still hits and 35.1
    // falls through to the background.
    click(QPointF(200 - 34.9, 200));  // within r + 6 of the centre
    click(QPointF(200 - 35.1, 200));
    click(QPointF(600, 300));
    view->setBursting(true);
    click(QPointF(600, 300));
    EXPECT_EQ(log, (QStringList{QStringLiteral("over"), QStringLiteral("under"), QStringLiteral("background"),
                                QStringLiteral("dream"), QStringLiteral("background")}));
    // The hit test still finds the dream during a burst; it is the click handling that turns it
    // into a background click.
    EXPECT_EQ(view->hitTest(QPointF(600, 300)), QStringLiteral("__dream__"));
}

TEST_F(CatBalloonCanvasViewTest, APressOnABalloonDragsAndThrowsItAndInPlaceSelectsIt)
{
    view->setTags({tag(QStringLiteral("cat"), 1)});
    place(QStringLiteral("cat"), QPointF(200, 200));
    // Real mouse events go through the interactor here, so its grab, drag and click rules are
    // tested together with the view.
    QWidget& layer = view->interactor();

    QTest::mousePress(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseRelease(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(201, 200));
    EXPECT_EQ(log, QStringList{QStringLiteral("cat")});
    EXPECT_FALSE(view->clock().dragID);

    QTest::mousePress(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(&layer, QPoint(210, 200));
    EXPECT_EQ(view->clock().dragID, QStringLiteral("cat"));
    // Speed is distance over elapsed time, so the clock has to move on between the two moves.
    now += 0.01;
    QTest::mouseMove(&layer, QPoint(230, 190));
    const Balloon& cat = balloon(QStringLiteral("cat"));
    EXPECT_EQ(cat.x, 230);
    // The limit works on each component by itself: 20 / 0.01 = 2000 is cut to 1200, while -10 /
    // 0.01 = -1000 stays below it and is kept.
    EXPECT_EQ(cat.vx, 1200);  // 20 points in 0.01 s, clamped
    EXPECT_NEAR(cat.vy, -1000, 0.01);
    // Held, it ignores the flight and the walls.
    view->advance(now, view->size());
    // The advance before this one only records the time; this is the first that could move the
    // balloon, and the drag prevents it.
    view->advance(now + 0.02, view->size());
    EXPECT_EQ(cat.x, 230);
    QTest::mouseRelease(&layer, Qt::LeftButton, Qt::NoModifier, QPoint(230, 190));
    EXPECT_FALSE(view->clock().dragID);
    EXPECT_FALSE(view->clock().dragLastLocation);
    EXPECT_EQ(log.size(), 1);  // no click after a drag
    view->advance(now + 0.04, view->size());
    EXPECT_GT(cat.x, 230);  // thrown
}

TEST_F(CatBalloonCanvasViewTest, HoverFindsTheTopmostBalloonAndClearsOnLeaving)
{
    view->setTags({tag(QStringLiteral("cat"), 1)});
    place(QStringLiteral("cat"), QPointF(200, 200));
    // About 14 points from the centre, well inside the balloon, while the later point at x = 400
    // is some 200 points away.
    Q_EMIT view->interactor().hovered(QPointF(210, 210));
    EXPECT_EQ(view->hoverId(), QStringLiteral("cat"));
    Q_EMIT view->interactor().hovered(QPointF(400, 210));
    EXPECT_FALSE(view->hoverId());
    Q_EMIT view->interactor().hovered(QPointF(210, 210));
    Q_EMIT view->interactor().hovered(std::nullopt);
    EXPECT_FALSE(view->hoverId());
}

TEST(CatBalloonPainter, CaptionsKeepWhatTheRadiusAllows)
{
    struct Case {
        double r;
        double fontSize;
        int maxChars;
    };
    // The font sizes match 0.34 times the radius, held between 9.5 and 13.5: 29 gives 9.86, while
    // 20 would give 6.8 and is raised to 9.5.
    const Case cases[] = {{20, 9.5, 3}, {29, 9.86, 5}, {38, 12.92, 5}, {46, 13.5, 6}};
    for (const Case& c : cases) {
        EXPECT_NEAR(CatBalloonPainter::captionFontSize(c.r), c.fontSize, 1e-9);
        EXPECT_EQ(CatBalloonPainter::maxCaptionChars(c.r), c.maxChars) << c.r;
    }
    // The ellipsis counts towards the limit of 3, which leaves two letters. A caption exactly as
    // long as the limit, like the next one, is not shortened.
    EXPECT_EQ(CatBalloonPainter::fittedCaption(QStringLiteral("photography"), 20), QStringLiteral("ph\u2026"));
    EXPECT_EQ(CatBalloonPainter::fittedCaption(QStringLiteral("sunny"), 29), QStringLiteral("sunny"));
    // Characters are what users see: a flag and an accented letter count once each.
    EXPECT_EQ(CatBalloonPainter::fittedCaption(QString::fromUtf8("🇯🇵e\u0301te\u0301s"), 29), QString::fromUtf8("🇯🇵e\u0301te\u0301s"));
    // Six visible characters against a limit of five: four stay and the ellipsis takes the last
    // place. Cutting by QChar instead could split the flag or part a letter from its accent.
    EXPECT_EQ(CatBalloonPainter::fittedCaption(QString::fromUtf8("🇯🇵e\u0301te\u0301se"), 29), QString::fromUtf8("🇯🇵e\u0301te\u0301\u2026"));
}

TEST_F(CatBalloonCanvasViewTest, TheDreamSwellsAndPopsAndStaysGoneUntilTheBurstEnds)
{
    view->setLatestDreamTitle(QStringLiteral("Dream"));
    place(QStringLiteral("__dream__"), QPointF(600, 400));
    // Paints one frame into a new image. It captures now by reference, so changing now before a
    // call picks the moment of the burst that is drawn.
    auto frame = [&] {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        view->drawFrame(p, now);
        return image;
    };
    // The sky changes only downwards: at the dream's height away from it, it shows bare.
    const QColor sky = frame().pixelColor(100, 400 + 46 * 1.5);
    const QColor skyAtCentre = frame().pixelColor(100, 400);
    EXPECT_EQ(frame().pixelColor(600, 400 + 46 * 1.5), sky);  // 1.5 radii below the centre
    view->setBursting(true);
    const double start = now;
    // The sample point is 69 points below the centre. At rest the radius of 46 does not reach it,
    // but 46 x 1.7 = 78 does.
    now = start + 0.675;  // swollen to 1.7 times
    EXPECT_NE(frame().pixelColor(600, 400 + 46 * 1.5), sky);
    now = start + 1.5;  // popped
    const QImage popped = frame();
    EXPECT_EQ(popped.pixelColor(600, 400), skyAtCentre);
    EXPECT_EQ(balloon(QStringLiteral("__dream__")).y, 400);  // it does not fly meanwhile
    view->setBursting(false);
    // Time has not moved since the popped frame, so the dream is back because the burst was ended,
    // not because it ran out.
    EXPECT_NE(frame().pixelColor(600, 400), skyAtCentre);
}
