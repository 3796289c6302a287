/*
 * Drives two canvas input layers with synthetic Qt events and compares what they report with
 * expected text. The fixture puts both layers over the same rectangle of one window and connects
 * their signals to lambdas that append a line to a shared log, so a test checks values and order
 * at once. A test sends events through the static helpers, then calls take(), which hands over the
 * log and empties it for the next step. Hover reports depend on the window being active, so setup
 * waits for that before any test runs.
 */
#include "canvas/CatBalloonInteractor.h"
#include "canvas/MarqueeInteractor.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Both input layers over one window, with every signal recorded in order.
class CanvasInteractorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        marquee = new MarqueeInteractor(&window);
        cats = new CatBalloonInteractor(&window);
        marquee->setGeometry(0, 0, 300, 200);
        cats->setGeometry(0, 0, 300, 200);
        QObject::connect(marquee, &MarqueeInteractor::scrolled, [this](double d) { log << QStringLiteral("scroll %1").arg(d); });
        QObject::connect(marquee, &MarqueeInteractor::dragged, [this](double d) { log << QStringLiteral("drag %1").arg(d); });
        QObject::connect(cats, &CatBalloonInteractor::wind,
                         [this](double dx, double dy) { log << QStringLiteral("wind %1 %2").arg(dx).arg(dy); });
        QObject::connect(cats, &CatBalloonInteractor::dragMoved, [this](const QString& id, QPointF to) {
            log << QStringLiteral("move %1 %2 %3").arg(id).arg(to.x()).arg(to.y());
        });
        QObject::connect(cats, &CatBalloonInteractor::dragEnded, [this](const QString& id) { log << QStringLiteral("end ") + id; });
        // The casts give both list elements one type, since a braced list of two different pointer
        // types has no common type for the loop to deduce. The base class carries the signals the
        // layers share, and the prefix in who keeps their lines apart in the log.
        for (CanvasInteractor* layer : {static_cast<CanvasInteractor*>(marquee), static_cast<CanvasInteractor*>(cats)}) {
            const QString who = layer == marquee ? QStringLiteral("marquee") : QStringLiteral("cats");
            QObject::connect(layer, &CanvasInteractor::clicked,
                             [this, who](QPointF at) { log << QStringLiteral("%1 click %2 %3").arg(who).arg(at.x()).arg(at.y()); });
            QObject::connect(layer, &CanvasInteractor::hovered, [this, who](std::optional<QPointF> at) {
                log << (at ? QStringLiteral("%1 hover %2 %3").arg(who).arg(at->x()).arg(at->y())
                           : QStringLiteral("%1 hover none").arg(who));
            });
        }
        window.show();
        window.activateWindow();
        // Hover is reported only in an active window, so the hover checks would fail without this
        // wait. A failed ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // What the platform sent on showing (the pointer entering) is not part of any test.
        QCoreApplication::processEvents();
        log.clear();
    }

    // Sends the event straight to the given layer instead of through the window. The layers cover
    // the same area, so delivery by position could not reach each of them in turn. sendEvent
    // returns after the event is handled, so the log is complete when the helper returns.
    static void wheel(QWidget* target, QPoint pixels, QPoint angle = {})
    {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }
    static void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt's buttons() holds what is still down after the event, so a release carries none. A
        // move has no button of its own and shows the held one only in buttons(); passing NoButton
        // for a move therefore makes it a plain hover.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseMove && button == Qt::NoButton ? Qt::NoButton : buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    static void hoverMove(QWidget* target, QPointF at) { mouse(target, QEvent::MouseMove, at, Qt::NoButton); }
    static void enter(QWidget* target, QPointF at)
    {
        QEnterEvent e(at, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &e);
    }
    static void leave(QWidget* target)
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(target, &e);
    }
    // The exchange leaves an empty list behind, so each check sees just the lines logged since the
    // previous take().
    QStringList take() { return std::exchange(log, {}); }

    TempHome home;
    QWidget window;
    // Both layers are created with the window as constructor argument, Qt's usual way to give a
    // child to its parent, so the fixture does not delete them.
    MarqueeInteractor* marquee = nullptr;
    CatBalloonInteractor* cats = nullptr;
    QStringList log;
};

}  // namespace

TEST_F(CanvasInteractorsTest, ScrollTakesTheDominantAxisForTheMarqueeAndBothForTheCats)
{
    struct Case {
        QPoint pixels;
        QPoint angle;
        const char* marqueeGets;  // empty: nothing
        const char* catsGet;
    };
    // For (3, -5) the vertical part is larger, so the marquee gets -5 while the cats get both
    // parts. Without pixels, the angle is divided by 12: -120 gives -10 and 60 gives 5.
    const Case cases[] = {
        {{3, -5}, {}, "scroll -5", "wind 3 -5"},
        {{2, -2}, {}, "scroll 2", "wind 2 -2"},  // the horizontal axis wins ties
        {{0, 0}, {}, "", ""},
        {{0, 1}, {}, "scroll 1", "wind 0 1"},
        {{}, {0, -120}, "scroll -10", "wind 0 -10"},  // a wheel notch without a pixel delta is 10 points
        {{}, {60, 0}, "scroll 5", "wind 5 0"},
    };
    for (const Case& c : cases) {
        wheel(marquee, c.pixels, c.angle);
        wheel(cats, c.pixels, c.angle);
        QStringList expected;
        // An empty string stands for no signal at all, so no line is expected; a zero wheel event
        // must not be reported as "scroll 0".
        if (*c.marqueeGets) expected << QString::fromLatin1(c.marqueeGets);
        if (*c.catsGet) expected << QString::fromLatin1(c.catsGet);
        EXPECT_EQ(take(), expected) << c.pixels.x() << "," << c.pixels.y();
    }
}

TEST_F(CanvasInteractorsTest, APressIsAClickOnlyWhenReleasedUnderFourPointsAway)
{
    for (CanvasInteractor* layer : {static_cast<CanvasInteractor*>(marquee), static_cast<CanvasInteractor*>(cats)}) {
        const QString who = layer == marquee ? QStringLiteral("marquee") : QStringLiteral("cats");
        mouse(layer, QEvent::MouseButtonPress, QPointF(50, 50));
        mouse(layer, QEvent::MouseButtonRelease, QPointF(53.9, 50));
        // The click carries the release point, 53.9, and not the press point 50. The distance of
        // 3.9 is just under the limit.
        EXPECT_EQ(take(), QStringList{who + QStringLiteral(" click 53.9 50")});
        mouse(layer, QEvent::MouseButtonPress, QPointF(50, 50));
        // Exactly 4 points away is already too far. No move event is sent in between, so the
        // marquee has no drag to report either and the log stays empty.
        mouse(layer, QEvent::MouseButtonRelease, QPointF(50, 54));
        EXPECT_EQ(take(), QStringList{});
        // A release without a press here, and a press of another button, click nothing.
        mouse(layer, QEvent::MouseButtonRelease, QPointF(50, 50));
        mouse(layer, QEvent::MouseButtonPress, QPointF(50, 50), Qt::RightButton);
        mouse(layer, QEvent::MouseButtonRelease, QPointF(50, 50), Qt::RightButton);
        EXPECT_EQ(take(), QStringList{});
    }
}

TEST_F(CanvasInteractorsTest, MarqueeDragReportsHorizontalStepsAndNoClick)
{
    // Each step is measured from the previous event: 110 - 100 = 10, then 130 - 110 = 20. The
    // vertical changes of 5 and -15 leave no trace, and a release 30 points from the press is no
    // click.
    mouse(marquee, QEvent::MouseButtonPress, QPointF(100, 40));
    mouse(marquee, QEvent::MouseMove, QPointF(110, 45));
    mouse(marquee, QEvent::MouseMove, QPointF(130, 30));
    mouse(marquee, QEvent::MouseButtonRelease, QPointF(130, 30));
    EXPECT_EQ(take(), (QStringList{QStringLiteral("drag 10"), QStringLiteral("drag 20")}));
}

TEST_F(CanvasInteractorsTest, CatPressGrabsTheBalloonFoundAtThePressForTheWholePress)
{
    // b1 lies left of x = 100; the hit test is asked once, at the press.
    int asked = 0;
    cats->setHitTest([&](QPointF at) -> std::optional<QString> {
        ++asked;
        return at.x() < 100 ? std::optional<QString>(QStringLiteral("b1")) : std::nullopt;
    });

    mouse(cats, QEvent::MouseButtonPress, QPointF(40, 40));
    // This point is right of x = 100, where the hit test would find nothing, yet b1 stays grabbed.
    // Moves report the pointer's position in the layer, unlike the marquee's steps.
    mouse(cats, QEvent::MouseMove, QPointF(120, 60));
    mouse(cats, QEvent::MouseMove, QPointF(250, 190));
    mouse(cats, QEvent::MouseButtonRelease, QPointF(250, 190));
    EXPECT_EQ(take(), (QStringList{QStringLiteral("move b1 120 60"), QStringLiteral("move b1 250 190"), QStringLiteral("end b1")}));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(cats->draggingId());

    // Released in place: the (empty) drag ends first, then the click.
    mouse(cats, QEvent::MouseButtonPress, QPointF(40, 40));
    mouse(cats, QEvent::MouseButtonRelease, QPointF(40, 40));
    EXPECT_EQ(take(), (QStringList{QStringLiteral("end b1"), QStringLiteral("cats click 40 40")}));

    // On empty space: no drag at all, and in place it is a click.
    mouse(cats, QEvent::MouseButtonPress, QPointF(200, 40));
    // One point each way is about 1.4 points in all, still within the click distance.
    mouse(cats, QEvent::MouseMove, QPointF(201, 41));
    mouse(cats, QEvent::MouseButtonRelease, QPointF(201, 41));
    EXPECT_EQ(take(), QStringList{QStringLiteral("cats click 201 41")});
}

TEST_F(CanvasInteractorsTest, HoverFollowsThePointerOnlyWhileTheWindowIsActive)
{
    for (CanvasInteractor* layer : {static_cast<CanvasInteractor*>(marquee), static_cast<CanvasInteractor*>(cats)}) {
        const QString who = layer == marquee ? QStringLiteral("marquee") : QStringLiteral("cats");
        enter(layer, QPointF(5, 6));
        hoverMove(layer, QPointF(20, 30));
        leave(layer);
        EXPECT_EQ(take(), (QStringList{who + QStringLiteral(" hover 5 6"), who + QStringLiteral(" hover 20 30"),
                                       who + QStringLiteral(" hover none")}));
        // A move with the button down is a drag, not a hover.
        mouse(layer, QEvent::MouseButtonPress, QPointF(20, 30));
        // The marquee may log a drag step here and both layers may log a click, so the check below
        // looks only for the absence of hover lines.
        mouse(layer, QEvent::MouseMove, QPointF(21, 30));
        mouse(layer, QEvent::MouseButtonRelease, QPointF(21, 30));
        for (const QString& line : take()) EXPECT_FALSE(line.contains(QStringLiteral("hover"))) << line.toStdString();
    }

    // Showing and activating a second window takes the active state from the first. Both states
    // are asserted, because otherwise an empty log below would prove nothing.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(window.isActiveWindow());
    for (CanvasInteractor* layer : {static_cast<CanvasInteractor*>(marquee), static_cast<CanvasInteractor*>(cats)}) {
        enter(layer, QPointF(5, 6));
        hoverMove(layer, QPointF(20, 30));
        // Even the leave is silent here: no "hover none" is logged when the window is inactive.
        leave(layer);
    }
    EXPECT_EQ(take(), QStringList{});
    // Clicks still count in an inactive window.
    mouse(marquee, QEvent::MouseButtonPress, QPointF(20, 30));
    mouse(marquee, QEvent::MouseButtonRelease, QPointF(20, 30));
    EXPECT_EQ(take(), QStringList{QStringLiteral("marquee click 20 30")});
}
