#pragma once

#include "canvas/WatchPalette.h"

#include <QFont>
#include <QGradient>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

// Small painting tools the bubble gem, the sprites, the direct drawing and the dream burst share.
namespace CanvasPaint {

// `a` moved towards `b` by `t`, per channel, at `opacity`.
QColor mixed(const WatchPalette::Ink& a, const WatchPalette::Ink& b, double t, double opacity);
// White at `opacity`, clamped to 0...1.
QColor white(double opacity);
// An sRGB colour from channels in 0...1, at `opacity` (clamped).
QColor rgb(double r, double g, double b, double opacity = 1);
// A table of colours indexed modulo its size, at `opacity`.
template <std::size_t N>
QColor paletteColor(const std::array<std::array<double, 3>, N>& table, int index, double opacity = 1)
{
    const auto& c = table[std::size_t(((index % int(N)) + int(N)) % int(N))];
    return rgb(c[0], c[1], c[2], opacity);
}
// Gradient stops spread evenly over 0...1, one per opaque colour.
QGradientStops evenStops(std::initializer_list<std::array<double, 3>> colours);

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

// A transparent premultiplied picture of `pixels` device pixels at `scale` device pixels per
// point, ready for float-heavy painting (the vector state Qt's fill leaves is cleared); null when
// it cannot be allocated.
QImage transparentImage(QSize pixels, double scale);

// `base`'s family at `pixels` (fractional) points on a device of `dpi` logical dots per inch:
// QFont takes whole pixel sizes only, so the size is given in points that make those pixels.
QFont fontAt(QFont base, double pixels, QFont::Weight weight, int dpi);

// Fills `area` inside corners rounded by `radius`: a plain fill between two edge bands and an
// antialiased path only along the bands that hold the corners (a full-area antialiased path
// costs far more).
void fillRounded(QPainter& p, QRectF area, const QBrush& brush, double radius);
// Fills every pixel of `area`, as a widget that paints all of itself must: `brush` inside the
// corners rounded by `radius` and `outside` beyond them. A plain fill covers everything and
// only the four corner squares are painted again, so no pixel is blended twice.
void fillRoundedOver(QPainter& p, QRectF area, const QBrush& brush, double radius, const QBrush& outside);
// Whether `bounds` reaches into a rounded corner of a canvas of `size`.
bool reachesCorner(QRectF bounds, QSizeF size, double radius);
// Narrows the clip to the canvas of `size` with corners rounded by `radius`.
void clipRounded(QPainter& p, QSizeF size, double radius);
// The same clip for drawing that stays inside `drawn`: the canvas cut down to those bounds (on
// whole device pixels, every corner they touch taken whole, so its arc is the same curve), which
// the painter rasterises over those rows only instead of the canvas's whole height. Pixels
// inside `drawn` come out as under `clipRounded`.
void clipRoundedAround(QPainter& p, QSizeF size, double radius, QRectF drawn);

// One piece of a frame painted by `paintInBands`: every point it may touch, and whether it is
// drawn whole at once (for a drawing that costs more when it is cut into bands).
struct BandedPiece {
    QRectF bounds;
    bool whole = false;
    // Drawn by the painter's own thread only, whole (its drawing is not safe on another thread).
    bool ownThread = false;
    // A picture put down 1:1 with its top-left pixel at `at` (device pixels): blended straight
    // into the image the painter paints on when it can be (the same bits as the painter's own
    // drawing), else drawn by `draw`.
    const QImage* picture = nullptr;
    QPoint at;
};
// Device rows per band: 640 KiB of a 1280-point frame at 2x, about a core's second-level cache
// (measured against 32 and 128 rows: fewer bands cost fewer draws per bubble).
constexpr int bandRows = 64;
// Paints `background` (given the rows it paints: a band's, or all of `area`), then every piece
// in order with `draw`, band of `rows` device rows by band, each band clipped to its rows: a
// band's pixels stay in the processor's cache from its background to its last piece, where one
// pass would sweep the whole frame through memory for each layer. A whole piece is drawn once,
// after every earlier piece is down in its rows and before any later one. Every pixel ends as in
// one pass, so long as no piece's pixels depend on a clip of whole device rows and the painter
// is clipped to `area` already (bands reach no further). One pass for `rows` below 1 or a
// painter that rotates or shears.
//
// When helpers are allowed and the painter paints straight into an image (a raster backing
// store, or a widget rendered into an image) with nothing but a scale and a translation, the
// bands are painted at once: by the calling thread and by up to that many threads of the
// canvas's own, each band through a painter of its own over its rows of the image, clipped as
// the painter is. Then `background` and `draw` are called from several threads at once, and
// every piece but an `ownThread` one is drawn band by band; an `ownThread` piece is drawn by the
// calling thread once every earlier piece is down, before any later one. The pixels are those of
// one pass still. A band taken by a helper that the system does not run in time holds the frame
// up; the calling thread takes every band no helper has begun.
void paintInBands(QPainter& p, QRectF area, const std::vector<BandedPiece>& pieces,
                  const std::function<void(QPainter&, QRectF)>& background,
                  const std::function<void(QPainter&, std::size_t)>& draw, int rows = bandRows);

// Threads besides the caller's that may paint bands at once: half the processors less one, at
// most seven (none on two processors), unless set.
int bandHelpers();
void setBandHelpers(std::optional<int> helpers);

}  // namespace CanvasPaint
