#include "canvas/CanvasPaint.h"

#include "canvas/ImageBlur.h"
#include "canvas/SpriteBlend.h"
#include "foundation/VectorState.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEngine>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace CanvasPaint {

QColor mixed(const WatchPalette::Ink& a, const WatchPalette::Ink& b, double t, double opacity)
{
    return QColor::fromRgbF(float(a.r + (b.r - a.r) * t), float(a.g + (b.g - a.g) * t), float(a.b + (b.b - a.b) * t),
                            float(std::clamp(opacity, 0.0, 1.0)));
}

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(std::clamp(opacity, 0.0, 1.0))); }

QColor rgb(double r, double g, double b, double opacity)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(opacity, 0.0, 1.0)));
}

QGradientStops evenStops(std::initializer_list<std::array<double, 3>> colours)
{
    QGradientStops stops;
    const double last = std::max<double>(double(colours.size()) - 1, 1);
    int i = 0;
    for (const auto& c : colours) stops.append({i++ / last, rgb(c[0], c[1], c[2])});
    return stops;
}

QImage transparentImage(QSize pixels, double scale)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    clearWideVectorState();
    return image;
}

QPen strokePen(const QBrush& brush, double width, Qt::PenCapStyle cap)
{
    QPen pen(brush, width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QPainterPath arc(QPointF centre, double radius, double fromDegrees, double toDegrees)
{
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    // Qt counts angles the other way round on a y-down surface.
    path.arcMoveTo(box, -fromDegrees);
    path.arcTo(box, -fromDegrees, -(toDegrees - fromDegrees));
    return path;
}

void layer(QPainter& p, QRectF bounds, double blur, const QPainterPath* clip, QPainter::CompositionMode mode,
           const std::function<void(QPainter&)>& draw, double opacity)
{
    if (!(opacity > 0)) return;
    if (blur <= 0 && !clip && opacity >= 1) {
        p.save();
        p.setCompositionMode(mode);
        draw(p);
        p.restore();
        return;
    }
    const QTransform device = p.deviceTransform();
    const double scale = std::sqrt(std::abs(device.determinant()));
    if (!(scale > 0)) return;
    const double pad = 3 * std::max(blur, 0.0) + 2 / scale;
    QRectF region = bounds.adjusted(-pad, -pad, pad, pad);
    if (clip) region &= clip->boundingRect().adjusted(-1, -1, 1, 1);
    const QRect area = device.mapRect(region).toAlignedRect();
    if (area.isEmpty()) return;

    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    clearWideVectorState();
    {
        QPainter lp(&image);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setTransform(device * QTransform::fromTranslate(-area.x(), -area.y()));
        draw(lp);
        lp.end();
    }
    ImageBlur::gaussian(image, blur * scale);
    if (clip) {
        QPainter lp(&image);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setTransform(device * QTransform::fromTranslate(-area.x(), -area.y()));
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.fillPath(*clip, Qt::black);
    }

    // Put the layer's pixels back 1:1 onto the device pixels they were rendered for.
    p.save();
    const QTransform deviceOnly = p.worldTransform().inverted() * device;
    p.setWorldTransform(QTransform::fromTranslate(area.x(), area.y()) * deviceOnly.inverted());
    p.setCompositionMode(mode);
    p.setOpacity(p.opacity() * std::min(opacity, 1.0));
    p.drawImage(QPointF(0, 0), image);
    p.restore();
}

QFont fontAt(QFont base, double pixels, QFont::Weight weight, int dpi)
{
    base.setPointSizeF(pixels * 72.0 / (dpi > 0 ? dpi : 96));
    base.setWeight(weight);
    return base;
}

void fillRounded(QPainter& p, QRectF area, const QBrush& brush, double radius)
{
    const double band = std::min(radius, area.height() / 2);
    p.fillRect(area.adjusted(0, band, 0, -band), brush);
    QPainterPath rounded;
    rounded.addRoundedRect(area, radius, radius);
    QPainterPath bands;
    bands.addRect(QRectF(area.left(), area.top(), area.width(), band));
    bands.addRect(QRectF(area.left(), area.bottom() - band, area.width(), band));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(rounded.intersected(bands), brush);
    p.restore();
}

void fillRoundedOver(QPainter& p, QRectF area, const QBrush& brush, double radius, const QBrush& outside)
{
    p.fillRect(area, brush);
    const QSizeF corner(std::min(radius, area.width() / 2), std::min(radius, area.height() / 2));
    if (corner.isEmpty()) return;
    QPainterPath corners;
    for (const QPointF at : {area.topLeft(), QPointF(area.right() - corner.width(), area.top()),
                             QPointF(area.left(), area.bottom() - corner.height()),
                             QPointF(area.right() - corner.width(), area.bottom() - corner.height())}) {
        const QRectF square(at, corner);
        p.fillRect(square, outside);
        corners.addRect(square);
    }
    // The corners' outline of the last area, kept: intersecting paths is dear, and a canvas
    // fills the same area every frame (in every band that reaches a corner).
    struct Kept {
        QRectF area;
        double radius = -1;
        QPainterPath inside;
    };
    thread_local Kept kept;
    if (kept.area != area || kept.radius != radius) {
        QPainterPath rounded;
        rounded.addRoundedRect(area, radius, radius);
        kept = {area, radius, rounded.intersected(corners)};
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(kept.inside, brush);
    p.restore();
}

bool reachesCorner(QRectF bounds, QSizeF size, double radius)
{
    return (bounds.left() < radius || bounds.right() > size.width() - radius) &&
           (bounds.top() < radius || bounds.bottom() > size.height() - radius);
}

void clipRounded(QPainter& p, QSizeF size, double radius)
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    p.setClipPath(rounded, Qt::IntersectClip);
}

void clipRoundedAround(QPainter& p, QSizeF size, double radius, QRectF drawn)
{
    const double w = size.width();
    const double h = size.height();
    // The corner ellipse's sides as `QPainterPath::addRoundedRect` works them out, to the bit.
    const double rx = w > 0 ? w * (100 * std::min(radius, w / 2) / (w / 2)) / 100 : 0;
    const double ry = h > 0 ? h * (100 * std::min(radius, h / 2) / (h / 2)) / 100 : 0;
    if (rx <= 0 || ry <= 0) {
        p.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
        return;
    }
    // Whole device pixels with one to spare, within the canvas.
    const double dpr = p.deviceTransform().m11() > 0 ? p.deviceTransform().m11() : 1.0;
    double left = std::max(std::floor(drawn.left() * dpr - 1) / dpr, 0.0);
    double top = std::max(std::floor(drawn.top() * dpr - 1) / dpr, 0.0);
    double right = std::min(std::ceil(drawn.right() * dpr + 1) / dpr, w);
    double bottom = std::min(std::ceil(drawn.bottom() * dpr + 1) / dpr, h);
    if (left >= right || top >= bottom) {
        p.setClipRect(QRectF(), Qt::IntersectClip);
        return;
    }
    const bool nearLeft = left < rx / 2, nearRight = right > w - rx / 2;
    const bool nearTop = top < ry / 2, nearBottom = bottom > h - ry / 2;
    const bool topLeft = nearLeft && nearTop, topRight = nearRight && nearTop;
    const bool bottomLeft = nearLeft && nearBottom, bottomRight = nearRight && nearBottom;
    // A corner touched is taken whole.
    if (topLeft || bottomLeft) left = 0;
    if (topRight || bottomRight) right = w;
    if (topLeft || topRight) top = 0;
    if (bottomLeft || bottomRight) bottom = h;
    // Around the outline as `addRoundedRect` goes, each corner either its arc or a square one.
    QPainterPath path;
    if (topLeft) {
        path.arcMoveTo(0, 0, rx, ry, 180);
        path.arcTo(0, 0, rx, ry, 180, -90);
    } else {
        path.moveTo(left, top);
    }
    if (topRight) {
        path.arcTo(w - rx, 0, rx, ry, 90, -90);
    } else {
        path.lineTo(right, top);
    }
    if (bottomRight) {
        path.arcTo(w - rx, h - ry, rx, ry, 0, -90);
    } else {
        path.lineTo(right, bottom);
    }
    if (bottomLeft) {
        path.arcTo(0, h - ry, rx, ry, 270, -90);
    } else {
        path.lineTo(left, bottom);
    }
    path.closeSubpath();
    p.setClipPath(path, Qt::IntersectClip);
}

namespace {

// Half the processors paint a frame's bands, up to eight: beyond that a band is too few rows to
// be worth handing over.
constexpr int kMostHelpers = 7;
std::optional<int> helpersSet;
QThreadPool* helperPool = nullptr;

void stopHelpers()
{
    if (!helperPool) return;
    helperPool->waitForDone();
    delete helperPool;
    helperPool = nullptr;
}

QThreadPool& helpers()
{
    if (!helperPool) {
        helperPool = new QThreadPool;
        helperPool->setObjectName(QStringLiteral("plivet.canvasBands"));
        helperPool->setMaxThreadCount(kMostHelpers);
        if (QCoreApplication::instance()) qAddPostRoutine(&stopHelpers);
    }
    return *helperPool;
}

// The bands of one stretch of pieces, taken one by one by whichever thread comes first. Held by
// the helpers too, so that one the system runs only after the frame finds nothing left to take.
struct BandWork {
    std::atomic<int> next{0};
    int bands = 0;
    std::function<void(int)> paint;  // called only while the frame waits for its bands
    std::mutex lock;
    std::condition_variable idle;
    int done = 0;

    void take()
    {
        for (int k = next.fetch_add(1); k < bands; k = next.fetch_add(1)) {
            paint(k);
            std::lock_guard guard(lock);
            if (++done == bands) idle.notify_all();
        }
    }
};

// The image `p` paints into and the device pixels it may touch there, when the bands can be
// painted at once or pictures blended straight into it: a raster painter straight on an image,
// clipped to one rectangle of whole device pixels at most, painting plainly.
struct Target {
    QImage* image = nullptr;
    QRegion clip;  // device pixels
};

std::optional<Target> parallelTarget(QPainter& p)
{
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->isNull() || image->depth() % 8 != 0) return std::nullopt;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1) return std::nullopt;
    QRegion clip = engine->systemClip();
    if (clip.isEmpty()) clip = QRegion(image->rect());
    if (p.hasClipping()) {
        if (p.clipRegion().rectCount() > 1) return std::nullopt;
        const QRectF onDevice = p.deviceTransform().mapRect(p.clipBoundingRect());
        const QRect whole = onDevice.toRect();
        if (QRectF(whole) != onDevice) return std::nullopt;
        clip &= whole;
    }
    return Target{image, clip & image->rect()};
}

// Piece `i` in the rows of `clip` (device pixels): its picture blended straight into the
// target's image, or drawn through `p`.
void putDown(QPainter& p, const std::optional<Target>& target, QRect clip, const std::vector<BandedPiece>& pieces,
             std::size_t i, const std::function<void(QPainter&, std::size_t)>& draw)
{
    const BandedPiece& piece = pieces[i];
    if (piece.picture && target && SpriteBlend::blendsOnto(*target->image)) {
        QImage& image = *target->image;
        // Not `bits()`: the painter already paints on these bytes, which are not to be detached.
        uchar* const bits = const_cast<uchar*>(image.constBits());
        for (const QRect& part : target->clip)
            SpriteBlend::blend(bits, image.bytesPerLine(), image.size(), piece.at, *piece.picture, clip & part);
    } else {
        draw(p, i);
    }
}

}  // namespace

int bandHelpers()
{
    if (helpersSet) return std::max(*helpersSet, 0);
    return std::clamp(QThread::idealThreadCount() / 2 - 1, 0, kMostHelpers);
}

void setBandHelpers(std::optional<int> helpers) { helpersSet = helpers; }

void paintInBands(QPainter& p, QRectF area, const std::vector<BandedPiece>& pieces,
                  const std::function<void(QPainter&, QRectF)>& background,
                  const std::function<void(QPainter&, std::size_t)>& draw, int rows)
{
    const QTransform device = p.deviceTransform();
    const QRectF onDevice = device.mapRect(area);
    const int top = int(std::floor(onDevice.top()));
    const int bands = rows > 0 ? int(std::ceil((onDevice.bottom() - top) / rows)) : 0;
    if (device.type() > QTransform::TxScale || !(device.m22() > 0) || bands < 2) {
        background(p, area);
        for (std::size_t i = 0; i < pieces.size(); ++i) draw(p, i);
        return;
    }
    // The bands each piece reaches, one device row to spare on either side.
    const auto bandOf = [&](double deviceY) { return std::clamp(int(std::floor((deviceY - top) / rows)), 0, bands - 1); };
    auto inBand = std::vector<std::vector<std::size_t>>(std::size_t(bands));
    std::vector<std::pair<int, int>> reach(pieces.size(), {1, 0});
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const QRectF b = device.mapRect(pieces[i].bounds);
        if (b.isEmpty() || b.bottom() + 1 < top || b.top() - 1 > top + bands * rows) continue;
        reach[i] = {bandOf(b.top() - 1), bandOf(b.bottom() + 1)};
        for (int k = reach[i].first; k <= reach[i].second; ++k) inBand[std::size_t(k)].push_back(i);
    }
    const QTransform toLogical = device.inverted();
    // With a whole scale and offset the painter clips a band to exactly its device rows, the rows
    // a picture blended straight into the image is cut to.
    const bool wholePixels = device.m11() == device.m22() && device.m11() == std::round(device.m11()) &&
                             device.dx() == std::round(device.dx()) && device.dy() == std::round(device.dy());
    const auto rowsOf = [&](int k) { return QRectF(onDevice.left() - 1, top + k * rows, onDevice.width() + 2, rows); };

    // At once: each stretch of pieces between two drawn by this thread, band by band on every
    // thread that comes; the first stretch lays the background.
    constexpr std::size_t ownPiecesAtMost = 8;  // beyond that the stretches are too short to share
    const int helperCount = std::min(bandHelpers(), bands - 1);
    const std::size_t owned = std::size_t(std::count_if(pieces.begin(), pieces.end(), [](const BandedPiece& piece) { return piece.ownThread; }));
    if (helperCount > 0 && owned <= ownPiecesAtMost) {
        if (const std::optional<Target> target = parallelTarget(p)) {
            const std::optional<Target> direct = wholePixels ? target : std::nullopt;
            QImage& image = *target->image;
            // Not `bits()`: the painter already paints on these bytes, which are not to be detached.
            uchar* const bits = const_cast<uchar*>(image.constBits());
            const qsizetype line = image.bytesPerLine();
            const QPainter::RenderHints hints = p.renderHints();
            std::vector<std::size_t> at(std::size_t(bands), 0);  // in `inBand`: the first piece not yet down
            std::size_t from = 0;
            for (std::size_t until = 0; until <= pieces.size(); ++until) {
                if (until < pieces.size() && !pieces[until].ownThread) continue;
                if (from == 0 || from < until) {
                    auto work = std::make_shared<BandWork>();
                    work->bands = bands;
                    const bool first = from == 0;
                    work->paint = [&, first, until](int k) {
                        const int y0 = std::max(top + k * rows, 0);
                        const int y1 = std::min(top + (k + 1) * rows, image.height());
                        const QRegion clip = target->clip & QRect(0, y0, image.width(), y1 - y0);
                        std::vector<std::size_t>::size_type& next = at[std::size_t(k)];
                        const std::vector<std::size_t>& list = inBand[std::size_t(k)];
                        if (clip.isEmpty()) {
                            while (next < list.size() && list[next] < until) ++next;
                            return;
                        }
                        // The image down to the band's last row, clipped to its rows: drawing at
                        // the frame's own coordinates rounds as the frame's painter does.
                        QImage band(bits, image.width(), y1, line, image.format());
                        QPainter q(&band);
                        q.setRenderHints(hints);
                        q.setClipRegion(clip);
                        q.setTransform(device);
                        const QRectF rowsClip = toLogical.mapRect(rowsOf(k));
                        q.setClipRect(rowsClip, Qt::IntersectClip);
                        if (first) background(q, rowsClip);
                        for (; next < list.size() && list[next] < until; ++next) {
                            if (!pieces[list[next]].ownThread) putDown(q, direct, clip.boundingRect(), pieces, list[next], draw);
                        }
                    };
                    for (int i = 0; i < helperCount; ++i) helpers().start([work] { work->take(); });
                    work->take();
                    std::unique_lock guard(work->lock);
                    work->idle.wait(guard, [&] { return work->done == work->bands; });
                }
                if (until < pieces.size()) {
                    draw(p, until);
                    for (int k = reach[until].first; k <= reach[until].second; ++k) at[std::size_t(k)] += 1;
                }
                from = until + 1;
            }
            return;
        }
    }

    // Pictures put down 1:1 go straight into the image where the painter allows it.
    const bool pictures = std::any_of(pieces.begin(), pieces.end(), [](const BandedPiece& piece) { return piece.picture; });
    const std::optional<Target> target = pictures && wholePixels ? parallelTarget(p) : std::nullopt;
    std::vector<std::size_t> next(std::size_t(bands), 0);  // in `inBand`: the first piece not yet down
    std::vector<bool> begun(std::size_t(bands), false);
    // Band `k` painted up to, not including, piece `until`.
    const auto advance = [&](int k, std::size_t until) {
        const auto band = std::size_t(k);
        const std::vector<std::size_t>& list = inBand[band];
        if (begun[band] && (next[band] >= list.size() || list[next[band]] >= until)) return;
        p.save();
        const QRectF clip = toLogical.mapRect(rowsOf(k));
        p.setClipRect(clip, Qt::IntersectClip);
        if (!begun[band]) {
            begun[band] = true;
            background(p, clip);
        }
        const QRect rowsOnDevice(0, top + k * rows, INT_MAX / 2, rows);
        for (; next[band] < list.size() && list[next[band]] < until; ++next[band]) {
            const BandedPiece& piece = pieces[list[next[band]]];
            if (!piece.whole && !piece.ownThread) putDown(p, target, rowsOnDevice, pieces, list[next[band]], draw);
        }
        p.restore();
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].whole && !pieces[i].ownThread) continue;
        for (int k = reach[i].first; k <= reach[i].second; ++k) advance(k, i);
        draw(p, i);
        for (int k = reach[i].first; k <= reach[i].second; ++k) next[std::size_t(k)] += 1;
    }
    for (int k = 0; k < bands; ++k) advance(k, pieces.size());
}

}  // namespace CanvasPaint
