#pragma once

#include <QImage>

// A Gaussian blur of our own for the glow layers: QtGui has none outside the widget effects.
namespace ImageBlur {

// Blurs `image` in place with a Gaussian of standard deviation `sigma` pixels: a sampled kernel
// for small sigmas, three box passes (the same spread, at a cost independent of sigma) from 2
// on. The image is converted to premultiplied ARGB32 first, so colour never bleeds out of
// transparent pixels; outside the image counts as transparent. A sigma of 0.2 or less leaves it.
void gaussian(QImage& image, double sigma);

}  // namespace ImageBlur
