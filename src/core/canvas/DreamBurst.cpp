/*
 * Draws the bursting of one dream bubble from the engine's burst progress: a pin flies in, cracks
 * and a flash appear around 0.34, then from 0.36 the swelling remnant fades under rings, shards,
 * arcs and falling drops. Positions, widths and opacities are worked out afresh for each frame
 * from the progress, the node's place in the view and its radius on screen. Later shapes cover
 * earlier ones, so the order of the blocks matters.
 */
#include "canvas/DreamBurst.h"

#include "canvas/BubblePhysicsEngine.h"
#include "canvas/BubbleSpriteCache.h"
#include "canvas/CanvasPaint.h"
#include "canvas/WatchPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DreamBurst {

namespace {

using CanvasPaint::strokePen;
using CanvasPaint::white;

constexpr double pi = std::numbers::pi;
constexpr double degrees = 180 / pi;

QColor opaque(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

QColor iridescent(qsizetype index, double opacity)
{
    const QList<WatchPalette::Ink>& inks = WatchPalette::iridescent();
    return inks[index % inks.size()].color(std::clamp(opacity, 0.0, 1.0));
}

// The pin in its own coordinates: the tip at the origin, the pin along −x. `o` is the layer's
// opacity, which the spark carries once more.
void drawPin(QPainter& p, double o)
{
    QLinearGradient steel(QPointF(0, 0), QPointF(-92, 0));
    steel.setColorAt(0, Qt::white);
    steel.setColorAt(0.5, opaque(0.9, 0.93, 0.97));
    steel.setColorAt(1, opaque(0.58, 0.64, 0.74));
    const QPolygonF shaft{QPointF(0, 0), QPointF(-18.4, 2.7), QPointF(-92, 1.2), QPointF(-92, -1.2), QPointF(-18.4, -2.7)};
    QPainterPath shaftPath;
    shaftPath.addPolygon(shaft);
    shaftPath.closeSubpath();
    p.fillPath(shaftPath, steel);

    p.setPen(strokePen(white(0.9), 0.7));
    p.drawLine(QPointF(-3, -0.4), QPointF(-84, -0.55));

    QRadialGradient gold(QPointF(-91, -2), 7);
    gold.setColorAt(0, Qt::white);
    gold.setColorAt(1, opaque(0.86, 0.7, 0.22));
    QPainterPath head;
    head.addEllipse(QRectF(-96, -5.8, 10, 11.6));
    p.fillPath(head, gold);
    p.strokePath(head, strokePen(white(0.55), 0.6));

    QPainterPath spark;
    spark.addEllipse(QRectF(-3.2, -3.2, 6.4, 6.4));
    // The layer fades the whole pin by `o` as well, so the spark falls off with its square: at `o`
    // 0.5 its alpha is 0.55 × 0.5 × 0.5, about 0.14.
    p.fillPath(spark, white(0.55 * o));
}

void drawRemnant(QPainter& p, const BubbleNode& node, QPointF c, double R, double q, double fade)
{
    const int gem = 5;
    QImage sprite = BubbleSpriteCache::image(gem, WatchPalette::satellite(int(gem % WatchPalette::satellites().size())),
                                             R, 1.0, 1.22, node.caption, true);
    double grow = 1 + 0.32 * q;
    if (sprite.isNull()) {
        // While its bake runs, another size of the same sprite stands in.
        const auto standIn = BubbleSpriteCache::nearest(gem, R, 1.0, 1.22, node.caption, true);
        if (!standIn) return;
        sprite = standIn->image;
        // The ratio brings the borrowed sprite to the wanted size: one of radius 32 used for a
        // bucket of 40 is enlarged 1.25 times, on top of the swelling.
        grow *= BubbleSpriteCache::bucketRadius(R) / standIn->radius;
    }
    const QSizeF size = sprite.deviceIndependentSize() * grow;
    p.save();
    p.setOpacity(fade);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(c - QPointF(size.width() / 2, size.height() / 2), size), sprite);
    p.restore();
}

}  // namespace

QPointF pinDirection() { return QPointF(std::cos(pinAngle), std::sin(pinAngle)); }

QPointF pinNormal() { return QPointF(-std::sin(pinAngle), std::cos(pinAngle)); }

void draw(QPainter& p, QSizeF size, const BubblePhysicsEngine& engine, const std::optional<QString>& burstTitle)
{
    if (!burstTitle) return;
    const std::vector<BubbleNode>& nodes = engine.nodes();
    const auto it = std::find_if(nodes.begin(), nodes.end(),
                                 [&](const BubbleNode& n) { return n.isDream && n.caption == *burstTitle; });
    if (it == nodes.end()) return;
    const BubbleNode& node = *it;

    const double t = engine.burstProgress();
    const QPointF c = engine.toView(QPointF(node.x, node.y), size);
    const double R = std::max(node.restR * node.scale * engine.camScale(), 1.5);
    const QPointF u = pinDirection();
    const QPointF n = pinNormal();

    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    if (t < 0.55) {
        // `rem` runs from 1 to 0 as t goes to 0.34, and its cube slows the pin as it arrives: the
        // tip is 4.52 R out at t 0, about 0.5 R at 0.17, and 0.08 R past the centre from 0.34 on.
        const double rem = t / 0.34 < 1 ? 1 - std::max(t / 0.34, 0.0) : 0;
        const double offset = 4.6 * R * rem * rem * rem - 0.08 * R;
        const QPointF tip = c + offset * u;
        const double o = t < 0.34 ? 1 : std::max(0.0, 1 - (t - 0.34) / 0.18);
        const double scale = std::max(R / 36, 0.6);
        p.save();
        p.translate(tip);
        // The pin is modelled along −x, so half a turn more than its angle lays the shaft out
        // along `u` with the tip towards the bubble.
        p.rotate((pinAngle + pi) * degrees);
        p.scale(scale, scale);
        CanvasPaint::layer(p, QRectF(-96.5, -6.5, 100, 13), 0, nullptr, QPainter::CompositionMode_SourceOver,
                           [o](QPainter& layer) { drawPin(layer, o); }, o);
        p.restore();
    }

    if (t >= 0.34 - 0.04 && t < 0.52) {
        const QPointF S = c + 0.92 * R * u;
        QPainterPath cracks;
        for (const QPointF end : {c + R * (0.12 * u - 0.48 * n), c + R * (-0.18 * u + 0.58 * n), c + 0.72 * R * n}) {
            cracks.moveTo(S);
            cracks.lineTo(end);
        }
        // Before 0.34 `k` exceeds 1 (about 1.29 at 0.30) and relies on `white` to clamp the
        // opacity; it reaches 0 at 0.48.
        const double k = std::max(0.0, 1 - (t - 0.34) / 0.14);
        p.strokePath(cracks, strokePen(white(0.9 * k), 1.15, Qt::RoundCap));
    }

    // Peaks at 1 when t is 0.34 and falls to 0 at 0.09 either side. Further away it is negative,
    // which the test below keeps out of the radius and the opacities.
    const double f = 1 - std::abs(t - 0.34) / 0.09;
    if (f > 0.02) {
        const double rho = (0.55 * f + 0.42) * R;
        QRadialGradient flash(c, rho);
        flash.setColorAt(0, white(0.95 * f));
        flash.setColorAt(0.5, iridescent(0, 0.42 * f));
        flash.setColorAt(1, Qt::transparent);
        QPainterPath disc;
        disc.addEllipse(c, rho, rho);
        p.fillPath(disc, flash);
    }

    if (t < 0.36) {
        p.restore();
        return;
    }
    const double q = (t - 0.36) / 0.64;
    const double fade = std::max(0.0, 1 - q);
    // Fast at first, then easing out: q 0.5 already gives about 0.81. q must not pass 1, as a
    // negative base with a fractional power gives NaN.
    const double E = 1 - std::pow(1 - q, 2.4);

    if (fade > 0.03) drawRemnant(p, node, c, R, q, fade);

    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // Each ring starts about 0.1 of q after the one before and grows from 0.48 R. Ring 0
        // reaches its full 2.53 R at q 0.69, just as `1 - w` makes it transparent.
        const double w = std::clamp(1.45 * q - 0.14 * i, 0.0, 1.0);
        const double radius = ((0.22 * i + 2.05) * w + 0.48) * R;
        p.setPen(strokePen(iridescent(i == 1 ? 4 : 0, (1 - w) * 0.55 * fade), std::max((2.8 - 0.6 * i) * (1 - w), 0.35)));
        p.drawEllipse(c, radius, radius);
    }

    for (int i = 0; i < 24; ++i) {
        const double a = 2 * pi * i / 24 + 0.07;
        // Three reaches of eight shards each: multiples of 3 go furthest, then the other even
        // ones, then the other odd ones; i 0, 1 and 2 give 3.1, 1.85 and 2.35.
        const double g = i % 3 == 0 ? 3.1 : (i % 2 == 0 ? 2.35 : 1.85);
        const QPointF dir(std::cos(a), std::sin(a));
        const QPointF side(std::cos(a + pi / 2), std::sin(a + pi / 2));
        const QPointF P = c + (g * E + 0.18) * R * dir;
        const double L = (0.07 * (i % 5) + 0.32) * R * (1.12 - 0.42 * E);
        const double W = std::max(6.2 * (1 - 0.65 * E), 0.8);
        QPainterPath shard;
        shard.moveTo(P + L * dir);
        shard.lineTo(P + W * side);
        shard.lineTo(P - W * side);
        shard.closeSubpath();
        p.fillPath(shard, iridescent(i, 0.94 * fade));
        p.strokePath(shard, strokePen(white(0.55 * fade), 0.4));
    }

    for (int i = 0; i < 8; ++i) {
        const double from = 2 * pi * i / 8 + 0.19;
        const QPainterPath arc = CanvasPaint::arc(c, (1.55 * E + 1.02) * R, from * degrees, (from + 0.22) * degrees);
        p.strokePath(arc, strokePen(iridescent(i, 0.7 * fade), std::max(3.2 * (1 - E), 0.6), Qt::RoundCap));
    }

    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        // Drop i sets off 0.025 × i after the first, so the last starts at q 0.275 and is only
        // about 0.93 through its flight when q reaches 1.
        const double flight = std::clamp((q - 0.025 * i) / 0.78, 0.0, 1.0);
        const double a = 2 * pi * i / 12 + 0.31;
        const double distance = (1.85 * flight + 0.12) * R;
        const double half = 2.3 * (1 - 0.72 * flight);
        const QRectF drop(c.x() + distance * std::cos(a) - half, c.y() + distance * std::sin(a) + 0.28 * flight * flight * R - half,
                          2 * half, 2 * half * (1 + 0.35 * flight));
        p.setBrush(white(0.82 * (1 - flight)));
        p.drawEllipse(drop);
    }

    p.restore();
}

}  // namespace DreamBurst
