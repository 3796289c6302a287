/*
 * Plays the launch splash on a hand-moved clock and checks its timeline, finish callback, gem
 * geometry and drawing. The timeline starts when the view is shown, so show() comes before at(),
 * which sets the clock to an offset from that start and ticks the view. Whether the splash ends by
 * time, click, hiding or reduced motion, the callback must run exactly once; done counts it.
 */
#include "app/LaunchSplashView.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A splash on a clock the test moves by hand.
struct Splash {
    // Has to equal the default start in at(), or the offsets would not count from the moment of
    // showing.
    qint64 now = 10'000;
    bool reduced = false;
    int done = 0;
    std::unique_ptr<LaunchSplashView> view;

    Splash()
    {
        LaunchSplashView::Environment env;
        // The closures hold this, so a Splash must stay where it was built. They read the fields
        // when called, which lets a test set reduced after construction but before show().
        env.now = [this] { return now; };
        env.reducedMotion = [this] { return reduced; };
        view = std::make_unique<LaunchSplashView>([this] { ++done; }, nullptr, env);
        view->resize(1280, 800);
    }
    void show()
    {
        view->show();
        QCoreApplication::processEvents();
    }
    void at(qint64 ms, qint64 start = 10'000)
    {
        // Sets the time instead of adding to it, so a test may also step backwards.
        now = start + ms;
        view->tick();
    }
};

TEST(LaunchSplashView, ReducedMotionFinishesAsSoonAsShownWithoutAnimating)
{
    Splash s;
    s.reduced = true;
    s.show();
    EXPECT_EQ(s.done, 1);
    EXPECT_FALSE(s.view->isPlaying());
    // Well into the normal timeline, yet nothing may have moved or been baked.
    s.at(3000);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.view->progress(i), 0);
    EXPECT_FALSE(s.view->revealed());
    EXPECT_EQ(s.view->gemBakes(), 0);
}

TEST(LaunchSplashView, FinishesFiveSecondsAfterTheTimelineStarts)
{
    Splash s;
    s.show();
    ASSERT_TRUE(s.view->isPlaying());
    s.at(4999);
    EXPECT_EQ(s.done, 0);
    EXPECT_TRUE(s.view->fading());
    s.at(5000);
    EXPECT_EQ(s.done, 1);
    s.at(9000);
    EXPECT_EQ(s.done, 1);
}

TEST(LaunchSplashView, TimelineStagesInOrder)
{
    Splash s;
    s.show();
    s.at(300);
    EXPECT_GT(s.view->progress(0), 0);
    EXPECT_EQ(s.view->progress(1), 0);
    EXPECT_EQ(s.view->progress(2), 0);
    s.at(1200);
    EXPECT_GT(s.view->progress(2), 0);
    EXPECT_FALSE(s.view->revealed());
    EXPECT_DOUBLE_EQ(s.view->textScale(), 0.92);
    s.at(2150);  // the wordmark has faded in and grown to full size
    EXPECT_DOUBLE_EQ(s.view->wordmarkOpacity(), 1);
    EXPECT_DOUBLE_EQ(s.view->textScale(), 1);
    // Steps back from 2150 and on to 2020, where the flash is at its peak; by 2530 it is gone.
    s.at(1800);
    s.at(2020);
    EXPECT_DOUBLE_EQ(s.view->flash(), 1);
    s.at(2530);
    EXPECT_DOUBLE_EQ(s.view->flash(), 0);
    EXPECT_FALSE(s.view->fading());
    // The fade is complete at 4730, before the splash reports its end at 5000.
    s.at(3880 + 850);
    EXPECT_DOUBLE_EQ(s.view->fade(), 1);
}

TEST(LaunchSplashView, TheSpringOvershootsAndSettlesOnTheTarget)
{
    Splash s;
    s.show();
    double highest = 0;
    // Steps of 10 ms are fine enough to catch the overshoot, which must stay under 15 %, the same
    // limit gemPosition() puts on it.
    for (qint64 t = 0; t <= 3000; t += 10) {
        s.at(t);
        highest = std::max(highest, s.view->progress(0));
    }
    EXPECT_GT(highest, 1.0);
    EXPECT_LT(highest, 1.15);
    EXPECT_NEAR(s.view->progress(0), 1.0, 1e-3);
}

TEST(LaunchSplashView, AClickFadesQuicklyAndFinishesOnce)
{
    Splash s;
    s.show();
    s.at(1000);
    // The click at 1000 starts a fade that is full after 150 ms; the end is reported 10 ms later.
    QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, QPoint(640, 400));
    s.at(1000 + 150);
    EXPECT_DOUBLE_EQ(s.view->fade(), 1);
    s.at(1000 + 159);
    EXPECT_EQ(s.done, 0);
    s.at(1000 + 160);
    EXPECT_EQ(s.done, 1);
    s.at(5000);  // the timeline's own end reports nothing more
    EXPECT_EQ(s.done, 1);
}

TEST(LaunchSplashView, ADoubleClickFinishesOnce)
{
    Splash s;
    s.show();
    s.at(500);
    // The second press must neither restart the quick fade nor report again; 700 is already past
    // its end at 660.
    QTest::mouseDClick(s.view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    s.at(700);
    s.at(800);
    EXPECT_EQ(s.done, 1);
}

TEST(LaunchSplashView, HiddenBeforeTheEndStillFinishesOnce)
{
    Splash s;
    s.show();
    s.at(1200);
    // Hiding reports the end at once, without a tick, and showing the view again must not start a
    // second run.
    s.view->hide();
    EXPECT_EQ(s.done, 1);
    s.view->show();
    s.at(6000);
    EXPECT_EQ(s.done, 1);
}

TEST(LaunchSplashView, GemsFlyFromOutsideToATriangleThatFollowsTheSize)
{
    const QSizeF size(1280, 800);
    // Centre (640, 380).
    EXPECT_EQ(LaunchSplashView::gemTarget(0, size), QPointF(640, 334));
    // Targets are offsets from the centre, which lies 20 above the middle: (-48, +38) for gem 1.
    // Starts lie 140 outside the edges, the lower two 120 below the middle, so 1000 × 700 gives
    // 350 + 120 = 470.
    EXPECT_EQ(LaunchSplashView::gemTarget(1, size), QPointF(592, 418));
    EXPECT_EQ(LaunchSplashView::gemTarget(2, size), QPointF(688, 418));
    EXPECT_EQ(LaunchSplashView::gemStart(0, size), QPointF(640, -140));
    EXPECT_EQ(LaunchSplashView::gemStart(1, size), QPointF(-140, 520));
    EXPECT_EQ(LaunchSplashView::gemStart(2, size), QPointF(1420, 520));

    struct Case {
        double progress;
        QPointF expected;  // gem 1 in a 1280 × 800 splash
    };
    // Gem 1 travels (732, -102). Up to 1 the motion eases out as 1 - (1 - p)³, so 0.5 covers 0.875
    // of the way and gives (500.5, 430.75). Beyond 1 the excess is added linearly up to 0.15, and
    // below 0 the gem stays at its start.
    const Case cases[] = {
        {0, {-140, 520}},
        {-0.5, {-140, 520}},
        {1, {592, 418}},
        {1.1, {592 + 0.1 * 732, 418 - 0.1 * 102}},
        {2, {592 + 0.15 * 732, 418 - 0.15 * 102}},  // carried past the target by at most 15 %
        {0.5, {-140 + 0.875 * 732, 520 - 0.875 * 102}},
    };
    for (const Case& c : cases) {
        const QPointF at = LaunchSplashView::gemPosition(1, c.progress, size);
        EXPECT_NEAR(at.x(), c.expected.x(), 1e-9) << c.progress;
        EXPECT_NEAR(at.y(), c.expected.y(), 1e-9) << c.progress;
    }

    const QSizeF smaller(1000, 700);
    EXPECT_EQ(LaunchSplashView::gemTarget(2, smaller), QPointF(548, 368));
    EXPECT_EQ(LaunchSplashView::gemStart(2, smaller), QPointF(1140, 470));
}

TEST(LaunchSplashView, GemsAreBakedOnceAndAgainOnlyWhileTheFlashChangesTheirGlow)
{
    Splash s;
    s.show();
    auto paint = [&] {
        QImage target(s.view->size(), QImage::Format_ARGB32_Premultiplied);
        s.view->render(&target);
    };
    for (qint64 t = 0; t <= 1800; t += 100) {
        s.at(t);
        paint();
    }
    // One bake for each gem, although 19 frames were painted.
    EXPECT_EQ(s.view->gemBakes(), 3);
    for (qint64 t = 1900; t <= 2600; t += 10) {
        s.at(t);
        paint();
    }
    const int afterFlash = s.view->gemBakes();
    EXPECT_GT(afterFlash, 3);
    // At most 96 more bakes, where baking three gems in each of the 71 frames would take 213.
    EXPECT_LE(afterFlash, 3 + 3 * 2 * 16);
    for (qint64 t = 2600; t <= 5000; t += 100) {
        s.at(t);
        paint();
    }
    EXPECT_EQ(s.view->gemBakes(), afterFlash);  // the resting set was kept
}

TEST(LaunchSplashView, DrawsTheGemsOnBlack)
{
    Splash s;
    s.show();
    // The gems have settled and the flash is over.
    s.at(2600);
    QImage image(s.view->size(), QImage::Format_ARGB32_Premultiplied);
    // White beforehand, so the black corner must have been painted by the splash.
    image.fill(Qt::white);
    s.view->render(&image);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
    const QPointF centre = LaunchSplashView::gemTarget(0, QSizeF(s.view->size()));
    const QColor gem = image.pixelColor(centre.toPoint());
    EXPECT_GT(gem.red() + gem.green() + gem.blue(), 200);
}

}  // namespace
