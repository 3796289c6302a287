#include "canvas/BubbleCanvasView.h"

#include "canvas/BubblePhysicsEngine.h"
#include "canvas/BubbleRenderer.h"
#include "canvas/BubbleSpriteCache.h"
#include "canvas/BubbleZoomControls.h"
#include "canvas/CanvasPaint.h"
#include "canvas/FrameTicker.h"
#include "canvas/WatchPalette.h"
#include "ImageDifference.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TagStat tag(const QString& name, const QString& canonicalId = {})
{
    TagStat t;
    t.name = name;
    t.count = 3;  // all alike: every bubble rests at 36 points
    t.canonicalId = canonicalId;
    return t;
}

const QString dreamTitle = u("A dream of rivers");

class BubbleCanvasViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BubbleSpriteCache::setScaleFactor(1.0);
        BubbleSpriteCache::clear();
        engine.setMediaClock([this] { return now; });
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QObject::connect(&view, &BubbleCanvasView::tagSelected, [this](const TagStat& t) { selected.append(t); });
        QObject::connect(&view, &BubbleCanvasView::backgroundClicked, [this] { ++background; });
        QObject::connect(&view, &BubbleCanvasView::dreamClicked, [this] { ++dreams; });
    }
    void TearDown() override
    {
        BubbleSpriteCache::clear();
        BubbleSpriteCache::setScaleFactor(std::nullopt);
    }

    // Syncs the tags (the dream last) and puts the bubbles at these world points, at rest; the
    // camera stays at zoom 1 on the origin, so a world point shows at itself + (200, 150).
    void place(const QList<TagStat>& tags, const QList<QPointF>& at, bool withDream = false)
    {
        view.setTags(tags);
        placeIn(engine, view.size(), tags, at, withDream);
    }
    static void placeIn(BubblePhysicsEngine& engine, QSize size, const QList<TagStat>& tags, const QList<QPointF>& at,
                        bool withDream)
    {
        engine.sync(tags, {}, withDream ? std::optional<QString>(dreamTitle) : std::nullopt);
        engine.panBy(QPointF(0, 0));  // a camera placed by hand is not refitted
        engine.noteSize(size);
        std::vector<BubbleNode> nodes = engine.nodes();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].x = at[qsizetype(i)].x();
            nodes[i].y = at[qsizetype(i)].y();
            nodes[i].vx = nodes[i].vy = 0;
        }
        engine.applyIntegration(nodes);
    }
    static QPoint onView(QPointF world) { return (world + QPointF(200, 150)).toPoint(); }

    const BubbleNode& node(const QString& id) const
    {
        return *std::find_if(engine.nodes().begin(), engine.nodes().end(), [&](const BubbleNode& n) { return n.id == id; });
    }

    // An image of the view at `scale`, with the sprites made at that scale and none made yet.
    QImage freshAt(double scale)
    {
        BubbleSpriteCache::setScaleFactor(scale);
        BubbleSpriteCache::clear();
        QImage image(view.size() * int(scale), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        return image;
    }

    // A press, one move and a release: the drag gesture of one click or drag.
    void pressMoveRelease(QPoint from, QPoint to)
    {
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(&view, to);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
    }

    // Runs the burst up to `progress` (the first call starts it).
    void burstAt(double progress)
    {
        if (!engine.isBursting()) {
            view.setBursting(true);
            view.setBurstTitle(dreamTitle);
            engine.setBursting(true);
            burstStart = now;
        }
        now = burstStart + progress * BubblePhysicsEngine::burstDuration;
        engine.prepareTick();
    }

    // The frame as the widget paints it, every bubble drawn directly (no sprite is ready yet).
    QImage frame()
    {
        BubbleSpriteCache::clear();
        return view.grab().toImage();
    }

    void pinch(std::initializer_list<double> steps)
    {
        const QPointF at(200, 150);
        auto send = [&](Qt::NativeGestureType type, double value) {
            QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, view.mapToGlobal(at), value,
                                  QPointF());
            QCoreApplication::sendEvent(&view, &e);
        };
        send(Qt::BeginNativeGesture, 0);
        for (const double step : steps) send(Qt::ZoomNativeGesture, step);
        send(Qt::EndNativeGesture, 0);
    }

    TempHome home;
    double now = 50;
    double burstStart = 0;
    BubblePhysicsEngine engine;
    BubbleCanvasView view{engine};
    QList<TagStat> selected;
    int background = 0;
    int dreams = 0;
};

double hueDistance(const QColor& c, const WatchPalette::Gem& gem)
{
    const double d = std::abs(c.hsvHueF() * 360 - gem.hue);
    return std::min(d, 360 - d);
}

}  // namespace

TEST_F(BubbleCanvasViewTest, PressesBecomeClicksDragsOrNothing)
{
    const struct {
        const char* what;
        QPointF press;  // world point
        QPointF moveBy;
        int selections;
        int backgrounds;
        int dreamOpens;
    } cases[] = {
        {"bubble, 3 points", {-100, 0}, {3, 0}, 1, 0, 0},
        {"bubble, 10 points: a drag", {-100, 0}, {0, 10}, 0, 0, 0},
        {"empty, still", {0, -120}, {0, 0}, 0, 1, 0},
        {"empty, 3 points", {0, -120}, {2, 2}, 0, 1, 0},
        {"empty, 5 points: nothing", {0, -120}, {3, 4}, 0, 0, 0},
        {"dream bubble", {100, 0}, {1, 0}, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        selected.clear();
        background = dreams = 0;
        place({tag(u("water"))}, {QPointF(-100, 0), QPointF(100, 0)}, true);
        pressMoveRelease(onView(c.press), onView(c.press + c.moveBy));
        EXPECT_EQ(selected.size(), c.selections);
        if (c.selections == 1 && !selected.isEmpty()) {
            EXPECT_EQ(selected.first().name, u("water"));
        }
        EXPECT_EQ(background, c.backgrounds);
        EXPECT_EQ(dreams, c.dreamOpens);
        EXPECT_EQ(engine.camX(), 0);  // no case pans
        EXPECT_FALSE(view.heldNodeId());
        EXPECT_FALSE(view.isPanning());
        EXPECT_FALSE(engine.hoveredNodeID());  // every gesture ends by clearing the pointer
    }
    // The 10-point drag carried the bubble along.
    place({tag(u("water"))}, {QPointF(-100, 0)});
    pressMoveRelease(onView({-100, 0}), onView({-100, 10}));
    EXPECT_NEAR(node(u("water")).y, 10, 1e-9);
}

TEST_F(BubbleCanvasViewTest, APanStartsWhereItIsRecognised)
{
    place({tag(u("water"))}, {QPointF(-100, 0)});
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 50));
    QTest::mouseMove(&view, QPoint(304, 50));
    EXPECT_FALSE(view.isPanning());
    QTest::mouseMove(&view, QPoint(308, 50));  // more than 6 points: recognised, not yet moved
    EXPECT_TRUE(view.isPanning());
    EXPECT_EQ(engine.camX(), 0);
    QTest::mouseMove(&view, QPoint(318, 50));
    EXPECT_DOUBLE_EQ(engine.camX(), -10);  // the camera moves against the pointer
    EXPECT_TRUE(engine.userAdjustedCamera());
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(318, 50));
    EXPECT_FALSE(view.isPanning());
    EXPECT_EQ(background, 0);

    // Sliding onto a bubble within 6 points of the press grabs it.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(74, 150));  // 1 point left of the disc at camX -10
    QTest::mouseMove(&view, QPoint(78, 150));
    EXPECT_EQ(view.heldNodeId(), u("water"));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(78, 150));
}

TEST_F(BubbleCanvasViewTest, AClickFindsItsTagByKey)
{
    // The bubbles' ids: "travel" (no canonical id) and "geo.paris".
    const QList<TagStat> synced{tag(u("Travel")), tag(u("Paris"), u("geo.Paris"))};
    const struct {
        const char* what;
        QList<TagStat> tags;
        QPointF at;
        const char* selects;  // nothing: a background click
    } cases[] = {
        {"by its lower-cased name", {tag(u("TRAVEL"))}, {-100, 0}, "TRAVEL"},
        {"the first of equal keys", {tag(u("x"), u("travel")), tag(u("Travel"))}, {-100, 0}, "x"},
        {"a canonical id hides the name", {tag(u("Travel"), u("trips"))}, {-100, 0}, nullptr},
        {"by its lower-cased canonical id", {tag(u("Paris"), u("GEO.PARIS"))}, {100, 0}, "Paris"},
        {"never by the name when the id is set", {tag(u("geo.paris"), u("fr"))}, {100, 0}, nullptr},
        {"no tags at all", {}, {100, 0}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        selected.clear();
        background = 0;
        place(synced, {QPointF(-100, 0), QPointF(100, 0)});
        view.setTags(c.tags);
        pressMoveRelease(onView(c.at), onView(c.at));
        EXPECT_EQ(selected.size(), c.selects ? 1 : 0);
        if (c.selects && !selected.isEmpty()) {
            EXPECT_EQ(selected.first().name, u(c.selects));
        }
        EXPECT_EQ(background, c.selects ? 0 : 1);
    }

    // On a canvas of 8 points or less every click is a background click.
    background = 0;
    place(synced, {QPointF(0, 0), QPointF(100, 0)});
    view.resize(8, 300);
    pressMoveRelease(QPoint(4, 150), QPoint(4, 150));
    EXPECT_EQ(background, 1);
    EXPECT_TRUE(selected.isEmpty());
}

TEST_F(BubbleCanvasViewTest, TinyBubblesAreSkippedYetStillHit)
{
    place({tag(u("water"))}, {QPointF(0, 0)});
    engine.zoomBy(0.08, std::nullopt, view.size());  // 36 × 0.08 = 2.88 points on screen
    ASSERT_DOUBLE_EQ(engine.camScale(), 0.08);
    const QImage image = frame();
    for (int dx = -4; dx <= 4; ++dx) EXPECT_EQ(image.pixelColor(200 + dx, 150), QColor(Qt::black)) << dx;

    QTest::mouseMove(&view, QPoint(201, 150));
    EXPECT_EQ(engine.hoveredNodeID(), u("water"));
    pressMoveRelease(QPoint(201, 150), QPoint(201, 150));
    ASSERT_EQ(selected.size(), 1);
}

TEST_F(BubbleCanvasViewTest, TheHeldBubbleIsDrawnOnTopAndLifted)
{
    // "water" (cyan) comes first in the list, "food" (ruby) after it; they overlap at the origin.
    place({tag(u("water")), tag(u("food"))}, {QPointF(-20, 0), QPointF(20, 0)});
    const QColor idle = frame().pixelColor(200, 150);
    EXPECT_LT(hueDistance(idle, WatchPalette::ruby()), 30);

    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, onView({-50, 0}));
    ASSERT_EQ(view.heldNodeId(), u("water"));
    EXPECT_EQ(engine.hoveredNodeID(), u("water"));
    const QColor held = frame().pixelColor(200, 150);
    EXPECT_LT(hueDistance(held, WatchPalette::cyan()), 30);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, onView({-50, 0}));

    // Hover alone lifts a bubble without changing the order.
    QTest::mouseMove(&view, onView({-50, 0}));
    EXPECT_EQ(engine.hoveredNodeID(), u("water"));
    EXPECT_LT(hueDistance(frame().pixelColor(200, 150), WatchPalette::ruby()), 30);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(engine.hoveredNodeID());
}

TEST_F(BubbleCanvasViewTest, ZoomControls)
{
    EXPECT_EQ(BubbleZoomControls::zoomLabel(1.0), u("100%"));
    EXPECT_EQ(BubbleZoomControls::zoomLabel(0.999), u("99%"));
    EXPECT_EQ(BubbleZoomControls::zoomLabel(4.0), u("400%"));
    EXPECT_EQ(BubbleZoomControls::rateLabel(29.97), u("29Hz"));
    EXPECT_EQ(BubbleZoomControls::rateLabel(0), u("0Hz"));

    place({tag(u("water"))}, {QPointF(0, 0)});
    BubbleZoomControls& controls = view.zoomControls();
    EXPECT_TRUE(controls.isVisibleTo(&view));
    EXPECT_EQ(controls.geometry().bottomRight(), QPoint(400 - 10 - 1, 300 - 10 - 1));
    engine.zoomBy(0.999, std::nullopt, view.size());
    EXPECT_EQ(controls.zoomText(), u("99%"));

    QTest::mouseClick(controls.zoomInButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(engine.camScale(), 0.999 * 1.2);
    QTest::mouseClick(controls.zoomOutButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(engine.camScale(), 0.999);
    QTest::mouseClick(controls.fitButton(), Qt::LeftButton);
    EXPECT_FALSE(engine.userAdjustedCamera());
    EXPECT_EQ(controls.zoomText(), BubbleZoomControls::zoomLabel(engine.camScale()));
    EXPECT_EQ(background, 0);  // the controls keep their clicks
}

// A zoom button's faint disc lands as the antialiased ellipse would on whatever lies beneath,
// at either density (its symbol aside).
TEST_F(BubbleCanvasViewTest, AZoomButtonsDiscIsTheEllipsePixelForPixel)
{
    place({tag(u("water"))}, {QPointF(0, 0)});
    QWidget* button = view.zoomControls().zoomInButton();
    ASSERT_EQ(button->size(), QSize(26, 26));
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        QImage beneath(button->size() * scale, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < beneath.height(); ++y) {
            for (int x = 0; x < beneath.width(); ++x) {
                const int a = (x * 37 + y * 91) % 256;
                beneath.setPixel(x, y, qRgba((x * 13) % (a + 1), (y * 7) % (a + 1), (x * y) % (a + 1), a));
            }
        }
        beneath.setDevicePixelRatio(scale);
        QImage shown = beneath.copy();
        button->render(&shown, QPoint(), QRegion(), {});  // over what lies there
        QImage ellipse = beneath.copy();
        {
            QPainter p(&ellipse);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
            p.drawEllipse(QRectF(0, 0, 26, 26));
        }
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const bool symbol = x >= 8 * scale && x < 18 * scale && y >= 8 * scale && y < 18 * scale;
                if (!symbol && shown.pixel(x, y) != ellipse.pixel(x, y)) ++differ;
            }
        }
        EXPECT_EQ(differ, 0);
        EXPECT_NE(shown, beneath);
    }
}

TEST_F(BubbleCanvasViewTest, APinchZoomsByItsTotalMagnification)
{
    place({tag(u("water"))}, {QPointF(0, 0)});
    pinch({0.1, 0.15, 0.05, 0.2});  // 1 → 1.5 in four steps
    EXPECT_NEAR(engine.camScale(), 1.5, 1e-12);
    pinch({0.1});  // the next pinch starts again from 1
    EXPECT_NEAR(engine.camScale(), 1.65, 1e-12);
    pinch({0.004, -0.002});  // below a hundredth: not yet a pinch
    EXPECT_NEAR(engine.camScale(), 1.65, 1e-12);
}

TEST_F(BubbleCanvasViewTest, WithoutBubblesOnlyTheTwoLinesShow)
{
    view.setEmptyTexts(u("Tag Bubbles"), u("Import to auto-tag; bubbles will appear here."));
    QPalette dark = view.palette();  // the texts take the theme's secondary colour
    dark.setColor(QPalette::WindowText, Qt::white);
    view.setPalette(dark);
    EXPECT_FALSE(view.zoomControls().isVisible());
    EXPECT_FALSE(view.frameTicker().isRunning());
    const QImage image = view.grab().toImage();
    int lit = 0;
    for (int x = 40; x < 360; ++x) {
        for (int y = 120; y < 180; ++y) lit += image.pixelColor(x, y) != QColor(Qt::black);
    }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(image.pixelColor(200, 40), QColor(Qt::black));
    pressMoveRelease(QPoint(200, 150), QPoint(200, 150));
    EXPECT_EQ(background, 0);

    // Bubbles bring the canvas, its controls and its frame clock; hiding stops the clock.
    place({tag(u("water"))}, {QPointF(0, 0)});
    EXPECT_TRUE(view.zoomControls().isVisible());
    EXPECT_TRUE(view.frameTicker().isRunning());
    EXPECT_EQ(view.frameTicker().intervalMs(), int(1000 / view.frameTicker().rate()));
    view.hide();
    EXPECT_FALSE(view.frameTicker().isRunning());
    view.show();
    EXPECT_TRUE(view.frameTicker().isRunning());
    engine.stop();
    EXPECT_FALSE(view.frameTicker().isRunning());
    EXPECT_FALSE(view.zoomControls().isVisible());
}

TEST_F(BubbleCanvasViewTest, TheBurstingDreamBubbleVanishesAtImpact)
{
    place({tag(u("water"))}, {QPointF(-150, 0), QPointF(0, 0)}, true);
    // Lower left of the dream bubble's rim, away from the pin, the cracks and the flash.
    const QPointF rim = QPointF(200, 150) - 0.95 * 54 * QPointF(std::cos(-0.28 * M_PI), std::sin(-0.28 * M_PI));
    const QPoint probe = rim.toPoint();
    EXPECT_NE(frame().pixelColor(probe), QColor(Qt::black));
    burstAt(0.3);
    EXPECT_NE(frame().pixelColor(probe), QColor(Qt::black));
    burstAt(0.35);
    ASSERT_NEAR(engine.burstProgress(), 0.35, 1e-9);
    EXPECT_EQ(frame().pixelColor(probe), QColor(Qt::black));
    // Another title leaves the bubble where it is; it can still be clicked while hidden.
    view.setBurstTitle(u("Another dream"));
    EXPECT_NE(frame().pixelColor(probe), QColor(Qt::black));
    view.setBurstTitle(dreamTitle);
    pressMoveRelease(QPoint(200, 150), QPoint(200, 150));
    EXPECT_EQ(dreams, 1);
}

// A settled frame (every sprite baked) as the widget paints it is what the plain layers give:
// the window's colour, the black area with rounded corners, then the bubbles (bubbles reach into
// a corner and past an edge).
TEST_F(BubbleCanvasViewTest, ASettledFrameIsThePlainLayersPixelForPixel)
{
    place({tag(u("water")), tag(u("food")), tag(u("travel")), tag(u("garden"))},
          {QPointF(-190, -140), QPointF(0, 0), QPointF(30, 10), QPointF(185, 40), QPointF(-80, 60)}, true);
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QImage shown = freshAt(scale);
        for (int i = 0; i < 20; ++i) {
            view.render(&shown);
            if (BubbleSpriteCache::bakesInFlight() == 0) break;
            BubbleSpriteCache::finishBakes();
        }
        ASSERT_EQ(BubbleSpriteCache::bakesInFlight(), 0);
        shown.fill(Qt::red);  // every pixel is painted again
        view.render(&shown, QPoint(), QRegion(), QWidget::DrawWindowBackground);  // the zoom controls aside

        QImage layers(shown.size(), QImage::Format_ARGB32_Premultiplied);
        layers.setDevicePixelRatio(scale);
        layers.fill(view.palette().color(QPalette::Window));
        {
            QPainter p(&layers);
            p.setRenderHint(QPainter::Antialiasing);
            CanvasPaint::fillRounded(p, QRectF(QPointF(0, 0), QSizeF(view.size())), Qt::black,
                                     BubbleCanvasView::cornerRadius);
            view.drawFrame(p, QSizeF(view.size()));
        }
        ASSERT_EQ(BubbleSpriteCache::bakesInFlight(), 0);
        EXPECT_NE(shown.pixelColor(0, 0), QColor(Qt::black));
        EXPECT_EQ(shown.pixelColor(int(200 * scale), int(150 * scale)), layers.pixelColor(int(200 * scale), int(150 * scale)));
        EXPECT_TRUE(shown == layers) << scale;
    }
}

// A bubble with no sprite yet is its direct drawing, put down from a picture of its own (to
// within the rounding of blending twice), caption and all; one reaches past the edge.
TEST_F(BubbleCanvasViewTest, ABubbleWithoutASpriteShowsItsDirectDrawing)
{
    place({tag(u("water")), tag(u("museum"))}, {QPointF(-20, 10), QPointF(175, 0)});
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QImage shown = freshAt(scale);
        view.render(&shown, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        ASSERT_GT(BubbleSpriteCache::bakesInFlight(), 0);

        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(scale);
        drawn.fill(view.palette().color(QPalette::Window));
        {
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF area(QPointF(0, 0), QSizeF(view.size()));
            CanvasPaint::fillRounded(p, area, Qt::black, BubbleCanvasView::cornerRadius);
            CanvasPaint::clipRounded(p, area.size(), BubbleCanvasView::cornerRadius);
            // Each bubble drawn into a transparent square of whole device pixels around it, as
            // large as the bubble with its rim, then put down: text drawn onto transparent pixels
            // and blended after is not text drawn onto the frame, in some fonts by far.
            for (const BubbleNode& n : engine.nodes()) {
                const int side = 2 * int(std::ceil((n.restR + BubbleRenderer::rimWidth(n.restR)) * scale + 2));
                const double half = side / 2.0 / scale;
                QImage own = CanvasPaint::transparentImage(QSize(side, side), scale);
                {
                    QPainter q(&own);
                    q.setRenderHint(QPainter::Antialiasing);
                    BubbleCanvasView::drawDirectly(q, WatchPalette::satellite(n.tintIndex), QPointF(half, half), n.restR, 1.0,
                                                   n.caption, QApplication::font());
                }
                p.drawImage(onView(QPointF(n.x, n.y)) - QPointF(half, half), own);
            }
        }
        EXPECT_LE(largestChannelDifference(shown, drawn), 2);
        EXPECT_NE(shown.pixel(int(180 * scale), int(160 * scale)), qRgb(0, 0, 0));  // the caption's bubble is there
        BubbleSpriteCache::finishBakes();
    }
}

// While the camera zooms, bubbles whose look has another size baked wait for their own size
// until the zoom has been still for six frames.
TEST_F(BubbleCanvasViewTest, AZoomBakesOnlyOnceItHasSettled)
{
    place({tag(u("water")), tag(u("food"))}, {QPointF(-60, 0), QPointF(60, 0)});
    QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 20 && (i == 0 || BubbleSpriteCache::bakesInFlight() > 0); ++i) {
        BubbleSpriteCache::finishBakes();
        view.render(&shown);
    }
    ASSERT_EQ(BubbleSpriteCache::bakesInFlight(), 0);
    const int baked = BubbleSpriteCache::count();

    engine.zoomBy(1.25, std::nullopt, view.size());  // 36 points become 45: another size
    for (int frame = 0; frame < 6; ++frame) {
        view.render(&shown);
        EXPECT_EQ(BubbleSpriteCache::bakesInFlight(), 0) << frame;
        BubbleSpriteCache::finishBakes();
    }
    view.render(&shown);
    EXPECT_EQ(BubbleSpriteCache::bakesInFlight(), 2);
    BubbleSpriteCache::finishBakes();
    view.render(&shown);
    EXPECT_EQ(BubbleSpriteCache::count(), baked + 2);
}

// The widget's frames painted in bands are the frames painted in one pass, through a run in
// which bubbles are drawn directly, then from sprites and, while a zoom runs, from stand-ins
// scaled and resampled; bubbles overlap, reach into the rounded corners and past the edges. With
// helper threads painting the bands at once as well.
TEST_F(BubbleCanvasViewTest, FramesInBandsAreTheFramesInOnePass)
{
    const QList<TagStat> tags = {tag(u("water")), tag(u("food")),   tag(u("travel")),
                                 tag(u("garden")), tag(u("museum")), tag(u("beach"))};
    const QList<QPointF> at = {QPointF(-190, -140), QPointF(0, 0),    QPointF(30, 10),  QPointF(185, 40),
                               QPointF(-80, 60),    QPointF(175, 135), QPointF(-60, -20)};
    for (const auto& [scale, helpers] : {std::pair(1.0, 0), std::pair(2.0, 0), std::pair(1.0, 2), std::pair(2.0, 3)}) {
        SCOPED_TRACE(testing::Message() << "at " << scale << ", " << helpers << " helpers");
        BubbleSpriteCache::setScaleFactor(scale);
        // A canvas of its own for each run, placed alike.
        auto run = [&](int bandRows) {
            BubbleCanvasView::setBandRows(bandRows);
            CanvasPaint::setBandHelpers(bandRows > 0 ? helpers : 0);
            BubbleSpriteCache::clear();
            BubblePhysicsEngine physics;
            physics.setMediaClock([this] { return now; });
            BubbleCanvasView canvas(physics);
            canvas.resize(view.size());
            placeIn(physics, canvas.size(), tags, at, true);
            std::vector<QImage> frames;
            for (int i = 0; i < 14; ++i) {
                // Frames 4 to 9 zoom in step by step, so stand-ins stand for the sizes passed.
                if (i >= 4 && i < 10) physics.zoomBy(1.09, QPointF(200, 150), canvas.size());
                QImage shown(canvas.size() * int(scale), QImage::Format_ARGB32_Premultiplied);
                shown.setDevicePixelRatio(scale);
                shown.fill(Qt::red);
                canvas.render(&shown, QPoint(), QRegion(), QWidget::DrawWindowBackground);
                frames.push_back(shown);
                BubbleSpriteCache::finishBakes();  // each frame finds what the one before it started
            }
            BubbleCanvasView::setBandRows(CanvasPaint::bandRows);
            return frames;
        };
        const std::vector<QImage> onePass = run(0);
        const std::vector<QImage> inBands = run(5);
        ASSERT_EQ(onePass.size(), inBands.size());
        for (std::size_t i = 0; i < onePass.size(); ++i) EXPECT_TRUE(onePass[i] == inBands[i]) << "frame " << i;
    }
    CanvasPaint::setBandHelpers(std::nullopt);
}

// Bands painted at once by helper threads touch only the region being painted: a part of the
// widget rendered with its sprites ready leaves every other pixel as it was, and inside it shows
// what a whole render shows.
TEST_F(BubbleCanvasViewTest, BandsPaintedAtOnceStayInsideThePaintedRegion)
{
    place({tag(u("water")), tag(u("food")), tag(u("travel"))}, {QPointF(-60, 0), QPointF(60, 10), QPointF(0, -80)});
    CanvasPaint::setBandHelpers(3);
    BubbleCanvasView::setBandRows(8);
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QImage whole = freshAt(scale);
        for (int i = 0; i < 10 && (i == 0 || BubbleSpriteCache::bakesInFlight() > 0); ++i) {
            BubbleSpriteCache::finishBakes();
            view.render(&whole, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }
        ASSERT_EQ(BubbleSpriteCache::bakesInFlight(), 0);
        const QRegion part = QRegion(110, 90, 120, 70) | QRegion(250, 40, 60, 200);
        QImage partly(whole.size(), QImage::Format_ARGB32_Premultiplied);
        partly.setDevicePixelRatio(scale);
        partly.fill(Qt::red);
        // The region's corner lands at the offset given.
        view.render(&partly, part.boundingRect().topLeft(), part, QWidget::DrawWindowBackground);
        int outsideTouched = 0;
        int insideDiffering = 0;
        for (int y = 0; y < partly.height(); ++y) {
            for (int x = 0; x < partly.width(); ++x) {
                const bool inside = part.contains(QPoint(int(x / scale), int(y / scale)));
                if (inside && partly.pixel(x, y) != whole.pixel(x, y)) insideDiffering += 1;
                if (!inside && partly.pixel(x, y) != qRgb(255, 0, 0)) outsideTouched += 1;
            }
        }
        EXPECT_EQ(outsideTouched, 0);
        EXPECT_EQ(insideDiffering, 0);
    }
    BubbleCanvasView::setBandRows(CanvasPaint::bandRows);
    CanvasPaint::setBandHelpers(std::nullopt);
}

TEST_F(BubbleCanvasViewTest, DisplayFramesRepaintOnlyWhenTheFrameWouldDiffer)
{
    place({tag(u("water")), tag(u("stone"))}, {QPointF(-60, 0), QPointF(60, 0)});
    // Frames drawn while sprites bake are not final: the next display frame draws again.
    const auto settle = [this] {
        for (int i = 0; i < 10 && view.needsFrame(); ++i) {
            BubbleSpriteCache::finishBakes();
            view.repaint();
        }
        return !view.needsFrame();
    };
    view.repaint();
    EXPECT_TRUE(view.needsFrame());  // no sprite was there yet
    ASSERT_TRUE(settle());

    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"the bubbles move",
         [this] {
             std::vector<BubbleNode> nodes = engine.nodes();
             nodes[0].x += 0.5;
             engine.applyIntegration(nodes);
         }},
        {"the camera pans", [this] { engine.panBy(QPointF(3, 0)); }},
        {"the camera zooms", [this] { engine.zoomBy(1.2, std::nullopt, view.size()); }},
        {"a bubble is hovered", [this] { engine.setHovered(engine.nodes()[1].id); }},
        {"the canvas resizes", [this] { view.resize(420, 300); }},
        {"a burst runs", [this] { view.setBursting(true); }},
        {"the burst ends", [this] { view.setBursting(false); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.apply();
        EXPECT_TRUE(view.needsFrame());
        view.grab();  // a picture of the widget is not the screen
        EXPECT_TRUE(view.needsFrame());
        view.repaint();
        if (view.isBursting()) EXPECT_TRUE(view.needsFrame());  // every frame of a burst differs
        else EXPECT_TRUE(settle());
    }
}
