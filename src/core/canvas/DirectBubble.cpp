#include "canvas/DirectBubble.h"

#include "canvas/BubbleRenderer.h"
#include "canvas/CanvasPaint.h"
#include "foundation/VectorState.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DirectBubble {

using BubbleRenderer::bodyGradient;
using BubbleRenderer::rimGradient;
using BubbleRenderer::rimWidth;

namespace {

using Table = std::array<QRgb, 1024>;
using Contour = std::vector<QPointF>;

// Qt's raster engine flattens curves to within a quarter of a device pixel; the same subdivision
// here gives the same polygon, so that edge pixels get the coverage QPainter gives them.
constexpr double flatness = 0.25;

void flattenCubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double tolerance, int depth, Contour& out)
{
    const double chordX = p3.x() - p0.x();
    const double chordY = p3.y() - p0.y();
    double length = std::abs(chordX) + std::abs(chordY);
    double bend;
    if (length > 1) {
        bend = std::abs(chordX * (p0.y() - p1.y()) - chordY * (p0.x() - p1.x())) +
               std::abs(chordX * (p0.y() - p2.y()) - chordY * (p0.x() - p2.x()));
    } else {
        bend = std::abs(p0.x() - p1.x()) + std::abs(p0.y() - p1.y()) + std::abs(p0.x() - p2.x()) +
               std::abs(p0.y() - p2.y());
        length = 1;
    }
    if (bend < tolerance * length || depth == 0) {
        out.push_back(p3);
        return;
    }
    const QPointF a = (p0 + p1) / 2;
    const QPointF b = (p1 + p2) / 2;
    const QPointF c = (p2 + p3) / 2;
    const QPointF ab = (a + b) / 2;
    const QPointF bc = (b + c) / 2;
    const QPointF mid = (ab + bc) / 2;
    flattenCubic(p0, a, ab, mid, tolerance, depth - 1, out);
    flattenCubic(mid, bc, c, p3, tolerance, depth - 1, out);
}

// The path's closed contours as polygons, in its own coordinates.
std::vector<Contour> flatten(const QPainterPath& path, double tolerance)
{
    std::vector<Contour> contours;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || contours.empty()) contours.emplace_back();
        if (e.isMoveTo() || e.isLineTo()) {
            contours.back().push_back(QPointF(e.x, e.y));
        } else if (e.isCurveTo() && i + 2 < path.elementCount() && !contours.back().empty()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            flattenCubic(contours.back().back(), QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y), tolerance,
                         9, contours.back());
            i += 2;
        }
    }
    return contours;
}

// The disc's and the rim's outlines for one radius at one device scale, about the origin.
struct Outlines {
    std::vector<Contour> disc;
    std::vector<Contour> rim;
};

const Outlines& outlinesFor(double radius, double scale)
{
    static QHash<QPair<double, double>, Outlines> cache;
    const QPair<double, double> key(radius, scale);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    if (cache.size() > 512) cache.clear();
    QPainterPath disc;
    disc.addEllipse(QRectF(-radius, -radius, 2 * radius, 2 * radius));
    QPainterPathStroker stroker(CanvasPaint::strokePen(Qt::black, rimWidth(radius)));
    const QPainterPath rim = stroker.createStroke(disc);
    return *cache.insert(key, Outlines{flatten(disc, flatness / scale), flatten(rim, flatness / scale)});
}

// The gradient's colour table as Qt's raster engine builds it: a strip of 1024 pixels filled
// with the gradient laid so that pixel i samples entry i.
const Table& tableFor(const QGradient& gradient)
{
    static QHash<QByteArray, Table> cache;
    QByteArray key;
    for (const QGradientStop& stop : gradient.stops()) {
        const QRgba64 c = stop.second.rgba64();
        key.append(reinterpret_cast<const char*>(&stop.first), sizeof stop.first);
        key.append(reinterpret_cast<const char*>(&c), sizeof c);
    }
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    if (cache.size() > 256) cache.clear();
    QImage strip(1024, 1, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        QLinearGradient along(0.5, 0, 1023.5, 0);
        along.setStops(gradient.stops());
        QPainter p(&strip);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, 1024, 1), along);
    }
    Table table;
    const auto* line = reinterpret_cast<const QRgb*>(strip.constScanLine(0));
    std::copy(line, line + 1024, table.begin());
    return *cache.insert(key, table);
}

// Coverage of polygons by exact area, accumulated per pixel as signed area and cover: a row's
// running sum is the winding-weighted share of each pixel inside (non-zero rule).
class Coverage {
public:
    void reset(int width, int height)
    {
        m_width = width + 2;
        m_height = height;
        m_cells.assign(std::size_t(m_width) * std::size_t(height), 0.0f);
        m_first.assign(std::size_t(height), m_width);
        m_last.assign(std::size_t(height), -1);
    }
    void add(const std::vector<Contour>& contours)
    {
        for (const Contour& contour : contours) {
            for (std::size_t i = 0; i < contour.size(); ++i) {
                const QPointF a = contour[i];
                const QPointF b = contour[(i + 1) % contour.size()];
                line(a.x(), a.y(), b.x(), b.y());
            }
        }
    }
    const float* row(int y) const { return m_cells.data() + std::size_t(y) * std::size_t(m_width); }
    // The cells of a row that edges touched; beyond them the row is empty.
    int first(int y) const { return m_first[std::size_t(y)]; }
    int last(int y) const { return m_last[std::size_t(y)]; }

private:
    void line(double x0, double y0, double x1, double y1)
    {
        if (y0 == y1) return;
        float direction = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            direction = -1;
        }
        const double slope = (x1 - x0) / (y1 - y0);
        double x = x0 + slope * (std::max(y0, 0.0) - y0);
        for (int y = std::max(int(std::floor(y0)), 0); y < std::min(int(std::ceil(y1)), m_height); ++y) {
            float* cells = m_cells.data() + std::size_t(y) * std::size_t(m_width);
            const double dy = std::min(double(y + 1), y1) - std::max(double(y), y0);
            const double xNext = x + slope * dy;
            const float d = float(dy) * direction;
            const double left = std::min(x, xNext);
            const double right = std::max(x, xNext);
            const double leftFloor = std::floor(left);
            const int leftCell = std::clamp(int(leftFloor), 0, m_width - 2);
            const double rightCeil = std::ceil(right);
            const int rightCell = std::clamp(int(rightCeil), 0, m_width - 1);
            m_first[std::size_t(y)] = std::min(m_first[std::size_t(y)], leftCell);
            m_last[std::size_t(y)] = std::max(m_last[std::size_t(y)], std::max(rightCell, leftCell + 1));
            if (rightCell <= leftCell + 1) {
                const float share = float((x + xNext) / 2 - leftFloor);
                cells[leftCell] += d - d * share;
                cells[leftCell + 1] += d * share;
            } else {
                const double inverse = 1 / (right - left);
                const double leftFraction = left - leftFloor;
                const double first = 0.5 * inverse * (1 - leftFraction) * (1 - leftFraction);
                const double rightFraction = right - rightCeil + 1;
                const double last = 0.5 * inverse * rightFraction * rightFraction;
                cells[leftCell] += float(d * first);
                if (rightCell == leftCell + 2) {
                    cells[leftCell + 1] += float(d * (1 - first - last));
                } else {
                    const double second = inverse * (1.5 - leftFraction);
                    cells[leftCell + 1] += float(d * (second - first));
                    for (int c = leftCell + 2; c < rightCell - 1; ++c) cells[c] += float(d * inverse);
                    const double before = second + (rightCell - leftCell - 3) * inverse;
                    cells[rightCell - 1] += float(d * (1 - before - last));
                }
                cells[rightCell] += float(d * last);
            }
            x = xNext;
        }
    }

    int m_width = 0;
    int m_height = 0;
    std::vector<float> m_cells;
    std::vector<int> m_first;
    std::vector<int> m_last;
};

// A share of a pixel in Qt's coverage levels: 256ths, a full pixel counted 255.
int level(float share) { return std::min(int(std::abs(share) * 256), 255); }

// Each channel × a / 255, as the raster engine rounds it.
QRgb scaled(QRgb c, int a)
{
    auto channel = [a](std::uint32_t v) {
        const std::uint32_t t = v * std::uint32_t(a);
        return (t + (t >> 8) + 0x80) >> 8;
    };
    return (channel(c >> 24) << 24) | (channel((c >> 16) & 0xff) << 16) | (channel((c >> 8) & 0xff) << 8) |
           channel(c & 0xff);
}

QRgb over(QRgb source, QRgb destination) { return source + scaled(destination, 255 - int(qAlpha(source))); }

int clampIndex(int i) { return std::clamp(i, 0, 1023); }

double brightness(double lift) { return std::max(1.0, lift); }

// The body gradient's table entries for the pixels [from, to) of a row `dy` below the focus,
// before clamping: the distance from the focus in the table's steps, rounded. Four pixels at a
// time where SSE2 is there, with the same single-precision steps as one at a time, so that the
// same entries come out either way.
void shadeIndices(int from, int to, float focusX, float dy, float toIndex, int* out)
{
    const float dy2 = dy * dy;
    int x = from;
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 focus = _mm_set1_ps(focusX);
    const __m128 rows = _mm_set1_ps(dy2);
    const __m128 steps = _mm_set1_ps(toIndex);
    for (; x + 4 <= to; x += 4) {
        const __m128 centres = _mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3)), half);
        const __m128 dx = _mm_sub_ps(centres, focus);
        const __m128 distance = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), rows));
        const __m128i index = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(distance, steps), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), index);
    }
#endif
    for (; x < to; ++x) {
        const float dx = float(x + 0.5) - focusX;
        out[x] = int(std::sqrt(dx * dx + dy2) * toIndex + 0.5f);
    }
}

}  // namespace

void paint(QPainter& p, const WatchPalette::Gem& gem, QPointF c, double r, double lift)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(disc, bodyGradient(gem, c, r, brightness(lift)));
    p.strokePath(disc, CanvasPaint::strokePen(rimGradient(gem, c, r, brightness(lift)), rimWidth(r)));
    p.restore();
}

bool compose(QPainter& p, const WatchPalette::Gem& gem, QPointF c, double r, double lift)
{
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m11() != device.m22()) return false;
    const double s = device.m11();
    const Outlines& outlines = outlinesFor(r, s);
    clearWideVectorState();

    // The picture's box in whole device pixels, a pixel of room on each side.
    const double reach = (r + rimWidth(r)) * s + 2;
    const QPointF centre = device.map(c);
    const int left = int(std::floor(centre.x() - reach));
    const int top = int(std::floor(centre.y() - reach));
    const int width = int(std::ceil(centre.x() + reach)) - left;
    const int height = int(std::ceil(centre.y() + reach)) - top;
    if (width <= 0 || height <= 0 || double(width) * height > 4096.0 * 4096.0) return false;

    // The outlines were flattened about the origin in the painter's units; in the box's pixels
    // they sit at the centre's offset, scaled.
    static thread_local Coverage body;
    static thread_local Coverage rim;
    auto place = [&](const std::vector<Contour>& contours) {
        std::vector<Contour> placed = contours;
        for (Contour& contour : placed) {
            for (QPointF& point : contour) {
                // The raster engine holds outline points in 64ths of a pixel.
                const QPointF at = device.map(point + c);
                point = QPointF(std::round(at.x() * 64) / 64 - left, std::round(at.y() * 64) / 64 - top);
            }
        }
        return placed;
    };
    body.reset(width, height);
    body.add(place(outlines.disc));
    rim.reset(width, height);
    rim.add(place(outlines.rim));

    const QRadialGradient bodyShade = bodyGradient(gem, c, r, brightness(lift));
    const QLinearGradient rimShade = rimGradient(gem, c, r, brightness(lift));
    // Copies: the second look-up may rehash or empty the cache.
    const Table bodyTable = tableFor(bodyShade);
    const Table rimTable = tableFor(rimShade);
    // Gradient positions of pixel centres, in the box's pixels.
    const QPointF focus = device.map(bodyShade.center()) - QPointF(left, top);
    const double spread = bodyShade.radius() * s;
    const QPointF from = device.map(rimShade.start()) - QPointF(left, top);
    const QPointF to = device.map(rimShade.finalStop()) - QPointF(left, top);
    const double axisX = to.x() - from.x();
    const double axisY = to.y() - from.y();
    const double axisLength2 = axisX * axisX + axisY * axisY;

    static thread_local QImage picture;
    if (picture.width() < width || picture.height() < height) {
        picture = QImage(std::max(width, picture.width()), std::max(height, picture.height()),
                         QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull()) return false;
    }
    const float focusX = float(focus.x());
    const float focusY = float(focus.y());
    const float toIndex = float(1023 / spread);
    static thread_local std::vector<int> indices;
    if (indices.size() < std::size_t(width)) indices.resize(std::size_t(width));
    // Again: the gradients and buffers above go through library code that can set it.
    clearWideVectorState();
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const int first = std::min({body.first(y), rim.first(y), width});
        const int last = std::min(std::max(body.last(y), rim.last(y)), width - 1);
        std::fill(out, out + width, QRgb(0));
        const float* bodyCells = body.row(y);
        const float* rimCells = rim.row(y);
        float bodyShare = 0;
        float rimShare = 0;
        const float dy = float(y + 0.5) - focusY;
        const double py = y + 0.5;
        if (first <= last) shadeIndices(first, last + 1, focusX, dy, toIndex, indices.data());
        for (int x = first; x <= last; ++x) {
            bodyShare += bodyCells[x];
            rimShare += rimCells[x];
            const int bodyLevel = level(bodyShare);
            const int rimLevel = level(rimShare);
            QRgb pixel = 0;
            if (bodyLevel > 0) {
                const QRgb colour = bodyTable[std::size_t(clampIndex(indices[std::size_t(x)]))];
                pixel = bodyLevel == 255 ? colour : scaled(colour, bodyLevel);
            }
            if (rimLevel > 0) {
                const double t = ((x + 0.5 - from.x()) * axisX + (py - from.y()) * axisY) / axisLength2;
                const int fixed = int(std::floor(t * 1023 * 256));
                const QRgb colour = rimTable[std::size_t(clampIndex((fixed + 128) >> 8))];
                pixel = over(rimLevel == 255 ? colour : scaled(colour, rimLevel), pixel);
            }
            out[x] = pixel;
            // Cells no edge touched leave both shares as they are: inside the body and off the
            // rim only the gradient changes, and outside both nothing is drawn.
            if (rimLevel == 0 && (bodyLevel == 0 || bodyLevel == 255)) {
                int run = x + 1;
                while (run <= last && bodyCells[run] == 0 && rimCells[run] == 0) ++run;
                if (bodyLevel == 255) {
                    for (int i = x + 1; i < run; ++i) out[i] = bodyTable[std::size_t(clampIndex(indices[std::size_t(i)]))];
                }
                x = run - 1;
            }
        }
    }

    // One draw of the picture onto whole device pixels: no transformation, no resampling.
    p.save();
    const QTransform deviceOnly = p.worldTransform().inverted() * device;
    p.setWorldTransform(QTransform::fromTranslate(left, top) * deviceOnly.inverted());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPointF(0, 0), picture, QRectF(0, 0, width, height));
    p.restore();
    return true;
}

}  // namespace DirectBubble
