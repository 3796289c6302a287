#include "canvas/BubbleSpriteCache.h"

#include <QGuiApplication>
#include <QPainter>

#include "ImageDifference.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace Cache = BubbleSpriteCache;

QString u(const char* s) { return QString::fromUtf8(s); }

const WatchPalette::Gem& sapphire() { return WatchPalette::sapphire(); }

// Asks for one sprite of the sapphire gem (index 0) at rest.
QImage ask(double radius, const QString& caption, double glow = 1.0, bool dream = false)
{
    return Cache::image(0, sapphire(), radius, 1.0, glow, caption, dream);
}

class BubbleSpriteCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Cache::setScaleFactor(1.0);
        Cache::clear();
    }
    void TearDown() override
    {
        Cache::clear();
        Cache::setScaleFactor(std::nullopt);
    }
    // Runs one frame's requests and lets their bakes finish.
    static void frame(const std::function<void()>& requests)
    {
        Cache::beginFrame();
        requests();
        Cache::finishBakes();
    }
};

}  // namespace

TEST_F(BubbleSpriteCacheTest, KeysRoundTheLookIntoBuckets)
{
    EXPECT_EQ(Cache::bucketRadius(5.9), 4);  // 1.475 steps round down
    EXPECT_EQ(Cache::bucketRadius(6), 8);    // 1.5 steps round up
    EXPECT_EQ(Cache::bucketRadius(1.5), 4);  // never below one step

    const struct {
        double radius;
        double fontSize;
        int fontSizeBucket;
        double side;
    } sizes[] = {{20, 7.5, 15, 68}, {32, 11.52, 23, 92}, {48, 16, 32, 124.8}, {60, 16, 32, 156}};
    for (const auto& s : sizes) {
        EXPECT_DOUBLE_EQ(Cache::fontSizeFor(s.radius), s.fontSize) << s.radius;
        EXPECT_EQ(Cache::keyFor(0, s.radius, 1, 1, u("x"), false).fontSizeBucket, s.fontSizeBucket) << s.radius;
        EXPECT_DOUBLE_EQ(Cache::sideFor(s.radius), s.side) << s.radius;
    }

    EXPECT_EQ(Cache::keyFor(0, 20, 1.16, 1, u("x"), false).liftBucket, 116);
    EXPECT_EQ(Cache::keyFor(0, 20, 1.0, 1, u("x"), false).liftBucket, 100);
    // The glow is part of the look: the focal bubble's 1.16 and the dream's 1.22.
    EXPECT_EQ(Cache::keyFor(0, 20, 1, 1.16, u("x"), false).glowBucket, 116);
    EXPECT_EQ(Cache::keyFor(0, 20, 1, 1.22, u("x"), false).glowBucket, 122);
    // The key holds the caption as fitted: two captions that fit alike share a sprite.
    EXPECT_EQ(Cache::keyFor(0, 8, 1, 1, u("Travel"), false), Cache::keyFor(0, 8, 1, 1, u("Trains"), false));
    EXPECT_EQ(Cache::keyFor(0, 8, 1, 1, u("Travel"), false).caption, u("Tr…"));
}

TEST_F(BubbleSpriteCacheTest, FitCaptionCountsWideCharactersWhole)
{
    const struct {
        const char* caption;
        double radius;
        double fontSize;
        const char* fitted;
    } cases[] = {
        {"Travel", 8, 7.5, "Tr…"},           // budget 12, letters 4.125 each
        {"東京大阪", 20, 7.5, "東京大阪"},   // 30 does not exceed the budget of 30
        {"東京大阪京", 20, 7.5, "東京大阪…"},
        {"한국어여행", 20, 7.5, "한국어여…"},  // Hangul syllables are wide
        {"ＡＢＣＤＥ", 20, 7.5, "ＡＢＣＤ…"},  // so are full-width forms
        {"Tr", 8, 7.5, "Tr"},
        {"e\u0301e\u0301e\u0301", 8, 7.5, "e\u0301e\u0301…"},  // a letter with its mark counts once
        {"e\u0301e\u0301", 8, 7.5, "e\u0301e\u0301"},            // so two fit, though four code units
        {"", 8, 7.5, ""},
        {"ab", 0, 7.5, "…"},  // a budget of 2 holds not even one letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cache::fitCaption(u(c.caption), c.radius, c.fontSize), u(c.fitted)) << c.caption;
}

TEST_F(BubbleSpriteCacheTest, AtMostFourBakesStartPerFrameAndNoneTwice)
{
    const QStringList captions{u("a"), u("b"), u("c"), u("d"), u("e")};
    Cache::beginFrame();
    EXPECT_TRUE(ask(20, u("a")).isNull());
    EXPECT_TRUE(ask(20, u("a")).isNull());  // already baking: costs no second bake
    for (const QString& c : captions.mid(1)) EXPECT_TRUE(ask(20, c).isNull()) << c.toStdString();
    EXPECT_EQ(Cache::bakesInFlight(), 4);
    Cache::finishBakes();
    EXPECT_EQ(Cache::count(), 4);

    // Until a frame takes them in, finished bakes stay out of sight; the fifth bakes now.
    Cache::beginFrame();
    for (const QString& c : captions.first(4)) EXPECT_FALSE(ask(20, c).isNull()) << c.toStdString();
    EXPECT_TRUE(ask(20, u("e")).isNull());
    EXPECT_EQ(Cache::bakesInFlight(), 1);
    frame([] {});
    EXPECT_FALSE(ask(20, u("e")).isNull());
    EXPECT_EQ(Cache::count(), 5);
}

TEST_F(BubbleSpriteCacheTest, SpritesAreBakedAtTheScreenDensityAndCentred)
{
    Cache::setScaleFactor(2.0);
    frame([] { ask(20, u("Travel")); });
    Cache::beginFrame();
    const QImage sprite = ask(20, u("Travel"));
    ASSERT_FALSE(sprite.isNull());
    EXPECT_EQ(sprite.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(sprite.devicePixelRatio(), 2.0);
    // A square of side 68 points at most: its clear margin is trimmed alike on every side, so
    // the disc stays at the centre.
    EXPECT_EQ(sprite.width(), sprite.height());
    EXPECT_LE(sprite.width(), 136);
    EXPECT_GT(sprite.width(), 2 * 2 * 20);
    EXPECT_EQ((136 - sprite.width()) % 2, 0);
    const int c = sprite.width() / 2;
    for (const QPoint d : {QPoint(36, 0), QPoint(-36, 0), QPoint(0, 36), QPoint(0, -36)})
        EXPECT_GE(sprite.pixelColor(QPoint(c, c) + d).alpha(), 200) << d.x() << "," << d.y();

    // The background bake draws exactly what a bake on this thread draws.
    const Cache::BakeRequest request{sapphire(), 20, 1.0, 1.0, Cache::fitCaption(u("Travel"), 20, 7.5), 7.5, false, 2.0,
                               QGuiApplication::font()};
    EXPECT_EQ(sprite, Cache::bake(request));
    // Clear corners beyond the glow, and a caption on the disc.
    EXPECT_EQ(sprite.pixelColor(2, 2).alpha(), 0);
    Cache::BakeRequest plain = request;
    plain.title.clear();
    EXPECT_NE(Cache::bake(plain), sprite);
}

TEST_F(BubbleSpriteCacheTest, DreamSheenStaysInsideTheDisc)
{
    Cache::BakeRequest request{sapphire(), 40, 1.0, 1.22, QString(), 14.4, false, 1.0, QGuiApplication::font()};
    const QImage plain = Cache::bake(request);
    request.dream = true;
    const QImage dream = Cache::bake(request);
    ASSERT_EQ(plain.size(), dream.size());
    const double c = plain.width() / 2.0;
    int insideChanged = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            if (d > 41) {
                ASSERT_EQ(plain.pixel(x, y), dream.pixel(x, y)) << x << "," << y;
            } else if (d < 38 && plain.pixel(x, y) != dream.pixel(x, y)) {
                ++insideChanged;
            }
        }
    }
    EXPECT_GT(insideChanged, 3000);
}

TEST_F(BubbleSpriteCacheTest, TheCacheEmptiesWhenAFullOneTakesASprite)
{
    // Small sprites told apart by their glow alone.
    const auto small = [](int i) { return ask(1.5, u("x"), i / 100.0); };
    for (int batch = 0; batch < Cache::capacity / Cache::bakesPerFrame; ++batch) {
        frame([&] {
            for (int i = 0; i < Cache::bakesPerFrame; ++i) small(batch * Cache::bakesPerFrame + i);
        });
    }
    Cache::beginFrame();
    EXPECT_EQ(Cache::count(), Cache::capacity);
    EXPECT_FALSE(small(0).isNull());
    frame([&] { small(Cache::capacity); });
    EXPECT_EQ(Cache::count(), 1);
    Cache::beginFrame();
    EXPECT_FALSE(small(Cache::capacity).isNull());
    EXPECT_TRUE(small(0).isNull());
}

TEST_F(BubbleSpriteCacheTest, ABubbleThatBecomesFocalGetsItsGlow)
{
    frame([] { ask(20, u("year")); });
    Cache::beginFrame();
    const QImage resting = ask(20, u("year"));
    ASSERT_FALSE(resting.isNull());
    EXPECT_TRUE(ask(20, u("year"), 1.16).isNull());
    frame([] {});
    const QImage focal = ask(20, u("year"), 1.16);
    ASSERT_FALSE(focal.isNull());
    // The halo just outside the disc is brighter.
    const int c = resting.width() / 2;
    EXPECT_GT(focal.pixelColor(c, c + 22).alpha(), resting.pixelColor(c, c + 22).alpha());
}

TEST_F(BubbleSpriteCacheTest, NearestOffersAnotherSizeOfTheSameLook)
{
    frame([] {
        ask(24, u("tree"));
        ask(40, u("tree"));
        ask(40, u("tree"), 1.0, true);
    });
    Cache::beginFrame();
    const struct {
        double radius;
        double standIn;
    } cases[] = {{4, 24}, {28, 24}, {32, 40}, {36, 40}, {90, 40}};
    for (const auto& c : cases) {
        const auto standIn = Cache::nearest(0, c.radius, 1.0, 1.0, u("tree"), false);
        ASSERT_TRUE(standIn) << c.radius;
        EXPECT_EQ(standIn->radius, c.standIn) << c.radius;
        EXPECT_LE(standIn->image.deviceIndependentSize().width(), Cache::sideFor(c.standIn));
        EXPECT_GT(standIn->image.deviceIndependentSize().width(), 2 * c.standIn);
    }
    // Another caption, lift, glow or gem is another look.
    EXPECT_FALSE(Cache::nearest(0, 28, 1.0, 1.0, u("trees"), false));
    EXPECT_FALSE(Cache::nearest(0, 28, 1.16, 1.0, u("tree"), false));
    EXPECT_FALSE(Cache::nearest(0, 28, 1.0, 1.16, u("tree"), false));
    EXPECT_FALSE(Cache::nearest(1, 28, 1.0, 1.0, u("tree"), false));
    EXPECT_EQ(Cache::nearest(0, 28, 1.0, 1.0, u("tree"), true)->radius, 40);
}

TEST_F(BubbleSpriteCacheTest, WhileZoomingOnlyALookWithNoOtherSizeBakes)
{
    frame([] { ask(24, u("tree")); });
    Cache::beginFrame(true);
    EXPECT_TRUE(ask(40, u("tree")).isNull());
    EXPECT_EQ(Cache::bakesInFlight(), 0);  // drawn from its other size meanwhile
    EXPECT_TRUE(ask(40, u("leaf")).isNull());
    EXPECT_EQ(Cache::bakesInFlight(), 1);  // nothing else to draw it from
    Cache::finishBakes();

    // The first frame after the zoom bakes the size it ended at.
    Cache::beginFrame(false);
    EXPECT_TRUE(ask(40, u("tree")).isNull());
    EXPECT_EQ(Cache::bakesInFlight(), 1);
}

TEST_F(BubbleSpriteCacheTest, StandInsAreResampledToTheBubblesSize)
{
    const struct {
        double baked;
        double radius;
        double scale;
    } cases[] = {{24, 28, 1}, {24, 28, 2}, {40, 36, 2}, {20, 60, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baked << " -> " << c.radius << " at " << c.scale);
        Cache::setScaleFactor(c.scale);
        Cache::clear();
        frame([&] { ask(c.baked, u("tree")); });

        // The first frame gets the baked size to scale itself; the next the resampled one.
        Cache::beginFrame(true);
        const auto first = Cache::standIn(0, c.radius, 1.0, 1.0, u("tree"), false);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->radius, c.baked);
        Cache::finishBakes();
        Cache::beginFrame(true);
        const auto resampled = Cache::standIn(0, c.radius, 1.0, 1.0, u("tree"), false);
        ASSERT_TRUE(resampled);
        EXPECT_EQ(resampled->radius, c.radius);
        const QImage& image = resampled->image;
        const double k = c.radius / c.baked;
        EXPECT_EQ(image.size(), QSize(int(std::lround(first->image.width() * k)), int(std::lround(first->image.height() * k))));
        EXPECT_EQ(image.devicePixelRatio(), c.scale);

        // It looks as the frame's own smooth scaling of the baked size would.
        QImage drawn(image.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(0, 0), QSizeF(drawn.size())), first->image, QRectF(first->image.rect()));
        }
        EXPECT_LE(largestChannelDifference(image, drawn), 3);

        // Its own sprite takes its place.
        frame([&] { ask(c.radius, u("tree")); });
        Cache::beginFrame();
        const QImage own = ask(c.radius, u("tree"));
        ASSERT_FALSE(own.isNull());
        EXPECT_EQ(Cache::standIn(0, c.radius, 1.0, 1.0, u("tree"), false)->image, own);
    }
}

// A zoom that goes on as it went: the size a bubble is expected at next is resampled ahead, so
// the next frame puts it down as it is; a stand-in no frame asked for since the one before last
// is dropped.
TEST_F(BubbleSpriteCacheTest, TheSizeAZoomReachesNextIsResampledAhead)
{
    Cache::setScaleFactor(2.0);
    Cache::clear();
    frame([] { ask(24, u("tree")); });

    Cache::beginFrame(true);
    EXPECT_FALSE(ask(24, u("tree")).isNull());
    Cache::expect(0, 28, 1.0, 1.0, u("tree"), false);
    Cache::expect(0, 24, 1.0, 1.0, u("tree"), false);  // its own sprite is there: nothing to do
    Cache::finishBakes();

    Cache::beginFrame(true);
    const auto ahead = Cache::standIn(0, 28, 1.0, 1.0, u("tree"), false);
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->radius, 28);
    EXPECT_EQ(ahead->image.devicePixelRatio(), 2.0);
    Cache::finishBakes();

    // A frame that does not show it keeps it; the one after drops it.
    Cache::beginFrame(true);
    Cache::finishBakes();
    Cache::beginFrame(true);
    EXPECT_EQ(Cache::standIn(0, 28, 1.0, 1.0, u("tree"), false)->radius, 24);
    Cache::finishBakes();
}

// A stand-in within 3 points or 4% of the bubble's radius is put down as it is, not scaled.
TEST_F(BubbleSpriteCacheTest, ACloseStandInIsPutDownAsItIs)
{
    const struct {
        double radius;
        double standIn;
        bool close;
    } cases[] = {{26.5, 24, true}, {27, 24, true},   {27.1, 24, false}, {21, 24, true},   {20.9, 24, false},
                 {100, 96, true},  {100.1, 96, false}, {104, 100, true},  {150, 144, true}, {150.1, 144, false}};
    for (const auto& c : cases) EXPECT_EQ(Cache::closeEnough(c.radius, c.standIn), c.close) << c.radius << " " << c.standIn;
}

// While its own size is resampled, a bubble is shown from the size next to it that an earlier
// frame had resampled, when that is close enough; its own size is still resampled from the baked
// one, not from the other resample.
TEST_F(BubbleSpriteCacheTest, TheSizeBesideServesWhileTheOwnIsResampled)
{
    Cache::setScaleFactor(2.0);
    Cache::clear();
    frame([] { ask(24, u("tree")); });
    const QImage baked = Cache::nearest(0, 24, 1.0, 1.0, u("tree"), false)->image;

    Cache::beginFrame(true);
    EXPECT_EQ(Cache::standIn(0, 28, 1.0, 1.0, u("tree"), false)->radius, 24);  // 4 points off: scaled meanwhile
    Cache::finishBakes();
    Cache::beginFrame(true);
    const QImage beside = Cache::standIn(0, 28, 1.0, 1.0, u("tree"), false)->image;
    Cache::finishBakes();

    // 30.5 is 32's: 28 serves, as it is, rather than 24 scaled.
    Cache::beginFrame(true);
    const auto meanwhile = Cache::standIn(0, 30.5, 1.0, 1.0, u("tree"), false);
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(meanwhile->radius, 28);
    EXPECT_EQ(meanwhile->image, beside);
    Cache::finishBakes();

    Cache::beginFrame(true);
    const auto own = Cache::standIn(0, 30.5, 1.0, 1.0, u("tree"), false);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->radius, 32);
    const double k = 32.0 / 24;
    EXPECT_EQ(own->image, Cache::resample(baked, QSize(int(std::lround(baked.width() * k)), int(std::lround(baked.height() * k)))));
    Cache::finishBakes();

    // Too far from every size resampled so far: the baked size, to be scaled.
    Cache::beginFrame(true);
    EXPECT_EQ(Cache::standIn(0, 38, 1.0, 1.0, u("tree"), false)->radius, 24);
    Cache::finishBakes();
}

// Stand-ins share one block of memory: each keeps its own pixels while others of many sizes
// come and go around it.
TEST_F(BubbleSpriteCacheTest, ResampledStandInsKeepTheirOwnPixels)
{
    Cache::setScaleFactor(2.0);
    Cache::clear();
    frame([] {
        ask(20, u("moss"));
        ask(48, u("fern"));
    });
    const QImage small = Cache::nearest(0, 20, 1.0, 1.0, u("moss"), false)->image;
    const QImage large = Cache::nearest(0, 48, 1.0, 1.0, u("fern"), false)->image;
    std::vector<std::pair<QImage, QImage>> held;  // a stand-in and a copy of its own
    for (int round = 0; round < 6; ++round) {
        for (const double k : {0.8, 1.1, 1.3, 2.0}) {
            for (const QImage& source : {small, large}) {
                const QImage image = Cache::resample(source, (QSizeF(source.size()) * (k + 0.05 * round)).toSize());
                ASSERT_FALSE(image.isNull());
                held.emplace_back(image, image.copy());
            }
        }
        // Every other one goes, so freed blocks of all sizes lie between those still held.
        for (std::size_t i = held.size(); i-- > 0;) {
            if (i % 2 == std::size_t(round % 2)) held.erase(held.begin() + std::ptrdiff_t(i));
        }
    }
    ASSERT_FALSE(held.empty());
    for (const auto& [image, copy] : held) EXPECT_TRUE(image == copy);
}
