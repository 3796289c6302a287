#include "canvas/DirectBubble.h"

#include "canvas/BubbleRenderer.h"

#include "ImageDifference.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// A bubble drawn one way or the other on the canvas's black, at a device scale.
template <typename Draw>
QImage onBlack(qreal scale, Draw draw)
{
    QImage image(QSize(160, 160) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    QPainter p(&image);
    draw(p);
    return image;
}

// How far the composed bubble is from the painter's, channel by channel: everywhere, and off
// the three outlines (the disc's edge and the rim's two), where no pixel is partly covered.
struct Difference {
    int largest = 0;
    int differing = 0;
    int differingInside = 0;
    int drawn = 0;
};

Difference compare(const QImage& a, const QImage& b, QPointF centre, double radius, double rimWidth)
{
    const double scale = a.devicePixelRatio();
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (la[x] == 0xff000000u && lb[x] == 0xff000000u) continue;
            ++d.drawn;
            if (la[x] == lb[x]) continue;
            ++d.differing;
            d.largest = std::max(d.largest, largestChannelDifference(la[x], lb[x]));
            const double from = std::hypot((x + 0.5) / scale - centre.x(), (y + 0.5) / scale - centre.y());
            const double nearest = std::min({std::abs(from - radius), std::abs(from - radius - rimWidth / 2),
                                             std::abs(from - radius + rimWidth / 2)});
            if (nearest * scale > 1) ++d.differingInside;
        }
    }
    return d;
}

}  // namespace

// Partly covered pixels may differ by up to three levels of 255 (Qt rounds coverage by its own
// integer arithmetic); elsewhere at most a stray pixel or two by a level: the eye cannot tell.
TEST(DirectBubbleTest, ComposedBubblesLookLikeThePaintersOwn)
{
    const struct {
        double radius;
        QPointF centre;
        double lift;
        int gem;
    } cases[] = {{4.2, {80.3, 80.7}, 1, 0},   {11, {80, 80}, 1, 3},        {18.6, {79.55, 80.125}, 1.16, 4},
                 {25.3, {80.71, 79.29}, 1, 9}, {36, {80.5, 80.5}, 1.16, 13}, {61.9, {80.04, 80.96}, 1, 6}};
    for (const qreal scale : {1.0, 2.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " radius " << c.radius);
            const WatchPalette::Gem& gem = WatchPalette::satellite(c.gem);
            const QImage painted =
                onBlack(scale, [&](QPainter& p) { DirectBubble::paint(p, gem, c.centre, c.radius, c.lift); });
            const QImage composed = onBlack(scale, [&](QPainter& p) {
                EXPECT_TRUE(DirectBubble::compose(p, gem, c.centre, c.radius, c.lift));
            });
            const Difference d = compare(painted, composed, c.centre, c.radius, BubbleRenderer::rimWidth(c.radius));
            EXPECT_GT(d.drawn, int(3 * c.radius * c.radius * scale * scale));
            EXPECT_LE(d.largest, 3) << d.differing << " of " << d.drawn;
            EXPECT_LE(d.differingInside, 2 + d.drawn / 1000) << d.differingInside << " of " << d.drawn;
        }
    }

    // A rotated painter is left to the painter's own fills.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.rotate(10);
    EXPECT_FALSE(DirectBubble::compose(p, WatchPalette::sapphire(), {50, 50}, 20, 1));
}
