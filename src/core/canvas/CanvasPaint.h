#pragma once

#include "canvas/WatchPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <functional>

// Small painting tools the bubble gem, the sprites, the direct drawing and the dream burst share.
namespace CanvasPaint {

// `a` moved towards `b` by `t`, per channel, at `opacity`.
QColor mixed(const WatchPalette::Ink& a, const WatchPalette::Ink& b, double t, double opacity);
// White at `opacity`, clamped to 0...1.
QColor white(double opacity);

// A pen with miter joins and miter limit 10.
QPen strokePen(const QBrush& brush, double width, Qt::PenCapStyle cap = Qt::FlatCap);

// An open arc around `centre`, with angles in degrees measured from +x towards +y (downwards on
// screen) and drawn towards increasing angle.
QPainterPath arc(QPointF centre, double radius, double fromDegrees, double toDegrees);

// Draws `draw` (which paints inside `bounds`) through a layer of its own: rendered offscreen at
// device resolution, blurred by `blur` (in the painter's units), masked by `clip` with
// antialiased edges, then composited with `mode` at `opacity`. Without blur, clip or
// transparency it draws straight into the painter.
void layer(QPainter& p, QRectF bounds, double blur, const QPainterPath* clip, QPainter::CompositionMode mode,
           const std::function<void(QPainter&)>& draw, double opacity = 1.0);

}  // namespace CanvasPaint
