#include "canvas/DreamBurst.h"

#include "canvas/BubblePhysicsEngine.h"
#include "canvas/BubbleSpriteCache.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString title = QStringLiteral("The night garden");
const QSizeF frameSize(600, 600);
const QPointF centre(300, 300);

// An engine whose dream bubble sits at the view's centre with radius R, at burst progress p.
class Burst {
public:
    Burst(double R, double p)
    {
        engine.setMediaClock([this] { return now; });
        engine.sync({}, {}, title);
        engine.zoomBy(R / 54, std::nullopt, frameSize);  // the dream bubble rests at 54 points
        engine.setBursting(true);
        now += p * BubblePhysicsEngine::burstDuration;
        engine.prepareTick();
    }

    QImage draw(const std::optional<QString>& burstTitle = title)
    {
        QImage image(frameSize.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        DreamBurst::draw(p, frameSize, engine, burstTitle);
        p.end();
        return image;
    }

    double now = 10;
    BubblePhysicsEngine engine;
};

QColor at(const QImage& image, QPointF point)
{
    return image.pixelColor(int(std::floor(point.x())), int(std::floor(point.y())));
}
// The reddest pixel around a point, for probes on lines a pixel wide.
int peakRed(const QImage& image, QPointF point)
{
    int red = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) red = std::max(red, at(image, point + QPointF(dx, dy)).red());
    }
    return red;
}
int brightest(const QColor& c) { return std::max({c.red(), c.green(), c.blue()}); }
bool dark(const QColor& c) { return brightest(c) < 12; }

const QPointF u = DreamBurst::pinDirection();
const QPointF n = DreamBurst::pinNormal();

class DreamBurstTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BubbleSpriteCache::setScaleFactor(1.0);
        BubbleSpriteCache::clear();
    }
    void TearDown() override
    {
        BubbleSpriteCache::clear();
        BubbleSpriteCache::setScaleFactor(std::nullopt);
    }
};

}  // namespace

TEST_F(DreamBurstTest, PinDirectionPointsUpAndRight)
{
    EXPECT_NEAR(u.x(), 0.6374239897486896, 1e-15);
    EXPECT_NEAR(u.y(), -0.7705132427757893, 1e-15);
    EXPECT_NEAR(n.x(), 0.7705132427757893, 1e-15);
    EXPECT_NEAR(n.y(), 0.6374239897486896, 1e-15);
}

TEST_F(DreamBurstTest, AtTheStartThePinWaitsFarUpAndRight)
{
    const double R = 40;
    Burst burst(R, 0);
    ASSERT_EQ(burst.engine.burstProgress(), 0);
    const QImage image = burst.draw();
    const QPointF tip = centre + 4.52 * R * u;
    EXPECT_GT(brightest(at(image, tip + 8 * u)), 150);   // the shaft trails behind the tip
    EXPECT_GT(brightest(at(image, tip + 100 * u)), 150);  // the head, 96 points back at scale R / 36
    EXPECT_TRUE(dark(at(image, tip - 8 * u)));
    EXPECT_TRUE(dark(at(image, tip + 8 * u + 8 * n)));
    EXPECT_TRUE(dark(at(image, centre)));  // no flash, no cracks yet
}

TEST_F(DreamBurstTest, ASmallBubbleGetsThePinAtItsSmallestScale)
{
    const double R = 18;  // R / 36 = 0.5, below the floor of 0.6
    const QImage image = Burst(R, 0).draw();
    const QPointF tip = centre + 4.52 * R * u;
    EXPECT_GT(brightest(at(image, tip + 55 * u)), 120);  // 57.6 points long
    EXPECT_TRUE(dark(at(image, tip + 61 * u)));
}

TEST_F(DreamBurstTest, ImpactFlashesAndCracks)
{
    const double R = 40;
    const QImage image = Burst(R, 0.34).draw();
    // The flash is white at the centre.
    EXPECT_GT(at(image, centre).red(), 220);
    // A crack towards c + 0.72 R n, against a point as far from the centre on no crack.
    const QPointF S = centre + 0.92 * R * u;
    const QColor open = at(image, centre - 0.68 * R * u);
    EXPECT_GT(peakRed(image, S + 0.3 * (centre + 0.72 * R * n - S)), 110);  // 1.15 wide: two pixels share it
    EXPECT_LT(peakRed(image, centre - 0.68 * R * u), 60);
    EXPECT_GT(open.green(), open.red());  // the flash's iridescent rim
    // The pin, opaque, now reaches past the centre.
    EXPECT_GT(brightest(at(image, centre + 1.25 * R * u)), 150);
}

TEST_F(DreamBurstTest, JustAfterImpactThereIsNoRemnantYet)
{
    BubbleSpriteCache::beginFrame();
    const QImage image = Burst(40, 0.35).draw();
    EXPECT_EQ(BubbleSpriteCache::bakesInFlight(), 0);
    EXPECT_EQ(BubbleSpriteCache::count(), 0);
    EXPECT_GT(at(image, centre).red(), 200);  // the flash still shines
    EXPECT_TRUE(dark(at(image, centre + 1.6 * 40 * QPointF(std::cos(0.2), std::sin(0.2)))));  // no rings yet
}

TEST_F(DreamBurstTest, LaterRingsShardsAndTheFadingRemnant)
{
    const double R = 40;
    Burst burst(R, 0.6);
    BubbleSpriteCache::beginFrame();
    const QImage first = burst.draw();
    EXPECT_EQ(BubbleSpriteCache::bakesInFlight(), 1);  // the remnant's sprite
    EXPECT_TRUE(dark(at(first, centre)));              // left out while it bakes
    BubbleSpriteCache::finishBakes();
    BubbleSpriteCache::beginFrame();
    const QImage image = burst.draw();
    EXPECT_FALSE(dark(at(image, centre)));

    const double q = (0.6 - 0.36) / 0.64;
    const double E = 1 - std::pow(1 - q, 2.4);
    // Ring 0 between shards 0 and 1, in the first iridescent colour; darker just inside it.
    const double ringRadius = (2.05 * std::clamp(1.45 * q, 0.0, 1.0) + 0.48) * R;
    const QPointF between(std::cos(0.07 + M_PI / 24), std::sin(0.07 + M_PI / 24));
    const QColor ring = at(image, centre + ringRadius * between);
    EXPECT_GT(ring.green(), 20);
    EXPECT_GT(ring.green(), ring.red());
    EXPECT_LT(brightest(at(image, centre + (ringRadius - 6) * between)), brightest(ring));
    // Shard 0 flies furthest, in the first iridescent colour.
    const QPointF dir(std::cos(0.07), std::sin(0.07));
    const QPointF base = centre + (3.1 * E + 0.18) * R * dir;
    const QColor shard = at(image, base + 0.1 * R * dir);
    EXPECT_GT(shard.green(), 100);
    EXPECT_GT(shard.green(), shard.red());
}

TEST_F(DreamBurstTest, ATitleNamingNoDreamBubbleDrawsNothing)
{
    Burst burst(40, 0.34);
    QImage untouched(frameSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    untouched.fill(Qt::black);
    EXPECT_EQ(burst.draw(QStringLiteral("Another dream")), untouched);
    EXPECT_EQ(burst.draw(std::nullopt), untouched);
    EXPECT_NE(burst.draw(), untouched);
}
