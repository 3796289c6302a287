#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

class BubblePhysicsEngine;
class QPainter;

// The reveal of a new dream, drawn over the bubble canvas while the engine bursts: a pin flies in
// from the upper right and pricks the dream bubble; cracks and a flash follow, then the bubble's
// remnant swells and fades while rings, shards, arcs and droplets spread around it. Everything
// is a function of the engine's burst progress and of where the dream bubble is; nothing is kept.
namespace DreamBurst {

// The pin's direction, up and to the right (−0.28π from +x, y downwards), and its normal.
constexpr double pinAngle = -0.28 * 3.14159265358979323846;
QPointF pinDirection();
QPointF pinNormal();

// Draws the burst of the first dream bubble captioned `burstTitle` into a frame of `size`
// view points; nothing when there is no title or no such bubble.
void draw(QPainter& p, QSizeF size, const BubblePhysicsEngine& engine, const std::optional<QString>& burstTitle);

}  // namespace DreamBurst
