#pragma once

#include "canvas/WatchPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointF>
#include <QRadialGradient>

// Paints one tag bubble as a glowing glass gem: a soft coloured halo, a body shaded from a pale
// centre to a deep rim, an inner shadow, reflected light, rim lights, a specular arc and two
// highlights. No caption. Expensive (six blurred layers): callers bake it into sprites.
namespace BubbleRenderer {

// `lift` above 1 (up to 1.16) brightens the centre, rims and highlights; 1 or less is the resting
// look. `glowBoost` scales the two halos, each capped. The halos, rim and specular arc reach past
// the disc by their half width plus their blur, so leave room around it. The painter's state
// (composition mode, clip, transform) is left as it was.
void drawTag(const WatchPalette::Gem& gem, QPointF at, double radius, double lift, double glowBoost, QPainter& painter);

// The emphasis `lift` gives: 1 up to lift 1, then lift itself, capped at 1.16.
double emphasis(double lift);

// The body's radial gradient (pale centre to deep edge) and the rim's linear one for a disc of
// `radius` at `centre`; `brightness` (1 or more) raises the light stops. The rim is stroked
// along the disc's outline, `rimWidth` wide.
QRadialGradient bodyGradient(const WatchPalette::Gem& gem, QPointF centre, double radius, double brightness);
QLinearGradient rimGradient(const WatchPalette::Gem& gem, QPointF centre, double radius, double brightness);
double rimWidth(double radius);

}  // namespace BubbleRenderer
