/*
 * Draws single gem bubbles into transparent images and judges them by the pixels that come out,
 * then does the same for the blur. The bubble tests go through one helper that fixes the disc's
 * centre and radius, so the probe points are plain distances from (100, 100). Whole images are
 * compared where two settings must give an identical picture, and single pixels or sums where only
 * a tendency matters. The blur tests start from a small white shape whose alpha total, spread and
 * symmetry are known beforehand.
 */
#include "canvas/BubbleRenderer.h"
#include "canvas/ImageBlur.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Around the default centre (100, 100) the disc spans 60 to 140, which leaves 60 points on each
// side of the 200-point image for the glow.
constexpr double R = 40;

QImage render(const WatchPalette::Gem& gem, double lift, double glowBoost, qreal dpr = 1, QPointF at = {100, 100})
{
    // Only the pixel count grows with the density: at dpr 2 the image has 400 × 400 pixels, while
    // the painter still works in 0 to 200, so the same centre and radius serve both.
    QImage image(QSize(200, 200) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised memory, and the tests that expect an alpha of 0 need a
    // cleared one.
    image.fill(Qt::transparent);
    QPainter p(&image);
    BubbleRenderer::drawTag(gem, at, R, lift, glowBoost, p);
    p.end();
    return image;
}

// Coordinates here are device pixels, whatever the image's density, so callers must scale them.
// The colour comes back unpremultiplied.
QColor pixel(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

// pixel() returns the stored premultiplied values, so a faint pixel adds little to the sum and a
// wider or stronger halo raises it.
qint64 brightness(const QImage& image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            sum += qRed(c) + qGreen(c) + qBlue(c) + qAlpha(c);
        }
    }
    return sum;
}

}  // namespace

TEST(BubbleRenderer, CentreIsAnOpaqueBodyOfTheGemsHue)
{
    const QImage sapphire = render(WatchPalette::sapphire(), 1, 1);
    const QColor c = pixel(sapphire, 100, 100);
    EXPECT_GE(c.alpha(), 240);
    EXPECT_GT(c.blue(), c.red() + 40);
    EXPECT_NEAR(c.hsvHue(), 218, 15);

    const QColor ruby = pixel(render(WatchPalette::ruby(), 1, 1), 100, 100);
    EXPECT_GE(ruby.alpha(), 240);
    EXPECT_GT(ruby.red(), ruby.blue() + 40);

    // Light from the upper left: the upper-left body is paler than the lower-right rim.
    const QColor upper = pixel(sapphire, 100 - 0.3 * R, 100 - 0.3 * R);
    // 0.6 R is 24 points along each axis, about 34 from the centre, so this probe still lies
    // inside the disc of radius 40.
    const QColor lower = pixel(sapphire, 100 + 0.6 * R, 100 + 0.6 * R);
    EXPECT_GT(upper.lightness(), lower.lightness());
    // Outside the disc and its glow nothing is drawn.
    EXPECT_EQ(pixel(sapphire, 2, 2).alpha(), 0);
}

TEST(BubbleRenderer, GlowRingFollowsGlowBoostAndIsCapped)
{
    // Below the disc, where neither the specular arc nor the clipped layers reach.
    const double gx = 100;
    const double gy = 100 + R + 3;
    const QImage plain = render(WatchPalette::cyan(), 1, 0);
    const QImage glowing = render(WatchPalette::cyan(), 1, 1);
    EXPECT_EQ(pixel(plain, gx, gy).alpha(), 0);
    EXPECT_GT(pixel(glowing, gx, gy).alpha(), 8);
    EXPECT_GT(pixel(render(WatchPalette::cyan(), 1, 2), gx, gy).alpha(), pixel(glowing, gx, gy).alpha());

    // Both halos stop at opacity 0.36: from a boost of 3 on, the picture no longer changes.
    EXPECT_EQ(render(WatchPalette::cyan(), 1, 3), render(WatchPalette::cyan(), 1, 10));
    // The equality above would also hold if the cap were reached too early; this shows that a
    // boost of 2 is still below it.
    EXPECT_NE(render(WatchPalette::cyan(), 1, 2), render(WatchPalette::cyan(), 1, 3));
}

TEST(BubbleRenderer, LiftBrightensAndIsCapped)
{
    const QImage resting = render(WatchPalette::amethyst(), 1, 1);
    const QImage lifted = render(WatchPalette::amethyst(), 1.16, 1);
    EXPECT_GT(brightness(lifted), brightness(resting));
    // The halo grows with the emphasis too.
    EXPECT_GT(pixel(lifted, 100, 100 + R + 3).alpha(), pixel(resting, 100, 100 + R + 3).alpha());

    // A lift beyond 1.16 gives the same picture as 1.16, and one below 1 the same as 1. The 1.08
    // case shows that values between the two bounds have a look of their own.
    EXPECT_EQ(render(WatchPalette::amethyst(), 1.3, 1), lifted);
    EXPECT_EQ(render(WatchPalette::amethyst(), 7, 1), lifted);
    for (double lift : {0.0, -2.0, 0.5}) EXPECT_EQ(render(WatchPalette::amethyst(), lift, 1), resting) << lift;
    EXPECT_NE(render(WatchPalette::amethyst(), 1.08, 1), resting);

    // Exact comparison works because a clamped value is the bound itself and a value within range
    // is passed through unchanged.
    EXPECT_EQ(BubbleRenderer::emphasis(1.3), 1.16);
    EXPECT_EQ(BubbleRenderer::emphasis(1.05), 1.05);
    EXPECT_EQ(BubbleRenderer::emphasis(-1), 1.0);
}

TEST(BubbleRenderer, HonoursThePaintersTransformAndLeavesItsStateAlone)
{
    const QImage direct = render(WatchPalette::teal(), 1, 1);

    QImage shifted(200, 200, QImage::Format_ARGB32_Premultiplied);
    shifted.fill(Qt::transparent);
    QPainter p(&shifted);
    p.translate(60, 30);
    // In translated coordinates this rectangle covers the whole image, so it cuts nothing off. It
    // is set so that the hasClipping() check can tell whether drawTag left the caller's clip in
    // place.
    p.setClipRect(QRectF(-60, -30, 200, 200));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // (40, 70) moved by (60, 30) lands on (100, 100), the centre of the direct picture. The offset
    // is in whole pixels, so edge smoothing falls alike and the images can match exactly.
    BubbleRenderer::drawTag(WatchPalette::teal(), QPointF(40, 70), R, 1, 1, p);
    EXPECT_EQ(p.transform(), QTransform::fromTranslate(60, 30));
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_TRUE(p.hasClipping());
    p.end();
    EXPECT_EQ(shifted, direct);
}

TEST(BubbleRenderer, HighDensityTargetsLookTheSame)
{
    const QImage one = render(WatchPalette::garnet(), 1, 1, 1);
    const QImage two = render(WatchPalette::garnet(), 1, 1, 2);
    // Must hold before the loop, which reads the second image at doubled coordinates, up to (200,
    // 286).
    ASSERT_EQ(two.size(), QSize(400, 400));
    // The centre, two points about 36 and 39 from it near the rim, and one in the glow 3 points
    // outside the disc.
    for (const QPointF probe : {QPointF(100, 100), QPointF(80, 70), QPointF(130, 125), QPointF(100, 143)}) {
        const QColor a = pixel(one, probe.x(), probe.y());
        const QColor b = pixel(two, probe.x() * 2, probe.y() * 2);
        SCOPED_TRACE(testing::Message() << probe.x() << "," << probe.y());
        EXPECT_NEAR(a.alpha(), b.alpha(), 14);
        if (a.alpha() < 200) continue;  // faint glow: its unpremultiplied colour says little
        EXPECT_NEAR(a.red(), b.red(), 14);
        EXPECT_NEAR(a.green(), b.green(), 14);
        EXPECT_NEAR(a.blue(), b.blue(), 14);
    }
}

TEST(BubbleRenderer, SmallRadiiStillDraw)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // With a radius of 3 the body is only a few pixels wide, so the alpha limit is looser than the
    // 240 asked of a large disc.
    BubbleRenderer::drawTag(WatchPalette::lime(), QPointF(20, 20), 3, 1, 1, p);
    BubbleRenderer::drawTag(WatchPalette::lime(), QPointF(5, 5), 0, 1, 1, p);  // nothing to see, nothing to break
    p.end();
    EXPECT_GT(image.pixelColor(20, 20).alpha(), 100);
}

TEST(ImageBlur, SpreadsAndKeepsTheTotal)
{
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // One opaque pixel in the middle makes the result the blur's own footprint, with 20 pixels of
    // room on each side, ten times the sigma.
    image.setPixelColor(20, 20, QColor(255, 255, 255, 255));
    ImageBlur::gaussian(image, 2.0);
    const QColor centre = image.pixelColor(20, 20);
    EXPECT_LT(centre.alpha(), 255);
    EXPECT_GT(image.pixelColor(22, 20).alpha(), 0);
    EXPECT_EQ(image.pixelColor(18, 20).alpha(), image.pixelColor(22, 20).alpha());  // symmetric
    EXPECT_EQ(image.pixelColor(20, 18).alpha(), image.pixelColor(20, 22).alpha());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    int total = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            total += qAlpha(image.pixel(x, y));
            const QRgb c = image.pixel(x, y);
            ASSERT_LE(qRed(c), qAlpha(c));  // still premultiplied
        }
    // The alpha sum starts at 255. Each blurred pixel is rounded to a whole number, and those
    // errors add up over the footprint, hence the wide tolerance.
    EXPECT_NEAR(total, 255, 40);

    QImage untouched = image;
    ImageBlur::gaussian(untouched, 0);
    EXPECT_EQ(untouched, image);
}

TEST(ImageBlur, SpreadMatchesSigmaOnBothPaths)
{
    for (const double sigma : {1.2, 3.2, 6.4}) {  // the sampled kernel, then the box passes
        QImage image(81, 81, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Five pixels each way around the centre, 40. A single pixel spread with sigma 6.4 would
        // peak at an alpha of about 1 and be lost to rounding; 25 of them peak near 25.
        for (int y = 38; y <= 42; ++y)
            for (int x = 38; x <= 42; ++x) image.setPixelColor(x, y, QColor(255, 255, 255, 255));
        ImageBlur::gaussian(image, sigma);
        double total = 0;
        double spread = 0;
        for (int y = 0; y < 81; ++y) {
            for (int x = 0; x < 81; ++x) {
                const double a = qAlpha(image.pixel(x, y));
                total += a;
                // Squared distance from column 40 weighted by alpha; divided by the total it is
                // the horizontal variance. For sigma 3.2 that should be 2 + 10.24 = 12.24, give or
                // take 12%.
                spread += a * (x - 40) * (x - 40);
            }
        }
        SCOPED_TRACE(sigma);
        EXPECT_NEAR(total, 25 * 255, 25 * 255 * 0.03);
        // A 5-pixel block has variance 2 along each axis; the blur adds sigma².
        EXPECT_NEAR(spread / total, 2 + sigma * sigma, 0.12 * (2 + sigma * sigma));
        // Columns 30 and 50 mirror each other about 40, as do the rows below, so a blur that
        // shifted the picture by even one pixel would show here.
        EXPECT_EQ(image.pixelColor(30, 40).alpha(), image.pixelColor(50, 40).alpha());
        EXPECT_EQ(image.pixelColor(40, 30).alpha(), image.pixelColor(40, 50).alpha());
    }
}
