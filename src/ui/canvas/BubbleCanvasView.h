#pragma once

#include "canvas/BubbleNode.h"
#include "vault/TagStat.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class BubblePhysicsEngine;
class BubbleZoomControls;
class FrameTicker;
class QFont;
namespace WatchPalette {
struct Gem;
}

// The drawing and input surface of the bubble skin. It shows the bubbles of an engine that its
// host owns, syncs and starts: every display frame it draws each bubble from its cached sprite
// (or, while that bakes, from another size of it, or directly), the held bubble on top, and the
// dream burst while one runs. Hover, drags, pinches and clicks become engine calls (pointer,
// dragging, panning, zooming) and the three signals. With no bubbles it shows two lines of text
// on black instead, without input or zoom controls. It holds no simulation state of its own.
class BubbleCanvasView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double panThreshold = 6;    // points a press off the bubbles travels before it pans
    static constexpr double clickThreshold = 4;  // a release nearer than this to the press is a click
    static constexpr double cornerRadius = 12;

    explicit BubbleCanvasView(BubblePhysicsEngine& physics, QWidget* parent = nullptr);
    ~BubbleCanvasView() override;

    BubblePhysicsEngine& physics() const { return *m_physics; }

    // All tags of the workspace: a clicked bubble is turned back into its tag through them.
    void setTags(const QList<TagStat>& tags) { m_tags = tags; }
    const QList<TagStat>& tags() const { return m_tags; }
    // Carried for the host; not read here.
    void setSelectedNames(const QStringList& names) { m_selectedNames = names; }
    const QStringList& selectedNames() const { return m_selectedNames; }
    void setLatestDreamTitle(const std::optional<QString>& title) { m_latestDreamTitle = title; }
    const std::optional<QString>& latestDreamTitle() const { return m_latestDreamTitle; }
    // The two lines shown while there are no bubbles.
    void setEmptyTexts(const QString& title, const QString& subtitle);
    // The dream-burst reveal is running, for the dream bubble captioned `title`.
    void setBursting(bool bursting) { m_isBursting = bursting; }
    bool isBursting() const { return m_isBursting; }
    void setBurstTitle(const std::optional<QString>& title) { m_burstTitle = title; }
    const std::optional<QString>& burstTitle() const { return m_burstTitle; }

    // The size the pointer is mapped with: the widget's, from its first layout on.
    QSizeF canvasSize() const { return m_canvasSize; }
    // The bubble under a world point, the last in the engine's list first, by its world radius.
    std::optional<BubbleNode> hitNode(QPointF world) const;
    const std::optional<QString>& heldNodeId() const { return m_dragNodeID; }
    bool isPanning() const { return m_panLast.has_value(); }

    // One frame of bubbles (without the black layer) at `size`, as the widget paints it.
    void drawFrame(QPainter& p, QSizeF size);
    // Device rows per band of a frame (below 1: the frame in one pass), for tests.
    static void setBandRows(int rows);
    // One bubble painted with gradients alone, for a frame in which it has no sprite.
    static void drawDirectly(QPainter& p, const WatchPalette::Gem& gem, QPointF centre, double radius, double lift,
                             const QString& caption, const QFont& font);

    FrameTicker& frameTicker() const { return *m_ticker; }
    // Whether a display frame would draw something else than the screen shows: the bubbles, the
    // camera, the hover, the held bubble, the burst or the size changed since the last final
    // frame, or that frame still waited for sprites. Display frames repaint only then.
    bool needsFrame() const;
    BubbleZoomControls& zoomControls() const { return *m_controls; }

Q_SIGNALS:
    void tagSelected(const TagStat& tag);
    void backgroundClicked();
    void dreamClicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hasBubbles() const;
    void nodesChanged();
    void resetGestures();
    void drawEmptyState(QPainter& p);
    // One bubble as the frame puts it down: its picture (null: drawn directly) and where.
    struct Piece {
        const BubbleNode* node = nullptr;
        const WatchPalette::Gem* gem = nullptr;
        QPointF centre;
        double radius = 0;
        double lift = 1;
        QImage picture;
        double scale = 1;  // of the picture: 1 is put down as it is
        QRectF bounds;     // the bubble's glow and all
        QRectF drawn;      // where the picture lands
        bool inCorner = false;
        bool ownSprite = false;  // its own sprite, put down as it is: later frames draw it alike
    };
    // Whether the frame is final: every bubble drawn from its own sprite, no zoom or burst
    // running, so that the next frame from the same inputs draws the same picture.
    bool paintFrame(QPainter& p, QSizeF size, const std::function<void(QPainter&, QRectF)>& background);
    // What a frame is drawn from: the engine's bubbles, camera and hover, the held bubble, the
    // burst and the size.
    struct FrameInputs {
        QSizeF size;
        double camScale = 1;
        double camX = 0;
        double camY = 0;
        std::optional<QString> hovered;
        std::optional<QString> held;
        bool bursting = false;
        std::vector<BubbleNode> nodes;
        bool operator==(const FrameInputs&) const = default;
    };
    FrameInputs frameInputs() const;
    bool showsInputs(const FrameInputs& inputs) const;
    std::optional<Piece> pieceOf(QPainter& p, QSizeF size, const BubbleNode& node, const std::optional<QString>& hovered);
    void drawPiece(QPainter& p, QSizeF size, const Piece& piece, const QFont& font);
    // A bubble drawn directly, as a picture of its own kept for the frames its sprite still
    // bakes in: drawing a hundred bubbles directly in each of those frames slows them, and with
    // them the bakes, which start with the frames. Null where the painter rotates or shears; the
    // frame does not ask while a zoom runs.
    QImage directPicture(QPainter& p, const WatchPalette::Gem& gem, double radius, double lift, const QString& caption);
    struct DirectKey {
        const WatchPalette::Gem* gem = nullptr;
        double radius = 0;
        double lift = 1;
        QString caption;
        double scale = 1;
        bool operator==(const DirectKey&) const = default;
    };
    friend std::size_t qHash(const DirectKey& key, std::size_t seed = 0)
    {
        return qHashMulti(seed, quintptr(key.gem), key.radius, key.lift, key.caption, key.scale);
    }
    struct DirectPicture {
        QImage image;
        quint64 frame = 0;  // the last frame that showed it
    };
    void updatePointer(QPointF location);
    void dragChanged(QPointF location);
    void dragEnded(QPointF location);
    void pinchChanged(double magnification);
    void pinchEnded();
    void handleTap(QPointF location);
    QPointF toWorld(QPointF location) const;

    BubblePhysicsEngine* m_physics;
    QList<TagStat> m_tags;
    QStringList m_selectedNames;
    std::optional<QString> m_latestDreamTitle;
    QString m_emptyTitle;
    QString m_emptySubtitle;
    bool m_isBursting = false;
    std::optional<QString> m_burstTitle;

    QHash<DirectKey, DirectPicture> m_directPictures;
    // The inputs of the final frame on screen, while nothing has changed since: a display frame
    // would draw it again.
    std::optional<FrameInputs> m_shown;
    quint64 m_frame = 0;

    QSizeF m_canvasSize{0, 0};
    bool m_showsBubbles = false;
    // Gesture state: a held bubble or a pan, never both.
    std::optional<QString> m_dragNodeID;
    std::optional<QPointF> m_panLast;
    std::optional<QPointF> m_pressAt;  // where the running drag gesture began
    double m_pinchAccum = 1;
    double m_pinchSum = 0;  // the platform's zoom steps since the pinch began
    bool m_pinchRecognised = false;
    // The camera's scale at the last frame drawn (0 before the first), and the frames since it
    // last changed.
    double m_lastFrameScale = 0;
    int m_framesSinceZoom = 1 << 20;
    double m_zoomStep = 1;  // the scale of this frame over the last one's

    FrameTicker* m_ticker;
    BubbleZoomControls* m_controls;
};
