#pragma once

#include "canvas/WatchPalette.h"

#include <QPointF>

class QPainter;

// The disc and rim of a bubble drawn without its sprite: the body filled with a radial gradient
// from a pale centre to the deep edge, and the outline stroked with a light-to-ink gradient. No
// caption. For the main thread.
namespace DirectBubble {

// `lift` above 1 brightens the centre and the rim; 1 or less is the resting look. Through
// QPainter's own antialiased fills.
void paint(QPainter& p, const WatchPalette::Gem& gem, QPointF centre, double radius, double lift);

// The same picture, made by our own coverage rasteriser in a small image of the device's pixels
// and put down with one untransformed image draw. Qt 6.4 hands every large antialiased fill to
// its painting threads and waits for them, which costs more than the fill when a hundred bubbles
// are drawn like this in one frame. Partly covered edge pixels match QPainter's to within three
// levels of 255, the others exactly.
// False, with nothing drawn, when the painter's transform is more than a scale and a
// translation.
bool compose(QPainter& p, const WatchPalette::Gem& gem, QPointF centre, double radius, double lift);

}  // namespace DirectBubble
