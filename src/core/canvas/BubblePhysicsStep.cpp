// The physics step of the bubble canvas: a pure function of its arguments and the media time, so
// it can run on the physics thread over a private copy of the nodes.
#include "canvas/BubblePhysicsEngine.h"

#include "foundation/VectorState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A uniform grid keyed by a hash of the cell coordinates. Each key lists its node indices in
// index order; cells whose keys collide share one list, which only costs extra distance checks.
class SpatialHash {
public:
    // Counting sort in two passes over the nodes. The first finds each node's slot and counts the
    // nodes per key; the second writes the indices into one flat array. Nothing is kept from an
    // earlier call, so the grid must be rebuilt after nodes move.
    void rebuild(const std::vector<BubbleNode>& nodes, double cell)
    {
        const std::size_t n = nodes.size();
        // At most n distinct keys are inserted, so at least three quarters of the slots stay free
        // and every probe meets an unused one. The power of two lets a bit mask replace the
        // modulo: 80 nodes ask for 320 slots and get 512.
        std::size_t capacity = std::bit_ceil(std::max<std::size_t>(4 * n, 16));  // room for 2n keys
        m_mask = capacity - 1;
        m_slots.assign(capacity, Slot{});
        m_cellX.resize(n);
        m_cellY.resize(n);
        m_slotOf.resize(n);
        m_order.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            m_cellX[i] = cellCoordinate(nodes[i].x, cell);
            m_cellY[i] = cellCoordinate(nodes[i].y, cell);
            const std::size_t s = insert(key(m_cellX[i], m_cellY[i]));
            m_slots[s].count++;
            m_slotOf[i] = s;
        }
        std::uint32_t start = 0;
        for (auto& slot : m_slots) {
            if (!slot.used) continue;
            slot.start = start;
            start += slot.count;
            // Each used slot now owns the range [start, start + count) of m_order. The count goes
            // back to zero because the next loop uses it as a write cursor and so builds it up
            // again.
            slot.count = 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            Slot& slot = m_slots[m_slotOf[i]];
            m_order[slot.start + slot.count++] = std::uint32_t(i);
        }
    }

    std::int64_t cellX(std::size_t i) const { return m_cellX[i]; }
    std::int64_t cellY(std::size_t i) const { return m_cellY[i]; }

    // The node indices listed under the key of cell (cx, cy), ascending.
    template <typename F>
    void forEachIn(std::int64_t cx, std::int64_t cy, F&& f) const
    {
        // Needs an earlier rebuild, since an empty table has no slot to probe. Reaching an unused
        // slot proves that no node has this key, as insert would have claimed that slot.
        const std::uint64_t k = key(cx, cy);
        for (std::size_t s = probeStart(k);; s = (s + 1) & m_mask) {
            const Slot& slot = m_slots[s];
            if (!slot.used) return;
            if (slot.key != k) continue;
            for (std::uint32_t p = slot.start; p < slot.start + slot.count; ++p) f(std::size_t(m_order[p]));
            return;
        }
    }

private:
    // One key and the stretch of m_order that holds its nodes. `used` is separate because 0 is a
    // valid key, that of cell (0, 0).
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t start = 0;
        std::uint32_t count = 0;
        bool used = false;
    };

    // Truncation makes cell 0 twice as wide: with a cell of 50, both -49 and 49 land in 0. Two
    // points less than a cell apart still get coordinates that differ by at most 1, which the 3 by
    // 3 search relies on.
    static std::int64_t cellCoordinate(double v, double cell) { return std::int64_t(v / cell); }  // towards zero

    // Negative coordinates wrap to large unsigned values and the products wrap too, both well
    // defined, so a cell gives the same key on every call.
    static std::uint64_t key(std::int64_t cx, std::int64_t cy)
    {
        return (std::uint64_t(cy) * 0x85ebca77ull) ^ (std::uint64_t(cx) * 0x9e3779b1ull);
    }

    std::size_t probeStart(std::uint64_t k) const { return std::size_t((k * 0x9E3779B97F4A7C15ull) >> 32) & m_mask; }

    // Returns the slot that already holds the key, or claims the first free one on its probe path.
    // forEachIn must walk the same path to find it again.
    std::size_t insert(std::uint64_t k)
    {
        for (std::size_t s = probeStart(k);; s = (s + 1) & m_mask) {
            Slot& slot = m_slots[s];
            if (!slot.used) {
                slot.used = true;
                slot.key = k;
                return s;
            }
            if (slot.key == k) return s;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::int64_t> m_cellX;
    std::vector<std::int64_t> m_cellY;
    std::vector<std::size_t> m_slotOf;
    std::vector<std::uint32_t> m_order;
};

}  // namespace

double BubblePhysicsEngine::integrate(std::vector<BubbleNode>& nodes, double dt, std::optional<QPointF> pointer,
                                      const std::optional<QString>& hoveredID, const std::optional<QString>& dragID,
                                      QSizeF viewSize, double zoom, QPointF camCenter, bool magnetActive)
{
    return integrateAt(mediaTime(), nodes, dt, pointer, hoveredID, dragID, viewSize, zoom, camCenter, magnetActive);
}

// Works in place and in a fixed order: forces change the velocities, the velocities move the
// bubbles, then overlaps and bounds correct the result. A dragged bubble keeps its position and
// velocity through all stages and only its size eases.
double BubblePhysicsEngine::integrateAt(double t, std::vector<BubbleNode>& nodes, double dt, std::optional<QPointF> pointer,
                                        const std::optional<QString>& hoveredID, const std::optional<QString>& dragID,
                                        QSizeF viewSize, double zoom, QPointF camCenter, bool magnetActive)
{
    const std::size_t n = nodes.size();
    if (n == 0) return 0;
    clearWideVectorState();

    // The id comparisons are done once here, so the later stages test a flag instead of a string.
    std::vector<char> hovered(n, 0);
    std::vector<char> dragged(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        hovered[i] = hoveredID && nodes[i].id == *hoveredID;
        dragged[i] = dragID && nodes[i].id == *dragID;
    }
    const double safeZoom = std::max(zoom, 0.0001);
    const double w = viewSize.width();
    const double h = viewSize.height();

    // 1. Wander on a private curve, pulled gently towards the world origin.
    for (std::size_t i = 0; i < n; ++i) {
        BubbleNode& b = nodes[i];
        if (dragged[i]) continue;
        if (hovered[i]) {
            if (pointer) {
                // At 30 Hz the factor is 0.2, a fifth of the remaining distance per step. The cap
                // at 1 keeps a long step from overshooting the pointer.
                const double f = std::min(6 * dt, 1.0);
                b.x += (pointer->x() - b.x) * f;
                b.y += (pointer->y() - b.y) * f;
            }
            b.vx = 0;
            b.vy = 0;
            continue;
        }
        // A pointer doubles the pull to the origin. For a tag bubble k is 0.108 without one, so
        // the pull matches the peak drive of 34 about 315 points out; with one, k is 0.216 and
        // that distance halves.
        const double k = (b.isDream ? 0.32 : 0.72) * (pointer ? 0.3 : 0.15);
        const double fx = b.isDream ? 0.95 : 1.55;
        const double fy = b.isDream ? 0.72 : 1.18;
        b.vx += (34 * std::cos(fx * t + b.phase) - k * b.x) * dt;
        b.vy += (34 * std::sin(1.3 * b.phase + fy * t) - k * b.y) * dt;
    }

    // 2. The pointer magnet, with a reach that grows with the visible area.
    if (pointer && magnetActive) {
        // An 800 by 600 view at zoom 1 gives 275, raised to the floor of 280; at zoom 0.5 it gives
        // 550.
        const double s = std::max(std::hypot(w, h) * 0.5 / safeZoom * 0.55, 280.0);
        for (std::size_t i = 0; i < n; ++i) {
            if (hovered[i] || dragged[i]) continue;
            BubbleNode& b = nodes[i];
            const double dx = pointer->x() - b.x;
            const double dy = pointer->y() - b.y;
            // The floor of 1 avoids dividing by zero when a bubble sits exactly on the pointer; dx
            // and dy are then 0, so it gets no push.
            const double d = std::max(std::hypot(dx, dy), 1.0);
            if (d >= 2.5 * s) continue;
            // The Gaussian part fades with distance while the constant 150 acts up to the cut-off
            // at 2.5 s. A tag bubble feels about 1450 next to the pointer and about 207 just
            // inside the cut-off.
            const double f = ((b.isDream ? 850.0 : 1300.0) * std::exp(-(d * d) / (2 * s * s)) + 150) * dt;
            b.vx += f * dx / d;
            b.vy += f * dy / d;
        }
    }

    // 3. Bubbles right under the pointer calm down instead of orbiting it.
    if (pointer && magnetActive && !dragID) {
        // Runs after the magnet so that it also damps the speed just added. The exponential makes
        // the decay independent of the tick rate; one step of 1/30 s keeps about 85%.
        const double calm = std::exp(-5 * dt);
        for (BubbleNode& b : nodes) {
            if (std::hypot(pointer->x() - b.x, pointer->y() - b.y) >= b.restR * b.scale * 0.55 + 6) continue;
            b.vx *= calm;
            b.vy *= calm;
            if (std::hypot(b.vx, b.vy) < 8) {
                b.vx = 0;
                b.vy = 0;
            }
        }
    }

    double maxMotion = 0;

    // 4. Ease the size towards the hover scale or the rest size.
    const double rate = std::min(12 * dt, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        BubbleNode& b = nodes[i];
        const double target = hovered[i] ? (b.isDream ? 1.16 : 1.24) : 1.0;
        // At 30 Hz the rate is 0.4, so a tag bubble hovered at scale 1 grows by 0.096 in the first
        // step. With a rest radius of 50 that counts as 4.8 points of motion.
        const double delta = (target - b.scale) * rate;
        b.scale += delta;
        maxMotion = std::max(maxMotion, std::abs(delta) * b.restR);
    }

    // 5. Damping (0.99 per frame at 60 Hz), speed limit, move.
    const double damping = std::pow(0.99, 60 * dt);
    for (std::size_t i = 0; i < n; ++i) {
        if (dragged[i]) continue;
        BubbleNode& b = nodes[i];
        b.vx *= damping;
        b.vy *= damping;
        double speed = std::hypot(b.vx, b.vy);
        const double cap = b.isDream ? 200.0 : 260.0;
        // Both components shrink by the same factor, so the direction survives. The limit comes
        // before the move, which bounds a tag bubble's step to 260 * dt, about 8.7 points at 30
        // Hz.
        if (speed > cap) {
            b.vx *= cap / speed;
            b.vy *= cap / speed;
            speed = cap;
        }
        maxMotion = std::max(maxMotion, speed * dt);
        b.x += b.vx * dt;
        b.y += b.vy * dt;
    }

    // 6. Push overlapping bubbles apart: a few relaxation rounds over a spatial hash.
    std::vector<double> inverseMass(n);
    // Zero means immovable: hovered and dragged bubbles push others without yielding. Tag bubbles
    // weigh by rest area, with a floor of 28 that applies below a radius of about 9.4.
    for (std::size_t i = 0; i < n; ++i) {
        const BubbleNode& b = nodes[i];
        if (hovered[i] || dragged[i])
            inverseMass[i] = 0;
        else if (b.isDream)
            inverseMass[i] = 1.0 / 110;
        else
            inverseMass[i] = 1.0 / std::max(28.0, 0.32 * b.restR * b.restR);
    }
    SpatialHash grid;
    const std::size_t rounds = std::min<std::size_t>(n, 4);
    for (std::size_t round = 0; round < rounds; ++round) {
        double largest = 0;
        for (const BubbleNode& b : nodes) largest = std::max(largest, b.restR * b.scale);
        // A cell is at least as wide as the largest possible reach of a pair, so the 3 by 3 block
        // around a bubble covers its contacts. The grid is rebuilt each round because the previous
        // one moved bubbles.
        const double cell = std::max(2 * largest + 3, 24.0);
        grid.rebuild(nodes, cell);
        bool touched = false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t cx = grid.cellX(i);
            const std::int64_t cy = grid.cellY(i);
            for (int ox = -1; ox <= 1; ++ox) {
                for (int oy = -1; oy <= 1; ++oy) {
                    grid.forEachIn(cx + ox, cy + oy, [&](std::size_t j) {
                        // Skips the bubble itself and leaves each pair to its lower index.
                        if (j <= i) return;
                        BubbleNode& a = nodes[i];
                        BubbleNode& b = nodes[j];
                        const double dx = b.x - a.x;
                        const double dy = b.y - a.y;
                        const double reach = a.restR * a.scale + b.restR * b.scale + 3;
                        if (std::abs(dx) > reach || std::abs(dy) > reach) return;
                        const double d = std::hypot(dx, dy);
                        // Pushing starts once the gap is under 1 point. Radii 40 and 30 at
                        // distance 65 give reach 73 and overlap 6, of which 85%, 5.1 points, is
                        // corrected this round.
                        const double overlap = reach - std::max(d, 0.001) - 2;
                        if (overlap <= 0) return;
                        touched = true;
                        double nx;
                        double ny;
                        if (d < 0.001) {
                            // Coinciding centres have no direction, so one is derived from the
                            // indices. It is repeatable and varies between pairs, which spreads a
                            // pile out.
                            const double angle = double(13 * i + j) * 0.41;
                            nx = std::cos(angle);
                            ny = std::sin(angle);
                        } else {
                            nx = dx / d;
                            ny = dy / d;
                        }
                        const double ia = inverseMass[i];
                        const double ib = inverseMass[j];
                        const double wsum = ia + ib;
                        // Two immovable bubbles, one hovered and one dragged, would otherwise
                        // divide by zero.
                        if (wsum <= 0) return;
                        const double px = overlap * 0.85 * nx;
                        const double py = overlap * 0.85 * ny;
                        // The lighter bubble moves further. At rest radii 40 and 30 the masses are
                        // 512 and 288, so `a` takes 36% of the shift and `b` 64%.
                        a.x -= px * (ia / wsum);
                        a.y -= py * (ia / wsum);
                        b.x += px * (ib / wsum);
                        b.y += py * (ib / wsum);
                        // Later rounds only correct positions, so a contact does not bounce again
                        // in each round. A negative vn means approaching; the impulse turns -100
                        // into +15, a weak rebound.
                        if (round == 0) {
                            const double vn = (b.vx - a.vx) * nx + (b.vy - a.vy) * ny;
                            if (vn < -1) {
                                const double impulse = -1.15 * vn / wsum;
                                a.vx -= ia * impulse * nx;
                                a.vy -= ia * impulse * ny;
                                b.vx += ib * impulse * nx;
                                b.vy += ib * impulse * ny;
                            }
                        }
                    });
                }
            }
        }
        // A round without contact moved nothing, so further rounds would find the same.
        if (!touched) break;
    }

    // 7. A soft box around the camera: bubbles that leave it bounce back.
    const double hx = std::max(w * 0.5 / safeZoom + 140, 480.0);
    const double hy = std::max(h * 0.5 / safeZoom + 140, 480.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (hovered[i] || dragged[i]) continue;
        BubbleNode& b = nodes[i];
        if (b.x < camCenter.x() - hx) {
            b.x = camCenter.x() - hx;
            // The absolute value points the speed inwards whatever its sign was, so a bubble
            // already heading back is not turned out again. 72% of the speed remains.
            b.vx = std::abs(b.vx) * 0.72;
        } else if (b.x > camCenter.x() + hx) {
            b.x = camCenter.x() + hx;
            b.vx = -std::abs(b.vx) * 0.72;
        }
        if (b.y < camCenter.y() - hy) {
            b.y = camCenter.y() - hy;
            b.vy = std::abs(b.vy) * 0.72;
        } else if (b.y > camCenter.y() + hy) {
            b.y = camCenter.y() + hy;
            b.vy = -std::abs(b.vy) * 0.72;
        }
    }

    return maxMotion;
}
