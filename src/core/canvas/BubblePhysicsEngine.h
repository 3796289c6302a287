#pragma once

#include "canvas/BubbleNode.h"
#include "canvas/SerialWorker.h"
#include "vault/TagStat.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

// The model behind the bubble skin: one node per tag plus one for the latest unread dream, kept
// alive as a small soft-body simulation, and the 2-D camera the canvas maps world points with.
//
// Everything public is called on the main thread. A 30 Hz timer snapshots the state and hands
// one physics step to a serial background thread, which works on its own copy of the nodes; the
// result is merged back on the main thread, by id, only when something visibly moved. The lock
// guards the node list against that thread and the pointer, hover and drag state it reads; the
// camera, size, timer and burst fields live on the main thread alone.
class BubblePhysicsEngine final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<BubbleNode> nodes READ nodes NOTIFY nodesChanged)
    Q_PROPERTY(bool isBursting READ isBursting NOTIFY isBurstingChanged)
    Q_PROPERTY(double burstProgress READ burstProgress NOTIFY burstProgressChanged)
    Q_PROPERTY(double tickHz READ tickHz NOTIFY tickHzChanged)
    Q_PROPERTY(double camScale READ camScale NOTIFY camScaleChanged)

public:
    static constexpr int maxActiveBubbles = 80;  // lower bound of the node budget
    static constexpr int physicsCap = 300;       // upper bound of the node budget
    static constexpr double minZoom = 0.08;
    static constexpr double maxZoom = 4.0;
    static constexpr double burstDuration = 1.5;
    static constexpr const char* physicsQueueLabel = "plivet.bubblePhysics";
    static QString dreamNodeId();  // "__dream__"

    // Everything one physics step needs, taken on the main thread at a tick.
    struct StepInput {
        double dt = 0;
        std::optional<QPointF> pointer;
        std::optional<QString> hoveredID;
        std::optional<QString> dragID;
        QSizeF viewSize;
        double zoom = 1;
        QPointF camCenter;
        bool magnetActive = false;
        bool bursting = false;
    };

    explicit BubblePhysicsEngine(QObject* parent = nullptr);
    ~BubblePhysicsEngine() override;

    // Published state.
    const std::vector<BubbleNode>& nodes() const { return m_nodes; }
    bool isBursting() const { return m_isBursting; }
    double burstProgress() const { return m_burstProgress; }
    double tickHz() const { return m_tickHz; }
    double camScale() const { return m_camScale; }
    // The world point at the centre of the view.
    double camX() const { return m_camX; }
    double camY() const { return m_camY; }
    bool userAdjustedCamera() const { return m_userAdjustedCamera; }
    bool isRunning() const { return m_timer.isActive(); }
    // A refit is waiting for the view size to settle.
    bool refitPending() const { return m_fitTimer.isActive(); }

    // The id of a tag's bubble: its canonical id lower-cased, else its name lower-cased.
    static QString tagKey(const TagStat& tag);

    // Rebuilds the nodes from the (already thinned) tags; selected tags are always kept, and a
    // dream title adds the dream bubble. Surviving bubbles keep their place, motion and size.
    void sync(const QList<TagStat>& tags, const QList<TagStat>& selected, const std::optional<QString>& dreamTitle);
    void startAutoUpdate();
    // Stops the timer and empties the canvas; the camera, pointer and drag state stay.
    void stop();

    void noteSize(QSizeF size);
    void fitCamera();
    void zoomBy(double factor, std::optional<QPointF> anchorView, QSizeF viewSize);
    // The background was dragged by `delta` view points: the camera moves against it.
    void panBy(QPointF delta);
    QPointF toView(QPointF world, QSizeF viewSize) const;
    QPointF toWorld(QPointF view, QSizeF viewSize) const;

    void setPointer(QPointF world);
    void clearPointer();
    void setHovered(const std::optional<QString>& id);
    std::optional<QString> hoveredNodeID() const;

    void beginDrag(const QString& id, QPointF at);
    void dragTo(QPointF world, const QString& id);
    void endDrag();

    void setBursting(bool bursting);

    // The timer's action: bookkeeping, then one step submitted to the physics thread.
    void tick();
    // The bookkeeping half of a tick (rate, clock, burst, snapshot) without submitting the step;
    // none when there is nothing to simulate or no time has passed.
    std::optional<StepInput> prepareTick();
    // Blocks until every submitted step has run; their merges are then waiting in the main
    // thread's event queue.
    void finishPendingSteps() { m_physicsQueue.waitUntilIdle(); }
    // Merges a finished step into the live nodes by id (main thread).
    void applyIntegration(const std::vector<BubbleNode>& integrated);

    // One physics step over `nodes` at the media time; returns the largest motion of a bubble
    // in world points (easing of the size and movement; pushes and bounds do not count).
    static double integrate(std::vector<BubbleNode>& nodes, double dt, std::optional<QPointF> pointer,
                            const std::optional<QString>& hoveredID, const std::optional<QString>& dragID,
                            QSizeF viewSize, double zoom, QPointF camCenter, bool magnetActive);
    // The same step at media time `t`.
    static double integrateAt(double t, std::vector<BubbleNode>& nodes, double dt, std::optional<QPointF> pointer,
                              const std::optional<QString>& hoveredID, const std::optional<QString>& dragID,
                              QSizeF viewSize, double zoom, QPointF camCenter, bool magnetActive);

    // Seconds of the monotonic clock.
    static double mediaTime();
    // Replaces the clock the main-thread bookkeeping reads (ticks, drags, the burst); the physics
    // step itself always reads mediaTime().
    void setMediaClock(std::function<double()> clock);

Q_SIGNALS:
    void nodesChanged();
    void isBurstingChanged();
    void burstProgressChanged();
    void tickHzChanged();
    void camScaleChanged();
    // A drag started, moved or ended.
    void changed();

private:
    Q_INVOKABLE void mergeFinishedSteps();
    void runStep(const StepInput& input);
    bool applyLocked(const std::vector<BubbleNode>& integrated);
    double now() const { return m_clock(); }
    double uniform(double low, double high);
    void setIsBursting(bool v);
    void setBurstProgress(double v);
    void setTickHz(double v);
    void setCamScale(double v);

    // Guarded by m_lock (written only on the main thread; read there without the lock).
    std::vector<BubbleNode> m_nodes;
    // Guarded by m_lock.
    std::optional<QPointF> m_pointer;
    bool m_pointerActive = false;
    bool m_pointerEngaged = false;
    std::optional<QPointF> m_lastPointerPos;
    std::optional<QString> m_hoveredID;
    std::optional<QString> m_dragID;
    QPointF m_dragOffset;
    std::optional<QPointF> m_lastDragPos;
    double m_lastDragAt = 0;
    std::deque<std::vector<BubbleNode>> m_finished;  // steps waiting for the merge
    mutable std::mutex m_lock;

    // Main thread only.
    bool m_isBursting = false;
    double m_burstProgress = 0;
    double m_tickHz = 0;
    double m_camScale = 1;
    double m_fpsWindowStart = 0;
    int m_fpsWindowCount = 0;
    double m_burstStartedAt = 0;
    double m_lastTick = 0;
    double m_camX = 0;
    double m_camY = 0;
    bool m_userAdjustedCamera = false;
    QSizeF m_lastSize{0, 0};
    int m_lastFitCount = 0;
    QTimer m_timer;
    QTimer m_fitTimer;
    std::function<double()> m_clock;
    std::mt19937_64 m_random;

    // Last, so it is destroyed first: its thread is joined before any state above goes away.
    SerialWorker m_physicsQueue;
};
