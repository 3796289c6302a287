#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

// Puts a premultiplied picture down 1:1 onto an image, source over, with the very bits of
// QPainter's own image drawing (its byte arithmetic, a fully covering pixel copied and a clear
// one skipped), but reading the picture ahead of the blend: a frame of large sprites spends
// most of its time waiting for their bytes, which no other frame has touched lately.
namespace SpriteBlend {

// Whether `target` is an image this blends onto: 32-bit premultiplied or RGB32.
bool blendsOnto(const QImage& target);
// `source` (ARGB32 premultiplied) with its top-left pixel at `at` on `target`, touching only the
// target's pixels inside `clip` (device pixels). Nothing happens for an image it does not blend
// onto, or a source of another format.
void blend(QImage& target, QPoint at, const QImage& source, QRect clip);
// The same onto bytes a painter already paints on, which are not to be detached: `bits` with
// `bytesPerLine` of an image of `size`.
void blend(uchar* bits, qsizetype bytesPerLine, QSize size, QPoint at, const QImage& source, QRect clip);

}  // namespace SpriteBlend
