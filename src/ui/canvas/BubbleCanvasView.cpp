#include "canvas/BubbleCanvasView.h"

#include "canvas/BubblePhysicsEngine.h"
#include "canvas/BubbleRenderer.h"
#include "canvas/BubbleSpriteCache.h"
#include "canvas/BubbleZoomControls.h"
#include "canvas/CanvasPaint.h"
#include "canvas/DirectBubble.h"
#include "canvas/DreamBurst.h"
#include "canvas/FrameTicker.h"
#include "foundation/VectorState.h"
#include "widgets/StyleKit.h"

#include <QApplication>
#include <QBackingStore>
#include <QPaintEngine>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double controlsPadding = 10;
constexpr double emptyPadding = 16;
constexpr double emptySpacing = 8;
constexpr double zoomStep = 1.2;
constexpr int zoomQuietFrames = 6;
int bandRows = CanvasPaint::bandRows;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

int satelliteCount() { return int(WatchPalette::satellites().size()); }

QRectF centredRect(QPointF centre, QSizeF size)
{
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

}  // namespace

BubbleCanvasView::BubbleCanvasView(BubblePhysicsEngine& physics, QWidget* parent)
    : QWidget(parent), m_physics(&physics), m_ticker(new FrameTicker(this)), m_controls(new BubbleZoomControls(this))
{
    setMouseTracking(true);
    // Every pixel is painted here, the window's colour beyond the rounded corners included, so
    // nothing beneath is painted again on every frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);

    connect(m_controls, &BubbleZoomControls::zoomOutClicked, this,
            [this] { m_physics->zoomBy(1 / zoomStep, std::nullopt, m_canvasSize); });
    connect(m_controls, &BubbleZoomControls::zoomInClicked, this,
            [this] { m_physics->zoomBy(zoomStep, std::nullopt, m_canvasSize); });
    connect(m_controls, &BubbleZoomControls::fitClicked, this, [this] { m_physics->fitCamera(); });
    connect(m_physics, &BubblePhysicsEngine::camScaleChanged, this,
            [this] { m_controls->setZoom(m_physics->camScale()); });
    connect(m_physics, &BubblePhysicsEngine::tickHzChanged, this, [this] { m_controls->setRate(m_physics->tickHz()); });
    connect(m_physics, &BubblePhysicsEngine::nodesChanged, this, &BubbleCanvasView::nodesChanged);
    // A display frame repaints only when it would draw something else than the screen shows.
    m_ticker->setNeedsFrame([this] { return needsFrame(); });
    m_controls->setZoom(m_physics->camScale());
    m_controls->setRate(m_physics->tickHz());

    m_showsBubbles = !hasBubbles();  // so that the first check below applies its state
    nodesChanged();
}

BubbleCanvasView::~BubbleCanvasView() { BubbleSpriteCache::releaseStandInMemory(); }

bool BubbleCanvasView::hasBubbles() const { return !m_physics->nodes().empty(); }

void BubbleCanvasView::setEmptyTexts(const QString& title, const QString& subtitle)
{
    m_emptyTitle = title;
    m_emptySubtitle = subtitle;
    update();
}

void BubbleCanvasView::nodesChanged()
{
    const bool shows = hasBubbles();
    if (shows != m_showsBubbles) {
        m_showsBubbles = shows;
        // The canvas area, its input and its controls exist only while there are bubbles.
        if (!shows) resetGestures();
        m_controls->setVisible(shows);
        m_ticker->setEnabled(shows);
    }
    update();
}

void BubbleCanvasView::resetGestures()
{
    if (m_dragNodeID) m_physics->endDrag();
    m_dragNodeID.reset();
    m_panLast.reset();
    m_pressAt.reset();
    pinchEnded();
}

QPointF BubbleCanvasView::toWorld(QPointF location) const { return m_physics->toWorld(location, m_canvasSize); }

// --- drawing ---------------------------------------------------------------------------------

BubbleCanvasView::FrameInputs BubbleCanvasView::frameInputs() const
{
    return {size(),        m_physics->camScale(), m_physics->camX(), m_physics->camY(), m_physics->hoveredNodeID(),
            m_dragNodeID, m_isBursting,           m_physics->nodes()};
}

bool BubbleCanvasView::showsInputs(const FrameInputs& inputs) const
{
    return inputs.size == QSizeF(size()) && inputs.camScale == m_physics->camScale() &&
           inputs.camX == m_physics->camX() && inputs.camY == m_physics->camY() && inputs.held == m_dragNodeID &&
           inputs.bursting == m_isBursting && inputs.hovered == m_physics->hoveredNodeID() &&
           inputs.nodes == m_physics->nodes();
}

bool BubbleCanvasView::needsFrame() const { return !m_shown || !showsInputs(*m_shown); }

void BubbleCanvasView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Only a final frame painted over all of the widget's visible part, into the window's own
    // buffer (not a grab), is what the screen shows.
    QBackingStore* store = window()->backingStore();
    const bool onScreen = store && p.paintEngine() && p.paintEngine()->paintDevice() == store->paintDevice() &&
                          (visibleRegion() - event->region()).isEmpty();
    std::optional<FrameInputs> inputs;
    if (m_showsBubbles && onScreen) inputs = frameInputs();
    m_shown.reset();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const QBrush outside = palette().brush(backgroundRole());
    if (!m_showsBubbles) {
        CanvasPaint::fillRoundedOver(p, area, Qt::black, cornerRadius, outside);
        drawEmptyState(p);
        return;
    }
    // The black layer under each band of the frame; its rounded corners only where they are.
    const bool final = paintFrame(p, size(), [&](QPainter& q, QRectF rows) {
        if (rows.top() < area.top() + cornerRadius || rows.bottom() > area.bottom() - cornerRadius) {
            CanvasPaint::fillRoundedOver(q, area, Qt::black, cornerRadius, outside);
        } else {
            q.fillRect(area, Qt::black);
        }
        clearWideVectorState();
    });
    if (final && inputs) m_shown = std::move(inputs);
}

void BubbleCanvasView::drawEmptyState(QPainter& p)
{
    const QRectF area = QRectF(rect()).adjusted(emptyPadding, emptyPadding, -emptyPadding, -emptyPadding);
    if (area.width() <= 0 || area.height() <= 0) return;
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QFont titleFont = StyleKit::caption();
    const QFont subtitleFont = StyleKit::callout();
    const QRectF titleBox = QFontMetricsF(titleFont, this).boundingRect(area, flags, m_emptyTitle);
    const QRectF subtitleBox = QFontMetricsF(subtitleFont, this).boundingRect(area, flags, m_emptySubtitle);
    const double height = titleBox.height() + emptySpacing + subtitleBox.height();
    const double top = area.center().y() - height / 2;
    p.setPen(StyleKit::secondary(palette()));
    p.setFont(titleFont);
    p.drawText(QRectF(area.left(), top, area.width(), titleBox.height()), flags, m_emptyTitle);
    p.setFont(subtitleFont);
    p.drawText(QRectF(area.left(), top + titleBox.height() + emptySpacing, area.width(), subtitleBox.height()), flags,
               m_emptySubtitle);
}

void BubbleCanvasView::drawFrame(QPainter& p, QSizeF size)
{
    paintFrame(p, size, [](QPainter&, QRectF) {});
}

void BubbleCanvasView::setBandRows(int rows) { bandRows = rows; }

bool BubbleCanvasView::paintFrame(QPainter& p, QSizeF size, const std::function<void(QPainter&, QRectF)>& background)
{
    m_physics->noteSize(size);
    // A zoom runs while the scale changed within the last few frames (pinch steps need not come
    // every frame).
    const double scale = m_physics->camScale();
    const bool zoomed = m_lastFrameScale > 0 && scale != m_lastFrameScale;
    m_framesSinceZoom = zoomed ? 0 : std::min(m_framesSinceZoom + 1, zoomQuietFrames);
    m_zoomStep = zoomed ? scale / m_lastFrameScale : 1;
    m_lastFrameScale = scale;
    ++m_frame;
    BubbleSpriteCache::beginFrame(m_framesSinceZoom < zoomQuietFrames);
    const std::optional<QString> hovered = m_physics->hoveredNodeID();
    const std::vector<BubbleNode>& nodes = m_physics->nodes();

    // The held bubble is drawn last, on top of the others.
    const BubbleNode* held = nullptr;
    if (m_dragNodeID) {
        const auto it = std::find_if(nodes.begin(), nodes.end(), [&](const BubbleNode& n) { return n.id == *m_dragNodeID; });
        if (it != nodes.end()) held = &*it;
    }
    std::vector<Piece> pieces;
    pieces.reserve(nodes.size());
    for (const BubbleNode& node : nodes) {
        if (&node == held) continue;
        if (auto piece = pieceOf(p, size, node, hovered)) pieces.push_back(std::move(*piece));
    }
    if (held) {
        if (auto piece = pieceOf(p, size, *held, hovered)) pieces.push_back(std::move(*piece));
    }

    // Sprites put down as they are go band by band; a scaled or directly drawn bubble is drawn
    // whole (Qt shares a tall scaled drawing out over its painting threads, a direct one would be
    // made again for each band), and so is one in a corner (its clip would be rasterised again
    // for each band). When the bands are painted at once, only a direct one stays whole, on this
    // thread: its rasteriser keeps tables for the main thread.
    std::vector<CanvasPaint::BandedPiece> bands;
    bands.reserve(pieces.size());
    // A picture put down as it is, on whole device pixels at its own density, is blended straight
    // into the frame's image where the painter allows it.
    const QTransform device = p.deviceTransform();
    for (const Piece& piece : pieces) {
        const bool direct = piece.picture.isNull();
        CanvasPaint::BandedPiece banded{direct ? piece.bounds : piece.drawn, direct || piece.scale != 1 || piece.inCorner, direct};
        if (!banded.whole && piece.picture.devicePixelRatio() == device.m11() && device.m11() == device.m22()) {
            const QPointF at = device.map(piece.drawn.topLeft());
            const QPoint pixel = at.toPoint();
            if (std::abs(at.x() - pixel.x()) < 1e-6 && std::abs(at.y() - pixel.y()) < 1e-6) {
                banded.picture = &piece.picture;
                banded.at = pixel;
            }
        }
        bands.push_back(banded);
    }
    const QFont font = QApplication::font();
    CanvasPaint::paintInBands(
        p, QRectF(QPointF(0, 0), size), bands, background,
        [&](QPainter& q, std::size_t i) { drawPiece(q, size, pieces[i], font); }, bandRows);

    if (m_isBursting) {
        p.save();
        CanvasPaint::clipRounded(p, size, cornerRadius);
        DreamBurst::draw(p, size, *m_physics, m_burstTitle);
        p.restore();
    }
    // A bubble whose sprite came, or that went, needs its direct picture no more.
    m_directPictures.removeIf([this](const auto& kept) { return kept.value().frame < m_frame; });
    BubbleSpriteCache::endFrame();
    return !m_isBursting && m_framesSinceZoom >= zoomQuietFrames &&
           std::all_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.ownSprite; });
}

std::optional<BubbleCanvasView::Piece> BubbleCanvasView::pieceOf(QPainter& p, QSizeF size, const BubbleNode& node,
                                                                 const std::optional<QString>& hovered)
{
    const QPointF c = m_physics->toView(QPointF(node.x, node.y), size);
    const double r = std::max(node.restR * node.scale * m_physics->camScale(), 1.5);
    if (r <= 3) return std::nullopt;
    // Off the canvas, glow and all: nothing to draw and nothing to bake.
    const double reach = BubbleSpriteCache::sideFor(BubbleSpriteCache::bucketRadius(r)) / 2;
    const QRectF bounds(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
    if (!bounds.intersects(QRectF(QPointF(0, 0), size))) return std::nullopt;

    int gemIndex;
    if (node.isDream) {
        if (m_isBursting && m_physics->burstProgress() >= 0.34 && m_burstTitle && node.caption == *m_burstTitle)
            return std::nullopt;
        gemIndex = 5 % satelliteCount();
    } else {
        gemIndex = ((node.tintIndex % satelliteCount()) + satelliteCount()) % satelliteCount();
    }
    const WatchPalette::Gem& gem = WatchPalette::satellite(node.isDream ? 5 : node.tintIndex);
    const double lift = hovered && *hovered == node.id ? 1.16 : 1.0;
    const double glowBoost = node.isFocal ? 1.16 : (node.isDream ? 1.22 : 1.0);

    // Images land on whole device pixels (the painter's own scale: a widget rendered into an
    // image of another density paints at the image's).
    const double dpr = p.deviceTransform().m11() > 0 ? p.deviceTransform().m11() : 1.0;
    const auto onPixels = [dpr](double v) { return std::round(v * dpr) / dpr; };

    // What to draw, and where: the sprite 1:1; else a stand-in, 1:1 once resampled to this size
    // or when close enough to it, else the nearest size of the same look scaled to the disc; else
    // the bubble itself.
    Piece piece{&node, &gem, c, r, lift, BubbleSpriteCache::image(gemIndex, gem, r, lift, glowBoost, node.caption, node.isDream),
                1, bounds, bounds, false};
    piece.ownSprite = !piece.picture.isNull();
    if (piece.picture.isNull()) {
        if (auto standIn = BubbleSpriteCache::standIn(gemIndex, r, lift, glowBoost, node.caption, node.isDream)) {
            piece.picture = std::move(standIn->image);
            if (!BubbleSpriteCache::closeEnough(r, standIn->radius))
                piece.scale = BubbleSpriteCache::bucketRadius(r) / standIn->radius;
        }
    }
    // Not while a zoom runs: the next frame would want another size.
    if (piece.picture.isNull() && m_zoomStep == 1) piece.picture = directPicture(p, gem, r, lift, node.caption);
    if (!piece.picture.isNull()) {
        const double k = piece.scale;
        const QSizeF side = piece.picture.deviceIndependentSize() * k;
        const QRectF box = centredRect(c, side);
        piece.drawn = QRectF(QPointF(onPixels(box.left()), onPixels(box.top())),
                             k == 1 ? side : QSizeF(onPixels(side.width()), onPixels(side.height())));
    }
    // A stand-in put down at its own size may reach a little past the bubble's bounds.
    piece.inCorner = CanvasPaint::reachesCorner(bounds.united(piece.drawn), size, cornerRadius);
    // A zoom that goes on as it went takes the bubble to this size in the next frame.
    if (const double next = r * m_zoomStep;
        m_zoomStep != 1 && BubbleSpriteCache::bucketRadius(next) != BubbleSpriteCache::bucketRadius(r))
        BubbleSpriteCache::expect(gemIndex, next, lift, glowBoost, node.caption, node.isDream);
    return piece;
}

void BubbleCanvasView::drawPiece(QPainter& p, QSizeF size, const Piece& piece, const QFont& font)
{
    // A bubble in a rounded corner is cut by the corner; elsewhere the plain rectangle clips.
    // The corner's clip is the canvas around what is drawn only: the painter rasterises a clip
    // path over every row it spans, and again at each change of antialiasing below.
    if (piece.inCorner) {
        p.save();
        CanvasPaint::clipRoundedAround(p, size, cornerRadius, piece.drawn);
    }
    if (piece.picture.isNull()) {
        drawDirectly(p, *piece.gem, piece.centre, piece.radius, piece.lift, piece.node->caption, font);
    } else if (piece.scale == 1) {
        p.drawImage(piece.drawn.topLeft(), piece.picture);
    } else {
        // Smooth scaling: Qt's nearest-neighbour path for scaled images costs about twice as much
        // per pixel on one thread, where the smooth one is shared out over Qt's painting threads.
        // Onto whole device pixels without antialiasing: an antialiased scaled image goes through
        // Qt's path rasteriser, several times dearer on the main thread.
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawImage(piece.drawn, piece.picture);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    if (piece.inCorner) p.restore();
}

QImage BubbleCanvasView::directPicture(QPainter& p, const WatchPalette::Gem& gem, double r, double lift,
                                       const QString& caption)
{
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || device.m11() != device.m22()) return {};
    const DirectKey key{&gem, r, lift, caption, device.m11()};
    if (const auto it = m_directPictures.find(key); it != m_directPictures.end()) {
        it->frame = m_frame;
        return it->image;
    }
    // A square of whole device pixels, even, so the bubble's centre is a pixel corner; the
    // picture is put down on whole pixels, as sprites are.
    const double scale = key.scale;
    const int side = 2 * int(std::ceil((r + BubbleRenderer::rimWidth(r)) * scale + 2));
    QImage picture = CanvasPaint::transparentImage(QSize(side, side), scale);
    if (picture.isNull()) return {};
    {
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing);
        drawDirectly(q, gem, QPointF(side / 2.0 / scale, side / 2.0 / scale), r, lift, caption, QApplication::font());
    }
    m_directPictures.insert(key, {picture, m_frame});
    return picture;
}

void BubbleCanvasView::drawDirectly(QPainter& p, const WatchPalette::Gem& gem, QPointF c, double r, double lift,
                                    const QString& caption, const QFont& font)
{
    if (!DirectBubble::compose(p, gem, c, r, lift)) DirectBubble::paint(p, gem, c, r, lift);
    const double fs = BubbleSpriteCache::fontSizeFor(r);
    BubbleSpriteCache::drawCaption(p, c, BubbleSpriteCache::fitCaption(caption, r, fs), fs, font);
}

// --- input -----------------------------------------------------------------------------------

void BubbleCanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_canvasSize = QSizeF(size());
    m_controls->move(int(width() - m_controls->width() - controlsPadding),
                     int(height() - m_controls->height() - controlsPadding));
}

std::optional<BubbleNode> BubbleCanvasView::hitNode(QPointF w) const
{
    const std::vector<BubbleNode>& nodes = m_physics->nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (distance(QPointF(it->x, it->y), w) <= it->restR * it->scale) return *it;
    }
    return std::nullopt;
}

void BubbleCanvasView::updatePointer(QPointF location)
{
    if (m_canvasSize.width() <= 8 || m_canvasSize.height() <= 8) return;
    const QPointF w = toWorld(location);
    m_physics->setPointer(w);
    const auto node = hitNode(w);
    m_physics->setHovered(node ? std::optional<QString>(node->id) : std::nullopt);
}

void BubbleCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_showsBubbles || m_pressAt) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The drag gesture starts at the press itself: a press on a bubble grabs it at once.
    m_pressAt = event->position();
    dragChanged(event->position());
}

void BubbleCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_showsBubbles) return;
    if (m_pressAt) {
        dragChanged(event->position());
    } else if (event->buttons() == Qt::NoButton) {
        updatePointer(event->position());
    }
}

void BubbleCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragEnded(event->position());
}

void BubbleCanvasView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_showsBubbles && !m_pressAt) m_physics->clearPointer();
}

void BubbleCanvasView::dragChanged(QPointF location)
{
    if (m_dragNodeID) {
        const QPointF w = toWorld(location);
        m_physics->dragTo(w, *m_dragNodeID);
        m_physics->setPointer(w);
        m_physics->setHovered(m_dragNodeID);
        return;
    }
    if (m_panLast) {
        m_physics->panBy(location - *m_panLast);
        m_panLast = location;
        return;
    }
    if (distance(*m_pressAt, location) > panThreshold) {
        // The pan starts here: the way to this point does not move the camera.
        m_panLast = location;
        m_physics->clearPointer();
        return;
    }
    if (m_canvasSize.width() > 8) {
        const QPointF w = toWorld(location);
        if (const auto node = hitNode(w)) {
            m_dragNodeID = node->id;
            m_physics->beginDrag(node->id, w);
            m_physics->setPointer(w);
            m_physics->setHovered(node->id);
            return;
        }
    }
    updatePointer(location);
}

void BubbleCanvasView::dragEnded(QPointF location)
{
    const bool click = distance(*m_pressAt, location) < clickThreshold;
    m_pressAt.reset();
    if (m_dragNodeID) {
        m_dragNodeID.reset();
        if (click) handleTap(location);
        m_physics->endDrag();
    } else if (!m_panLast) {
        if (click) handleTap(location);
    } else {
        m_panLast.reset();
    }
    m_physics->clearPointer();
}

void BubbleCanvasView::handleTap(QPointF location)
{
    if (m_canvasSize.width() > 8 && m_canvasSize.height() > 8) {
        if (const auto node = hitNode(toWorld(location))) {
            if (node->isDream) {
                Q_EMIT dreamClicked();
                return;
            }
            if (node->tagId) {
                for (const TagStat& tag : m_tags) {
                    if (BubblePhysicsEngine::tagKey(tag) == *node->tagId) {
                        Q_EMIT tagSelected(tag);
                        return;
                    }
                }
            }
        }
    }
    Q_EMIT backgroundClicked();
}

bool BubbleCanvasView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            pinchEnded();
            return true;
        case Qt::ZoomNativeGesture:
            // The platform sends each step's change; the magnification is relative to the start.
            m_pinchSum += gesture->value();
            if (m_showsBubbles) pinchChanged(1 + m_pinchSum);
            return true;
        case Qt::EndNativeGesture:
            pinchEnded();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void BubbleCanvasView::pinchChanged(double m)
{
    // A pinch is recognised once it has changed the scale by a hundredth.
    if (!m_pinchRecognised) {
        if (std::abs(m - 1) < 0.01) return;
        m_pinchRecognised = true;
    }
    const double factor = m / std::max(0.01, m_pinchAccum);
    m_pinchAccum = m;
    m_physics->zoomBy(factor, std::nullopt, m_canvasSize);
}

void BubbleCanvasView::pinchEnded()
{
    m_pinchAccum = 1;
    m_pinchSum = 0;
    m_pinchRecognised = false;
}
