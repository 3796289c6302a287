/*
 * Builds a shaded gem from one disc path by painting translucent layers over each other, back to
 * front. The halos go first so that the nearly opaque body covers their inner half; shade,
 * reflected light, rims and highlights then go on top. Sizes and offsets are fractions of the
 * radius, with minimum widths for small discs, and one emphasis value derived from the lift
 * brightens the light parts. The gradient and width helpers hold no state, so they can be used
 * apart from the full drawing.
 */
#include "canvas/BubbleRenderer.h"

#include "canvas/CanvasPaint.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace BubbleRenderer {

using CanvasPaint::arc;
using CanvasPaint::layer;
using CanvasPaint::mixed;
using CanvasPaint::strokePen;
using CanvasPaint::white;
using WatchPalette::Ink;

double emphasis(double lift) { return lift <= 1 ? 1.0 : std::min(lift, 1.16); }

QRadialGradient bodyGradient(const WatchPalette::Gem& gem, QPointF c, double R, double e)
{
    // The centre sits up and to the left, about 0.39 R from the middle, so the far edge lies near
    // 1.39 R, beyond the gradient's 1.28 R. The last stop's colour fills that remainder.
    QRadialGradient body(QPointF(c.x() - 0.18 * R, c.y() - 0.34 * R), 1.28 * R);
    // Emphasis raises only this stop. The cap is needed because 0.95 * 1.16 is 1.10, above full
    // opacity.
    body.setColorAt(0, gem.light.color(std::min(0.95 * e, 1.0)));
    body.setColorAt(0.22, mixed(gem.light, gem.ink, 0.55, 0.94));
    body.setColorAt(0.45, gem.ink.color(0.95));
    body.setColorAt(0.72, mixed(gem.ink, gem.deep, 0.5, 0.96));
    body.setColorAt(1, gem.deep.color(0.98));
    return body;
}

QLinearGradient rimGradient(const WatchPalette::Gem& gem, QPointF c, double R, double e)
{
    QLinearGradient rim(QPointF(c.x() - 0.2 * R, c.y() - R), QPointF(c.x() + 0.1 * R, c.y() + R));
    rim.setColorAt(0, gem.light.color(std::min(0.7 * e, 1.0)));
    // The low alpha in the middle leaves the rim brightest at the top and bottom.
    rim.setColorAt(0.45, gem.ink.color(0.3));
    rim.setColorAt(1, gem.light.color(std::min(0.9 * e, 1.0)));
    return rim;
}

// The minimum takes over below a radius of 30.
double rimWidth(double R) { return std::max(0.06 * R, 1.8); }

void drawTag(const WatchPalette::Gem& gem, QPointF at, double radius, double lift, double glowBoost, QPainter& painter)
{
    const double x = at.x();
    const double y = at.y();
    const double R = radius;
    const double e = emphasis(lift);
    // Feeds the two halos only; the other layers use e, so the glow boost leaves the gem itself
    // unchanged.
    const double d = glowBoost * e;
    const Ink& L = gem.light;
    const Ink& K = gem.ink;
    const Ink& D = gem.deep;

    const QRectF discBox(x - R, y - R, 2 * R, 2 * R);
    QPainterPath disc;
    disc.addEllipse(discBox);
    const auto plus = QPainter::CompositionMode_Plus;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // 1. Near halo.
    {
        const double width = std::max(0.06 * R, 2.0);
        // A stroke is centred on its path, so half its width falls outside the disc and the box
        // grows by that much.
        layer(painter, discBox.adjusted(-width / 2, -width / 2, width / 2, width / 2), 1.2, nullptr, plus, [&](QPainter& p) {
            // The alpha reaches its cap at d = 1.2, while the wide halo's weaker 0.12 reaches the
            // same cap only at d = 3.
            p.strokePath(disc, strokePen(K.color(std::min(0.3 * d, 0.36)), width));
        });
    }
    // 2. Wide halo.
    {
        const double width = std::max(0.16 * R, 6.0);
        layer(painter, discBox.adjusted(-width / 2, -width / 2, width / 2, width / 2), 3.2, nullptr, plus, [&](QPainter& p) {
            p.strokePath(disc, strokePen(K.color(std::min(0.12 * d, 0.36)), width));
        });
    }
    // 3. Body, straight into the caller's painter.
    painter.fillPath(disc, bodyGradient(gem, at, R, e));
    // 4. Inner shade.
    layer(painter, discBox, 0, &disc, QPainter::CompositionMode_Multiply, [&](QPainter& p) {
        // Centred low and to the right, opposite the body's bright spot, so multiplying darkens
        // the side away from the light.
        QRadialGradient shade(QPointF(x + 0.22 * R, y + 0.4 * R), 0.85 * R);
        shade.setColorAt(0, D.color(0.4));
        shade.setColorAt(1, Qt::transparent);
        p.fillPath(disc, shade);
    });
    // 5. Bounce light.
    {
        const QRectF box(x + 0.1 * R, y + 0.3 * R, 0.42 * R, 0.28 * R);
        layer(painter, box, 0, &disc, plus, [&](QPainter& p) {
            // The gradient radius, about 0.30 R, exceeds the ellipse's half width of 0.21 R, so
            // the ellipse ends the light before it has faded out.
            QRadialGradient bounce(QPointF(x + 0.3 * R, y + 0.42 * R), 0.42 * R * 0.72);
            bounce.setColorAt(0, L.color(0.2));
            bounce.setColorAt(1, Qt::transparent);
            QPainterPath ellipse;
            ellipse.addEllipse(box);
            p.fillPath(ellipse, bounce);
        });
    }
    // 6. Lower rim light.
    {
        // The span is centred on 90 degrees, the bottom, as y grows downwards; the specular arc's
        // 205 to 335 is centred on 270, the top.
        const QPainterPath rimArc = arc(at, 0.76 * R, 38, 142);
        const double width = std::max(0.1 * R, 2.0);
        const QRectF box = rimArc.boundingRect().adjusted(-width / 2, -width / 2, width / 2, width / 2);
        layer(painter, box, std::max(0.045 * R, 1.0), &disc, plus, [&](QPainter& p) {
            p.strokePath(rimArc, strokePen(L.color(0.55), width, Qt::RoundCap));
        });
    }
    // 7. Rim stroke.
    layer(painter, QRectF(), 0, nullptr, plus,
          [&](QPainter& p) { p.strokePath(disc, strokePen(rimGradient(gem, at, R, e), rimWidth(R))); });
    // 8. Upper specular arc.
    {
        const double width = std::max(0.028 * R, 0.9);
        const QPainterPath specular = arc(at, 0.97 * R, 205, 335);
        const QRectF box = specular.boundingRect().adjusted(-width / 2, -width / 2, width / 2, width / 2);
        layer(painter, box, 0.8, nullptr, plus, [&](QPainter& p) {
            // Needs no cap: at the highest emphasis the alpha is 0.55 * 1.16, about 0.64.
            p.strokePath(specular, strokePen(white(0.55 * e), width, Qt::RoundCap));
        });
    }
    // 9. Soft highlight.
    {
        const QRectF box(x - 0.74 * R, y - 0.74 * R, 0.98 * R, 0.58 * R);
        layer(painter, box, std::max(0.07 * R, 1.6), &disc, plus, [&](QPainter& p) {
            QRadialGradient soft(QPointF(x - 0.28 * R, y - 0.46 * R), 0.98 * R * 0.5);
            soft.setColorAt(0, white(0.42 * e));
            soft.setColorAt(1, white(0));
            QPainterPath ellipse;
            ellipse.addEllipse(box);
            p.fillPath(ellipse, soft);
        });
    }
    // 10. Sharp highlight.
    {
        const QRectF box(x - 0.62 * R, y - 0.68 * R, 0.56 * R, 0.32 * R);
        layer(painter, box, std::max(0.035 * R, 1.0), &disc, plus, [&](QPainter& p) {
            // Centred exactly in its box. The radius of 0.31 R is nearly twice the ellipse's half
            // height of 0.16 R, so the spot is still about half strength at its top and bottom
            // edges, which the layer's blur softens.
            QRadialGradient sharp(QPointF(x - 0.34 * R, y - 0.52 * R), 0.56 * R * 0.55);
            sharp.setColorAt(0, white(std::min(0.85 * e, 1.0)));
            sharp.setColorAt(1, white(0));
            QPainterPath ellipse;
            ellipse.addEllipse(box);
            p.fillPath(ellipse, sharp);
        });
    }

    // Pairs with the save above and also undoes the antialiasing hint.
    painter.restore();
}

}  // namespace BubbleRenderer
