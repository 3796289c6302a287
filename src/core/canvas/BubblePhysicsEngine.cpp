/*
 * Keeps the bubbles of the canvas moving and the camera framing them. sync builds the node list;
 * each timer tick then gathers pointer, drag and camera state into a snapshot, and runStep
 * integrates a copy of the nodes on the physics queue. Its result waits in m_finished until the
 * main thread merges it into the live nodes by id. m_lock guards the nodes, the mailbox and the
 * pointer and drag state; the camera, burst and timing fields are used without it and belong to
 * the main thread. nodesChanged goes out only after the lock is released.
 */
#include "canvas/BubblePhysicsEngine.h"

#include "canvas/WatchPalette.h"
#include "foundation/Text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr double tickInterval = 1.0 / 30;
constexpr double publishThreshold = 0.05;
// Serves twice: as the smallest zoom ever divided by, and as the smallest zoom change zoomBy acts
// on.
constexpr double zoomEpsilon = 0.0001;

bool sizeChangedMoreThan(QSizeF a, QSizeF b, double limit)
{
    return std::abs(a.width() - b.width()) > limit || std::abs(a.height() - b.height()) > limit;
}

}  // namespace

QString BubblePhysicsEngine::dreamNodeId() { return QStringLiteral("__dream__"); }

BubblePhysicsEngine::BubblePhysicsEngine(QObject* parent)
    : QObject(parent), m_clock(&BubblePhysicsEngine::mediaTime), m_random(std::random_device{}()),
      m_physicsQueue(physicsQueueLabel)
{
    // Qt's default coarse timer may stray by about 5 percent of its interval; the precise one
    // holds the beat near 30 ticks a second.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(std::chrono::milliseconds(33));
    connect(&m_timer, &QTimer::timeout, this, &BubblePhysicsEngine::tick);

    // Fits the camera once the view size has been quiet for 300 ms, since noteSize restarts the
    // wait with each change.
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(std::chrono::milliseconds(300));
    connect(&m_fitTimer, &QTimer::timeout, this, [this] {
        // Only the answer leaves the locked block, because fitCamera takes m_lock itself.
        bool hasNodes;
        {
            std::lock_guard lock(m_lock);
            hasNodes = !m_nodes.empty();
        }
        if (hasNodes) fitCamera();
    });
}

BubblePhysicsEngine::~BubblePhysicsEngine() = default;

// Seconds on a clock that never runs backwards. Its zero point is arbitrary, so only differences
// mean anything.
double BubblePhysicsEngine::mediaTime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void BubblePhysicsEngine::setMediaClock(std::function<double()> clock)
{
    // An empty function restores the default clock, so m_clock can be called at any time.
    m_clock = clock ? std::move(clock) : std::function<double()>(&BubblePhysicsEngine::mediaTime);
}

// The standard distribution leaves out its upper bound, so the bound is moved up by one double and
// `high` itself can be drawn.
double BubblePhysicsEngine::uniform(double low, double high)
{
    // Closed range, as the placement asks for.
    std::uniform_real_distribution<double> dist(low, std::nextafter(high, std::numeric_limits<double>::infinity()));
    return dist(m_random);
}

// A bubble's identity across syncs: the canonical id, or the name where there is none,
// lower-cased. Without canonical ids, "Travel" and "travel" therefore share one bubble.
QString BubblePhysicsEngine::tagKey(const TagStat& tag)
{
    return Text::lowercased(tag.canonicalId.isEmpty() ? tag.name : tag.canonicalId);
}

// --- published setters (main thread) ---------------------------------------------------------

void BubblePhysicsEngine::setIsBursting(bool v)
{
    // Observers hear only of real changes; the other three setters keep the same rule.
    if (m_isBursting == v) return;
    m_isBursting = v;
    Q_EMIT isBurstingChanged();
}

void BubblePhysicsEngine::setBurstProgress(double v)
{
    if (m_burstProgress == v) return;
    m_burstProgress = v;
    Q_EMIT burstProgressChanged();
}

void BubblePhysicsEngine::setTickHz(double v)
{
    if (m_tickHz == v) return;
    m_tickHz = v;
    Q_EMIT tickHzChanged();
}

void BubblePhysicsEngine::setCamScale(double v)
{
    if (m_camScale == v) return;
    m_camScale = v;
    Q_EMIT camScaleChanged();
}

// --- sync ------------------------------------------------------------------------------------

void BubblePhysicsEngine::sync(const QList<TagStat>& tags, const QList<TagStat>& selected,
                               const std::optional<QString>& dreamTitle)
{
    // The dream takes one place of the budget. The loop below looks at no more than the first
    // `budget` tags, and a repeated key uses up its place without giving a bubble.
    const int d = dreamTitle ? 1 : 0;
    const qsizetype budget = std::min<qsizetype>(std::max<qsizetype>(tags.size(), maxActiveBubbles), physicsCap) - d;

    // The kept tags with their keys; a key seen before keeps its first tag, so ids stay unique.
    QList<const TagStat*> taken;
    QStringList keys;
    QSet<QString> collected;
    for (qsizetype i = 0; i < std::min(budget, tags.size()); ++i) {
        const QString key = tagKey(tags[i]);
        if (collected.contains(key)) continue;
        collected.insert(key);
        taken.append(&tags[i]);
        keys.append(key);
    }
    // Selected tags join even when the budget is spent, so a selection is never missing from the
    // canvas and the total may pass physicsCap.
    for (const TagStat& tag : selected) {
        const QString key = tagKey(tag);
        if (collected.contains(key)) continue;
        collected.insert(key);
        taken.append(&tag);
        keys.append(key);
    }

    // Starts at 1 so the radius formula never divides by zero. With a largest count of 16, a tag
    // counted 4 times rests at 18 × √(4/16) + 18 = 27, and the largest at 36.
    int maxCount = 1;
    for (const TagStat* tag : taken) maxCount = std::max(maxCount, tag->count);

    // The first tag whose name holds both the year and the month character, such as "2024年5月",
    // becomes the focal bubble.
    std::optional<QString> focalKey;
    for (qsizetype i = 0; i < taken.size() && !focalKey; ++i) {
        if (taken[i]->name.contains(QStringLiteral("年")) && taken[i]->name.contains(QStringLiteral("月"))) focalKey = keys[i];
    }
    // Otherwise the highest count wins; the strict comparison leaves a tie with the earlier tag.
    if (!focalKey && !taken.isEmpty()) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < taken.size(); ++i) {
            if (taken[i]->count > taken[best]->count) best = i;
        }
        focalKey = keys[best];
    }

    QHash<QString, BubbleNode> previous;
    {
        std::lock_guard lock(m_lock);
        previous.reserve(qsizetype(m_nodes.size()));
        for (const BubbleNode& node : m_nodes) previous.insert(node.id, node);
    }

    std::vector<BubbleNode> next;
    next.reserve(std::size_t(taken.size()) + 1);
    for (qsizetype i = 0; i < taken.size(); ++i) {
        const TagStat& tag = *taken[i];
        BubbleNode node;
        node.id = keys[i];
        node.tagId = keys[i];
        node.isDream = false;
        node.caption = tag.name;
        // New bubbles spiral outward from the world's origin: index 0 lies at distance 46, index 4
        // at 30 × 2 + 46 = 106.
        const double angle = 2.39996 * double(i);
        const double distance = 30 * std::sqrt(double(i)) + 46;
        node.x = distance * std::cos(angle);
        node.y = distance * std::sin(angle);
        node.vx = uniform(-40, 40);
        node.vy = uniform(-40, 40);
        // A negative count cannot come from the vault; treated as 0 so no NaN enters the step.
        node.restR = 18 * std::sqrt(double(std::max(tag.count, 0)) / double(maxCount)) + 18;
        node.scale = 1;
        node.tintIndex = WatchPalette::tagSlot(tag.name);
        node.isFocal = focalKey && keys[i] == *focalKey;
        node.phase = 1.17 * double(i) + uniform(0, 2);
        // A bubble that was already there keeps its place, speed and scale, so a sync does not
        // make it jump; its other fields are the fresh ones.
        if (const auto it = previous.constFind(node.id); it != previous.constEnd()) {
            node.x = it->x;
            node.y = it->y;
            node.vx = it->vx;
            node.vy = it->vy;
            node.scale = it->scale;
        }
        next.push_back(std::move(node));
    }

    // The iterator is used again in the refit test below, so `previous` must not be modified from
    // here on.
    const auto previousDream = previous.constFind(dreamNodeId());
    const bool hadDream = previousDream != previous.constEnd();
    if (dreamTitle) {
        BubbleNode dream;
        dream.id = dreamNodeId();
        dream.isDream = true;
        dream.caption = *dreamTitle;
        // A new or renamed dream appears in the middle of the view; one with the same title goes
        // on from where it was.
        dream.x = m_camX;
        dream.y = m_camY;
        dream.vx = uniform(-50, 50);
        dream.vy = uniform(-50, 50);
        dream.restR = 54;
        dream.scale = 1;
        dream.tintIndex = 5;
        dream.isFocal = false;
        dream.phase = 2.4;
        if (hadDream && previousDream->caption == *dreamTitle) {
            dream.x = previousDream->x;
            dream.y = previousDream->y;
            dream.vx = previousDream->vx;
            dream.vy = previousDream->vy;
            dream.scale = previousDream->scale;
        }
        next.push_back(std::move(dream));
    }

    const int count = int(next.size());
    bool changed;
    bool dragging;
    {
        std::lock_guard lock(m_lock);
        changed = m_nodes != next;
        // A step still running holds a copy of the old list. That does no harm, because
        // applyLocked matches by id and skips bubbles that are gone.
        m_nodes = std::move(next);
        dragging = m_dragID.has_value();
    }
    if (changed) Q_EMIT nodesChanged();

    // Refits when the canvas was empty, when a dream appears or changes its title, or when the
    // count has doubled since the last fit made here, with 8 as the least. After a fit at 10
    // bubbles the next comes at 20; after one at 3 it comes at 8.
    const bool refit = previous.isEmpty() || (dreamTitle && !hadDream) ||
                       (dreamTitle && hadDream && previousDream->caption != *dreamTitle) ||
                       count >= std::max(2 * m_lastFitCount, 8);
    // A refit during a drag would shift the world under the pointer. Skipping it leaves
    // m_lastFitCount alone, so the count test can still succeed at a later sync.
    if (refit && !dragging) {
        // Cleared here too because fitCamera returns early while the view has no usable size; a
        // later size change can then still start a fit.
        m_userAdjustedCamera = false;
        fitCamera();
        m_lastFitCount = std::max(count, 1);
    }
}

// --- timer -----------------------------------------------------------------------------------

void BubblePhysicsEngine::startAutoUpdate()
{
    m_timer.stop();
    // Zero marks "no tick yet", so time spent paused does not count as a step.
    m_lastTick = 0;
    m_timer.start();
}

// Empties the canvas as well as stopping the timer. Steps still under way then merge into nothing,
// as applyLocked ignores an empty list, and ticks do nothing until sync supplies nodes again.
void BubblePhysicsEngine::stop()
{
    m_timer.stop();
    bool hadNodes;
    {
        std::lock_guard lock(m_lock);
        hadNodes = !m_nodes.empty();
        m_nodes.clear();
    }
    if (hadNodes) Q_EMIT nodesChanged();
    setIsBursting(false);
    setBurstProgress(0);
    m_burstStartedAt = 0;
    m_lastTick = 0;
    setTickHz(0);
    m_fpsWindowStart = 0;
    m_fpsWindowCount = 0;
}

void BubblePhysicsEngine::tick()
{
    if (auto input = prepareTick()) {
        // The input travels by value, so the step reads no camera or pointer field that the main
        // thread may be changing.
        m_physicsQueue.submit([this, in = std::move(*input)] { runStep(in); });
    }
}

// Gives no input when there are no nodes or the clock has not advanced.
std::optional<BubblePhysicsEngine::StepInput> BubblePhysicsEngine::prepareTick()
{
    {
        std::lock_guard lock(m_lock);
        if (m_nodes.empty()) return std::nullopt;
    }
    const double t = now();

    // The tick rate is measured over windows of at least a second and published only when it moves
    // by more than 1.5: a reading of 30.9 after 30 changes nothing.
    if (m_fpsWindowStart == 0) m_fpsWindowStart = t;
    m_fpsWindowCount += 1;
    if (t - m_fpsWindowStart >= 1) {
        const double rate = m_fpsWindowCount / (t - m_fpsWindowStart);
        if (std::abs(rate - m_tickHz) > 1.5) setTickHz(rate);
        m_fpsWindowStart = t;
        m_fpsWindowCount = 0;
    }

    double dt = m_lastTick == 0 ? 1.0 / 60 : t - m_lastTick;
    // Leaves m_lastTick as it was, so the next tick measures from the last one that counted.
    if (dt <= 0) return std::nullopt;
    m_lastTick = t;

    // Settled before the input is filled, so the tick that ends a burst already hands over
    // bursting as false. Observers see progress reach 1 before it returns to 0.
    if (m_isBursting && m_burstStartedAt > 0) {
        const double progress = std::min((t - m_burstStartedAt) / burstDuration, 1.0);
        setBurstProgress(progress);
        if (progress >= 1) {
            setIsBursting(false);
            m_burstStartedAt = 0;
            setBurstProgress(0);
        }
    }

    // After a stall the bubbles advance by at most a thirtieth of a second instead of leaping.
    // m_lastTick already holds the true time, so the rest is dropped and not caught up later.
    dt = std::min(dt, tickInterval);

    StepInput input;
    input.dt = dt;
    {
        std::lock_guard lock(m_lock);
        if (m_pointerActive) input.pointer = m_pointer;
        input.hoveredID = m_hoveredID;
        input.dragID = m_dragID;
        // A pointer that merely rests over the canvas does not count; see setPointer for when it
        // becomes engaged.
        input.magnetActive = m_dragID.has_value() || m_pointerEngaged;
    }
    input.viewSize = m_lastSize;
    input.zoom = m_camScale;
    input.camCenter = QPointF(m_camX, m_camY);
    input.bursting = m_isBursting;
    return input;
}

// Physics thread.
void BubblePhysicsEngine::runStep(const StepInput& in)
{
    // The lock is held only for the copy, so the main thread need not wait for the integration.
    std::vector<BubbleNode> copy;
    {
        std::lock_guard lock(m_lock);
        copy = m_nodes;
    }
    const double motion = integrate(copy, in.dt, in.pointer, in.hoveredID, in.dragID, in.viewSize, in.zoom,
                                   in.camCenter, in.magnetActive);
    // Once the bubbles have all but settled, results are dropped and observers are not woken;
    // during a burst every result goes through.
    if (motion < publishThreshold && !in.bursting) return;
    // The result waits in the mailbox; the queued call only wakes the main thread. It is posted
    // under the lock that the merge takes, so the hand-over of Qt's event is ordered by our
    // own lock too. The engine joins this thread before it goes away, so `this` outlives it.
    std::lock_guard lock(m_lock);
    m_finished.push_back(std::move(copy));
    QMetaObject::invokeMethod(this, "mergeFinishedSteps", Qt::QueuedConnection);
}

// One call drains the whole mailbox, oldest step first, so the newest positions win. Wake-ups left
// over find it empty and emit nothing.
void BubblePhysicsEngine::mergeFinishedSteps()
{
    bool changed = false;
    {
        std::lock_guard lock(m_lock);
        while (!m_finished.empty()) {
            // applyLocked must stay on the left of the ||: the other way round, the first change
            // would keep later steps from being applied.
            changed = applyLocked(m_finished.front()) || changed;
            m_finished.pop_front();
        }
    }
    if (changed) Q_EMIT nodesChanged();
}

void BubblePhysicsEngine::applyIntegration(const std::vector<BubbleNode>& integrated)
{
    bool changed;
    {
        std::lock_guard lock(m_lock);
        changed = applyLocked(integrated);
    }
    if (changed) Q_EMIT nodesChanged();
}

// The caller holds m_lock. Only position, velocity and scale are taken over, so captions, radii or
// tints that a sync set meanwhile survive an older step.
bool BubblePhysicsEngine::applyLocked(const std::vector<BubbleNode>& integrated)
{
    if (m_nodes.empty()) return false;
    QHash<QString, std::size_t> index;
    index.reserve(qsizetype(m_nodes.size()));
    for (std::size_t i = 0; i < m_nodes.size(); ++i) index.insert(m_nodes[i].id, i);  // later wins
    bool changed = false;
    for (const BubbleNode& u : integrated) {
        const auto it = index.constFind(u.id);
        if (it == index.constEnd()) continue;
        // The held bubble follows the pointer; a step computed from an earlier position would pull
        // it back.
        if (m_dragID && *m_dragID == u.id) continue;
        BubbleNode& live = m_nodes[*it];
        if (live.isDream && live.caption != u.caption) continue;  // the dream was replaced meanwhile
        if (live.x == u.x && live.y == u.y && live.vx == u.vx && live.vy == u.vy && live.scale == u.scale) continue;
        live.x = u.x;
        live.y = u.y;
        live.vx = u.vx;
        live.vy = u.vy;
        live.scale = u.scale;
        changed = true;
    }
    return changed;
}

// --- camera ----------------------------------------------------------------------------------

QPointF BubblePhysicsEngine::toView(QPointF p, QSizeF viewSize) const
{
    // With the camera at x 100, zoom 2 and a view 400 wide, world x 110 lands at 10 × 2 + 200 =
    // 220; toWorld takes 220 back to 110.
    return QPointF((p.x() - m_camX) * m_camScale + viewSize.width() / 2, (p.y() - m_camY) * m_camScale + viewSize.height() / 2);
}

QPointF BubblePhysicsEngine::toWorld(QPointF v, QSizeF viewSize) const
{
    const double zoom = std::max(m_camScale, zoomEpsilon);
    return QPointF((v.x() - viewSize.width() / 2) / zoom + m_camX, (v.y() - viewSize.height() / 2) / zoom + m_camY);
}

void BubblePhysicsEngine::fitCamera()
{
    // Without a usable size there is nothing to fit into, and the camera stays as it is.
    if (m_lastSize.width() <= 8 || m_lastSize.height() <= 8) return;
    std::vector<BubbleNode> copy;
    {
        std::lock_guard lock(m_lock);
        copy = m_nodes;
    }
    double minX = -220;
    double minY = -220;
    double maxX = 220;
    double maxY = 220;
    if (!copy.empty()) {
        minX = minY = std::numeric_limits<double>::infinity();
        maxX = maxY = -std::numeric_limits<double>::infinity();
        for (const BubbleNode& n : copy) {
            const double r = n.restR * n.scale;
            minX = std::min(minX, n.x - r);
            minY = std::min(minY, n.y - r);
            maxX = std::max(maxX, n.x + r);
            maxY = std::max(maxY, n.y + r);
        }
    }
    // Leaves 64 world points free on each side. A lone bubble of radius 18 is 36 wide, raised to
    // 96 and then 224, so a near-empty canvas is not magnified without measure.
    const double w = std::max(maxX - minX, 96.0) + 128;
    const double h = std::max(maxY - minY, 96.0) + 128;
    m_camX = (minX + maxX) / 2;
    m_camY = (minY + maxY) / 2;
    // The fit takes the camera back from the user, so later size changes refit it again.
    m_userAdjustedCamera = false;
    setCamScale(std::clamp(std::min(m_lastSize.width() / w, m_lastSize.height() / h), minZoom, maxZoom));
}

// Zooms so that the world point under the anchor stays put. From zoom 1 to 2 with the camera at 0
// and the anchor 100 right of the middle, that point is 100 and the new centre 100 − 100/2 = 50;
// it is drawn at (100 − 50) × 2 = 100 again.
void BubblePhysicsEngine::zoomBy(double factor, std::optional<QPointF> anchorView, QSizeF viewSize)
{
    const double old = m_camScale;
    const double zoom = std::clamp(factor * old, minZoom, maxZoom);
    // At a zoom limit nothing happens, and the camera does not count as adjusted by the user.
    if (std::abs(zoom - old) <= zoomEpsilon) return;
    const QPointF anchor = anchorView.value_or(QPointF(viewSize.width() / 2, viewSize.height() / 2));
    const QPointF a = anchor - QPointF(viewSize.width() / 2, viewSize.height() / 2);
    const QPointF world = a / std::max(old, zoomEpsilon) + QPointF(m_camX, m_camY);
    const QPointF centre = world - a / zoom;
    m_camX = centre.x();
    m_camY = centre.y();
    m_userAdjustedCamera = true;
    setCamScale(zoom);  // observers see the whole new camera
}

void BubblePhysicsEngine::panBy(QPointF delta)
{
    const double zoom = std::max(m_camScale, zoomEpsilon);
    // The delta is in view units, hence the division. The camera moves against it so that the
    // content follows the hand.
    m_camX -= delta.x() / zoom;
    m_camY -= delta.y() / zoom;
    m_userAdjustedCamera = true;
}

void BubblePhysicsEngine::noteSize(QSizeF size)
{
    const QSizeF old = m_lastSize;
    // Stored in every case, as steps and fits read it; only the automatic refit depends on the
    // user having left the camera alone.
    m_lastSize = size;
    if (sizeChangedMoreThan(size, old, 2) && !m_userAdjustedCamera) m_fitTimer.start();  // restarts a pending one
}

// --- pointer, hover, drag --------------------------------------------------------------------

void BubblePhysicsEngine::setPointer(QPointF p)
{
    std::lock_guard lock(m_lock);
    // Moving from (10, 10) to (11, 11) is 1.41 and does not engage; to (12, 10) is 2 and does. The
    // first position has nothing to compare with, and engagement lasts until clearPointer.
    if (m_lastPointerPos && std::hypot(p.x() - m_lastPointerPos->x(), p.y() - m_lastPointerPos->y()) > 1.5)
        m_pointerEngaged = true;
    m_lastPointerPos = p;
    m_pointer = p;
    m_pointerActive = true;
}

// Resets everything about the pointer at once, so its next arrival starts unengaged. A drag under
// way is not ended.
void BubblePhysicsEngine::clearPointer()
{
    std::lock_guard lock(m_lock);
    m_pointerActive = false;
    m_pointer.reset();
    m_hoveredID.reset();
    m_pointerEngaged = false;
    m_lastPointerPos.reset();
}

void BubblePhysicsEngine::setHovered(const std::optional<QString>& id)
{
    std::lock_guard lock(m_lock);
    m_hoveredID = id;
}

std::optional<QString> BubblePhysicsEngine::hoveredNodeID() const
{
    std::lock_guard lock(m_lock);
    return m_hoveredID;
}

// An unknown id starts no drag, though changed is emitted all the same.
void BubblePhysicsEngine::beginDrag(const QString& id, QPointF at)
{
    bool moved = false;
    {
        std::lock_guard lock(m_lock);
        const auto it = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const BubbleNode& n) { return n.id == id; });
        if (it != m_nodes.end()) {
            m_dragID = id;
            // Keeps the grabbed spot under the pointer: a bubble at x 100 taken at 90 has offset
            // 10, and moving the pointer to 95 puts it at 105.
            m_dragOffset = QPointF(it->x - at.x(), it->y - at.y());
            moved = it->vx != 0 || it->vy != 0;
            it->vx = 0;
            it->vy = 0;
            m_lastDragPos = QPointF(it->x, it->y);
            m_lastDragAt = now();
        }
    }
    if (moved) Q_EMIT nodesChanged();
    Q_EMIT changed();
}

void BubblePhysicsEngine::dragTo(QPointF p, const QString& id)
{
    bool moved = false;
    {
        std::lock_guard lock(m_lock);
        // Moves are ignored unless this bubble is the one held, as after endDrag.
        if (m_dragID && *m_dragID == id) {
            const auto it =
                std::find_if(m_nodes.begin(), m_nodes.end(), [&](const BubbleNode& n) { return n.id == id; });
            if (it != m_nodes.end()) {
                const double t = now();
                const QPointF position = p + m_dragOffset;
                const QPointF previous = m_lastDragPos.value_or(QPointF(it->x, it->y));
                // Two events almost at the same instant would give an enormous speed. With the
                // floor, a move of 10 gives at most 2400, which the cap below cuts to 1200 without
                // changing its direction.
                const double interval = std::max(t - m_lastDragAt, 1.0 / 240);
                double vx = (position.x() - previous.x()) / interval;
                double vy = (position.y() - previous.y()) / interval;
                const double speed = std::hypot(vx, vy);
                if (speed > 1200) {
                    vx *= 1200 / speed;
                    vy *= 1200 / speed;
                }
                it->x = position.x();
                it->y = position.y();
                it->vx = vx;
                it->vy = vy;
                m_lastDragPos = position;
                m_lastDragAt = t;
                moved = true;
            }
        }
    }
    if (moved) Q_EMIT nodesChanged();
    Q_EMIT changed();
}

// Velocity is left alone, so the bubble goes into the next steps with the speed dragTo last gave
// it.
void BubblePhysicsEngine::endDrag()
{
    {
        std::lock_guard lock(m_lock);
        m_dragID.reset();
    }
    Q_EMIT changed();
}

void BubblePhysicsEngine::setBursting(bool bursting)
{
    if (bursting) {
        setIsBursting(true);
        // Calling this during a burst starts its time afresh. Progress advances only in
        // prepareTick, so a burst needs the timer running and nodes present to come to its end.
        m_burstStartedAt = now();
    } else {
        setIsBursting(false);
        m_burstStartedAt = 0;
        setBurstProgress(0);
    }
}
