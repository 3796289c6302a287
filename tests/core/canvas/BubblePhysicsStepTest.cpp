/*
 * Checks one step of the bubble simulation at a time: each test builds a small list of bubbles,
 * sets the step's inputs, runs it once or twice and compares positions, velocities, scale and the
 * returned motion figure with numbers worked out by hand. The list is changed in place, so a test
 * that needs the earlier state keeps its own copy or constant. Many tests set dt to zero, which
 * removes forces, easing, damping and travel and leaves the velocity rules, collisions and bounds
 * to be seen alone. Collisions are also checked on crowded random lists against a second, plainly
 * written pass.
 */
#include "canvas/BubblePhysicsEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>

namespace {

constexpr double t0 = 1000.0;

// Id, tag and caption share one string, so a test can name the hovered or dragged bubble by the
// text it passed here. Scale, phase and the dream flag keep the defaults of BubbleNode; the
// expected numbers below rely on those being 1, 0 and false.
BubbleNode node(const char* id, double x, double y, double restR = 20, double vx = 0, double vy = 0)
{
    BubbleNode n;
    n.id = QString::fromLatin1(id);
    n.tagId = n.id;
    n.caption = n.id;
    n.x = x;
    n.y = y;
    n.vx = vx;
    n.vy = vy;
    n.restR = restR;
    return n;
}

// One set of inputs for a step. The defaults describe a single 1/30 s frame with nothing hovered,
// dragged or attracted, so a test states just what it changes.
struct Step {
    double dt = 1.0 / 30;
    std::optional<QPointF> pointer;
    std::optional<QString> hovered;
    std::optional<QString> dragged;
    QSizeF viewSize{800, 600};
    double zoom = 1;
    QPointF camCenter{0, 0};
    bool magnet = false;

    double run(std::vector<BubbleNode>& nodes, double t = t0) const
    {
        return BubblePhysicsEngine::integrateAt(t, nodes, dt, pointer, hovered, dragged, viewSize, zoom, camCenter, magnet);
    }
};

// The collision pass written out the plain way: a std::unordered_map from the cell key to its
// indices, exactly as the hash is described. The step must give the same numbers.
void referenceCollisions(std::vector<BubbleNode>& nodes, const std::optional<QString>& hovered,
                         const std::optional<QString>& dragged)
{
    const std::size_t n = nodes.size();
    // Held bubbles get inverse mass zero, which makes them immovable. A plain bubble of radius 20
    // weighs 0.32 × 400 = 128; the floor of 28 takes over below a radius of about 9.4.
    auto inverseMass = [&](const BubbleNode& b) {
        if ((hovered && b.id == *hovered) || (dragged && b.id == *dragged)) return 0.0;
        if (b.isDream) return 1.0 / 110;
        return 1.0 / std::max(28.0, 0.32 * b.restR * b.restR);
    };
    // Negative cell numbers wrap to large unsigned values, which is well defined. Distinct cells
    // may still share a key, so a bucket yields candidates and the distance test below decides.
    auto key = [](std::int64_t cx, std::int64_t cy) {
        return (std::uint64_t(cy) * 0x85ebca77ull) ^ (std::uint64_t(cx) * 0x9e3779b1ull);
    };
    const std::size_t rounds = std::min<std::size_t>(n, 4);
    for (std::size_t round = 0; round < rounds; ++round) {
        double m = 0;
        for (const auto& b : nodes) m = std::max(m, b.restR * b.scale);
        // A cell is at least as wide as the largest possible reach, so at the start of a round two
        // touching bubbles lie at most one cell apart on each axis and the 3 × 3 search finds
        // them. Two bubbles of radius 20 give 43; the floor of 24 matters for largest radii under
        // 10.5.
        const double cell = std::max(2 * m + 3, 24.0);
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> grid;
        grid.reserve(2 * n);
        std::vector<std::pair<std::int64_t, std::int64_t>> cells(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The cast truncates toward zero, so the cells on both sides of an axis merge into
            // cell 0. Cells are fixed for the whole round even though pushes move bubbles; the
            // next round rebuilds them.
            cells[i] = {std::int64_t(nodes[i].x / cell), std::int64_t(nodes[i].y / cell)};
            grid[key(cells[i].first, cells[i].second)].push_back(i);
        }
        bool touched = false;
        for (std::size_t i = 0; i < n; ++i) {
            // Pushes take effect at once and influence later pairs, so the order of this walk is
            // part of the result. Changing it would alter the numbers that are compared exactly.
            for (int ox = -1; ox <= 1; ++ox) {
                for (int oy = -1; oy <= 1; ++oy) {
                    const auto it = grid.find(key(cells[i].first + ox, cells[i].second + oy));
                    if (it == grid.end()) continue;
                    for (const std::size_t j : it->second) {
                        // Takes a pair from its lower index, so it is not resolved again from the
                        // other side.
                        if (j <= i) continue;
                        BubbleNode& a = nodes[i];
                        BubbleNode& b = nodes[j];
                        const double dx = b.x - a.x;
                        const double dy = b.y - a.y;
                        const double reach = a.restR * a.scale + b.restR * b.scale + 3;
                        if (std::abs(dx) > reach || std::abs(dy) > reach) continue;
                        const double d = std::hypot(dx, dy);
                        // The 2 is slack: bubbles closer than the reach but by no more than 2 are
                        // not pushed, which lets them rest near each other without being moved
                        // every step.
                        const double overlap = reach - std::max(d, 0.001) - 2;
                        if (overlap <= 0) continue;
                        touched = true;
                        double nx = dx / d;
                        double ny = dy / d;
                        // At distance zero the divisions above give NaN, so the normal must be
                        // replaced before use. The angle comes from the two indices, which makes
                        // it repeatable and different from pair to pair.
                        if (d < 0.001) {
                            nx = std::cos(double(13 * i + j) * 0.41);
                            ny = std::sin(double(13 * i + j) * 0.41);
                        }
                        const double ia = inverseMass(a);
                        const double ib = inverseMass(b);
                        const double w = ia + ib;
                        // Two held bubbles have a total inverse mass of zero, and the shares below
                        // would divide by it.
                        if (w <= 0) continue;
                        // A round removes 85 % of the overlap, split by inverse mass so the
                        // lighter bubble moves further. Later rounds work on what is left.
                        const double px = overlap * 0.85 * nx;
                        const double py = overlap * 0.85 * ny;
                        a.x -= px * (ia / w);
                        a.y -= py * (ia / w);
                        b.x += px * (ib / w);
                        b.y += py * (ib / w);
                        // Velocities change in the first round alone; the later ones correct
                        // positions, so one contact does not bounce up to four times.
                        if (round == 0) {
                            const double vn = (b.vx - a.vx) * nx + (b.vy - a.vy) * ny;
                            // A negative value means the pair is closing. Closing speeds of 1 or
                            // less get no bounce.
                            if (vn < -1) {
                                const double impulse = -1.15 * vn / w;
                                a.vx -= ia * impulse * nx;
                                a.vy -= ia * impulse * ny;
                                b.vx += ib * impulse * nx;
                                b.vy += ib * impulse * ny;
                            }
                        }
                    }
                }
            }
        }
        // A round without overlap moved nothing, so another would find the same positions.
        if (!touched) break;
    }
}

}  // namespace

TEST(BubblePhysicsStep, EmptyListMovesNothing)
{
    std::vector<BubbleNode> nodes;
    Step step;
    step.pointer = QPointF(3, 4);
    step.magnet = true;
    EXPECT_EQ(step.run(nodes), 0.0);
    EXPECT_TRUE(nodes.empty());
}

TEST(BubblePhysicsStep, DraggedBubbleOnlyEasesItsScale)
{
    for (const bool alsoHovered : {false, true}) {
        std::vector<BubbleNode> nodes{node("held", 10, 10, 20, 55, -30), node("other", 12, 10)};
        nodes[0].scale = 1.1;
        Step step;
        step.pointer = QPointF(200, 0);
        step.magnet = true;
        step.dragged = QStringLiteral("held");
        if (alsoHovered) step.hovered = QStringLiteral("held");
        step.run(nodes);
        SCOPED_TRACE(alsoHovered);
        EXPECT_EQ(nodes[0].x, 10);
        EXPECT_EQ(nodes[0].y, 10);
        EXPECT_EQ(nodes[0].vx, 55);
        EXPECT_EQ(nodes[0].vy, -30);
        const double target = alsoHovered ? 1.24 : 1.0;
        EXPECT_DOUBLE_EQ(nodes[0].scale, 1.1 + (target - 1.1) * 0.4);
        EXPECT_GT(std::abs(nodes[1].x - 12), 1.0);  // the other one took the whole push
    }
}

TEST(BubblePhysicsStep, HoveredBubbleClosesOnThePointerAndStops)
{
    std::vector<BubbleNode> nodes{node("h", 0, 0, 20, 80, 80)};
    Step step;
    step.pointer = QPointF(100, 0);
    step.hovered = QStringLiteral("h");
    const double motion = step.run(nodes);
    // One frame covers 20 of the 100 units to the pointer, and the starting velocity of (80, 80)
    // is dropped instead of adding to the move.
    EXPECT_DOUBLE_EQ(nodes[0].x, 20);
    EXPECT_DOUBLE_EQ(nodes[0].y, 0);
    EXPECT_EQ(nodes[0].vx, 0);
    EXPECT_EQ(nodes[0].vy, 0);
    EXPECT_DOUBLE_EQ(nodes[0].scale, 1 + 0.24 * 0.4);
    EXPECT_DOUBLE_EQ(motion, 0.24 * 0.4 * 20);  // the scale easing; it did not move by velocity

    std::vector<BubbleNode> dream{node("__dream__", 0, 0, 54)};
    dream[0].isDream = true;
    step.hovered = QStringLiteral("__dream__");
    step.run(dream);
    // A dream bubble grows toward 1.16 when hovered, less than the 1.24 of a plain one.
    EXPECT_DOUBLE_EQ(dream[0].scale, 1 + 0.16 * 0.4);

    // Without a pointer a hovered bubble stays put.
    std::vector<BubbleNode> alone{node("h", 5, 6, 20, 40, 40)};
    Step still;
    still.hovered = QStringLiteral("h");
    still.run(alone);
    EXPECT_EQ(alone[0].x, 5);
    EXPECT_EQ(alone[0].vx, 0);
}

TEST(BubblePhysicsStep, MagnetReachEndsAtTwoAndAHalfFalloffs)
{
    // A small view: s is its floor of 280, so the reach is 700.
    for (const double distance : {699.0, 701.0}) {
        // Both lists start equal and differ only in the magnet flag, so subtracting their
        // velocities cancels wander and centring and leaves the magnet's part.
        std::vector<BubbleNode> pulled{node("b", 0, 0)};
        std::vector<BubbleNode> free{node("b", 0, 0)};
        Step step;
        step.viewSize = QSizeF(100, 100);
        step.pointer = QPointF(distance, 0);
        step.magnet = true;
        step.run(pulled);
        step.magnet = false;
        step.run(free);
        SCOPED_TRACE(distance);
        if (distance < 700) {
            const double s = 280;
            const double f = (1300 * std::exp(-(distance * distance) / (2 * s * s)) + 150) / 30;
            // At 699 the bell curve has shrunk to about 58, but the constant 150 still applies, so
            // the pull is about 6.8 after damping and drops to nothing past the edge. Damping is
            // 0.99 per 1/60 s, hence the square for a 1/30 s step.
            EXPECT_NEAR(pulled[0].vx - free[0].vx, f * std::pow(0.99, 2), 1e-9);
        } else {
            EXPECT_EQ(pulled[0].vx, free[0].vx);
        }
        EXPECT_EQ(pulled[0].vy, free[0].vy);
    }
    // A large view zoomed out widens the falloff beyond its floor.
    std::vector<BubbleNode> far{node("b", 0, 0)};
    std::vector<BubbleNode> free{node("b", 0, 0)};
    Step wide;
    wide.viewSize = QSizeF(1600, 1200);
    wide.zoom = 0.5;
    wide.pointer = QPointF(1500, 0);  // s = 2000 × 0.5 / 0.5 × 0.55 = 1100
    wide.magnet = true;
    wide.run(far);
    wide.magnet = false;
    wide.run(free);
    // With the floor of 280 the reach would end at 700 and the pointer at 1500 would have no
    // effect, so a difference here proves the wider falloff.
    EXPECT_GT(far[0].vx, free[0].vx);
}

TEST(BubblePhysicsStep, CalmingStopsSlowBubblesUnderThePointer)
{
    std::vector<BubbleNode> nodes{node("b", 0, 0, 20, 3, 0), node("far", 400, 0, 20, 3, 0)};
    Step step;
    step.pointer = QPointF(1, 0);
    step.magnet = true;
    step.dt = 0;  // no forces, so the calming alone decides
    step.run(nodes);
    EXPECT_EQ(nodes[0].vx, 0);
    EXPECT_EQ(nodes[1].vx, 3);
    // The dragged bubble is the other one: a drag anywhere in the list is enough to leave the
    // bubble under the pointer alone.
    step.dragged = QStringLiteral("far");  // a drag turns the calming off
    nodes[0].vx = 3;
    step.run(nodes);
    EXPECT_EQ(nodes[0].vx, 3);
}

TEST(BubblePhysicsStep, SpeedIsDampedAndCapped)
{
    std::vector<BubbleNode> nodes{node("fast", 0, 0, 20, 1000, 0), node("__dream__", 0, 300, 54, 0, -1000)};
    nodes[1].isDream = true;
    Step step;
    step.dt = 0;
    const double motion = step.run(nodes);
    // With dt zero the damping factor is 1, so the drop from 1000 comes from the cap alone: 260
    // for a plain bubble, 200 for a dream bubble.
    EXPECT_DOUBLE_EQ(std::hypot(nodes[0].vx, nodes[0].vy), 260);
    EXPECT_DOUBLE_EQ(std::hypot(nodes[1].vx, nodes[1].vy), 200);
    EXPECT_EQ(motion, 0);

    std::vector<BubbleNode> slow{node("s", 0, 0, 20, 100, 0)};
    Step frame;
    frame.dt = 1.0 / 60;
    BubbleNode expected = slow[0];
    frame.run(slow, 0);
    // Wander first (at t = 0 the phase-0 curve pushes along +x), then one frame of damping.
    const double vx = (100 + (34 * std::cos(0.0) - 0.72 * 0.15 * 0) / 60) * 0.99;
    EXPECT_NEAR(slow[0].vx, vx, 1e-9);
    // Position advances with the already updated and damped velocity, about 99.56 / 60 = 1.66
    // units, not with the starting 100.
    EXPECT_NEAR(slow[0].x, expected.x + vx / 60, 1e-9);
}

TEST(BubblePhysicsStep, CoincidentBubblesSeparateAlongTheirPairAngle)
{
    std::vector<BubbleNode> nodes{node("a", 50, 50), node("b", 50, 50)};
    Step step;
    step.dt = 0;
    step.run(nodes);
    const double angle = std::atan2(nodes[1].y - nodes[0].y, nodes[1].x - nodes[0].x);
    // Indices 0 and 1 give 13 × 0 + 1 = 1, so the angle is 0.41 rad. The second round sees a real
    // distance and pushes along the same line, which keeps the angle.
    EXPECT_NEAR(angle, (13 * 0 + 1) * 0.41, 1e-9);
    EXPECT_NEAR(nodes[0].x + nodes[1].x, 100, 1e-9);  // equal masses share the push
}

TEST(BubblePhysicsStep, HeldBubblesAreImmovableInCollisions)
{
    std::vector<BubbleNode> nodes{node("h", 0, 0), node("b", 10, 0)};
    Step step;
    step.dt = 0;
    step.hovered = QStringLiteral("h");
    step.run(nodes);
    EXPECT_EQ(nodes[0].x, 0);
    // b takes the whole push in both rounds (two bubbles: two rounds).
    double x = 10;
    // Reach is 43, so x goes from 10 to 36.35 and then to 40.3025, approaching the rest distance
    // of 41 without arriving.
    for (int round = 0; round < 2; ++round) x += (43 - x - 2) * 0.85;
    EXPECT_DOUBLE_EQ(nodes[1].x, x);

    std::vector<BubbleNode> stuck{node("h", 0, 0), node("d", 10, 0)};
    step.dragged = QStringLiteral("d");
    step.run(stuck);
    // Hovered and dragged together have no movable partner, so the overlap simply stays.
    EXPECT_EQ(stuck[0].x, 0);
    EXPECT_EQ(stuck[1].x, 10);
}

TEST(BubblePhysicsStep, TouchingWithinTheGapIsLeftAlone)
{
    struct Case {
        double distance;
        bool pushed;
    };
    // reach = 20 + 20 + 3; overlap = reach − d − 2
    for (const Case c : {Case{41.0, false}, Case{42.0, false}, Case{40.9, true}}) {
        std::vector<BubbleNode> nodes{node("a", 0, 0), node("b", c.distance, 0)};
        Step step;
        step.dt = 0;
        step.run(nodes);
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(nodes[0].x != 0, c.pushed);
        EXPECT_EQ(nodes[1].x != c.distance, c.pushed);
    }
}

TEST(BubblePhysicsStep, ApproachingBubblesBounceInTheFirstRound)
{
    std::vector<BubbleNode> nodes{node("a", 0, 0, 20, 50, 0), node("b", 38, 0, 20, -50, 0)};
    Step step;
    step.dt = 0;
    step.run(nodes);
    // vn = −100; J = 115 / (2/128); each velocity changes by J/128 = 57.5 along the normal.
    EXPECT_NEAR(nodes[0].vx, 50 - 57.5, 1e-9);
    EXPECT_NEAR(nodes[1].vx, -50 + 57.5, 1e-9);
}

TEST(BubblePhysicsStep, SoftBoundsBounceBackButSpareHeldBubbles)
{
    // View 800×600 at zoom 1, camera at (100, 0): hx = 540, hy = 480.
    std::vector<BubbleNode> nodes{node("right", 700, 0, 20, 100, 0), node("top", 0, -600, 20, 0, -50),
                                  node("held", 900, 900, 20, 10, 10)};
    Step step;
    step.dt = 0;
    step.camCenter = QPointF(100, 0);
    step.hovered = QStringLiteral("held");
    nodes[2].vx = nodes[2].vy = 0;
    step.run(nodes);
    // The right edge is 100 + 540 = 640, so the limits move with the camera. A bubble beyond a
    // limit is set onto it, and that velocity component is reversed and scaled by 0.72.
    EXPECT_EQ(nodes[0].x, 640);
    EXPECT_DOUBLE_EQ(nodes[0].vx, -72);
    EXPECT_EQ(nodes[1].y, -480);
    EXPECT_DOUBLE_EQ(nodes[1].vy, 36);
    EXPECT_EQ(nodes[2].x, 900);
    EXPECT_EQ(nodes[2].y, 900);
}

TEST(BubblePhysicsStep, MotionCountsEasingAndMovementOnly)
{
    // A big push alone reports nothing.
    std::vector<BubbleNode> nodes{node("a", 0, 0), node("b", 1, 0)};
    Step step;
    step.dt = 0;
    // The displacement caused by collisions is left out of the returned motion, even though the
    // bubbles end more than 20 units apart.
    EXPECT_EQ(step.run(nodes), 0);
    EXPECT_GT(nodes[1].x - nodes[0].x, 20);

    std::vector<BubbleNode> moving{node("m", 0, 0, 20, 120, 0)};
    Step frame;
    frame.dt = 1.0 / 30;
    const double motion = frame.run(moving);
    EXPECT_NEAR(motion, std::hypot(moving[0].vx, moving[0].vy) / 30, 1e-12);
}

// Three hundred bubbles in a 300 × 300 square overlap heavily, so this covers shared cells,
// several rounds, held bubbles, a dream bubble and a coincident pair at once. The fixed seed makes
// a failure repeatable.
TEST(BubblePhysicsStep, CollisionsMatchThePlainSpatialHash)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> position(-150, 150);
    std::uniform_real_distribution<double> radius(18, 36);
    // Starting speeds stay below about 170, under both speed caps, so the step's cap does not
    // alter them; the reference pass has none.
    std::uniform_real_distribution<double> speed(-120, 120);
    for (int trial = 0; trial < 5; ++trial) {
        std::vector<BubbleNode> nodes;
        for (int i = 0; i < 300; ++i) {
            BubbleNode n = node("", position(random), position(random), radius(random), speed(random), speed(random));
            // Ids must be unique here because the hovered and dragged bubbles are looked up by id.
            n.id = QStringLiteral("n%1").arg(i);
            n.scale = 1 + (i % 3) * 0.1;
            nodes.push_back(n);
        }
        nodes[7].isDream = true;
        // With its scale of 1.1 this bubble spans 59.4, the largest in the list, and so sets the
        // cell size to 121.8.
        nodes[7].restR = 54;
        nodes[11].x = nodes[12].x;  // one coincident pair
        nodes[11].y = nodes[12].y;
        nodes[20].vx = nodes[20].vy = 0;  // the hovered one (the step stops it)
        std::vector<BubbleNode> expected = nodes;
        const std::optional<QString> hovered = QStringLiteral("n20");
        const std::optional<QString> dragged = QStringLiteral("n30");
        referenceCollisions(expected, hovered, dragged);

        Step step;
        step.dt = 0;
        step.hovered = hovered;
        step.dragged = dragged;
        step.run(nodes);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            // The comparison is exact, so the step has to visit pairs in the same order and do the
            // same arithmetic, not merely land close.
            ASSERT_EQ(nodes[i], expected[i]) << "trial " << trial << " node " << i;
        }
    }
}

TEST(BubblePhysicsStep, WanderFollowsThePrivateCurveAndCentring)
{
    // With no pointer: vx += (34 cos(1.55 t + phase) − 0.108 x) dt, vy += (34 sin(1.3 phase + 1.18 t) − 0.108 y) dt.
    std::vector<BubbleNode> nodes{node("w", 300, -200)};
    nodes[0].phase = 0.7;
    Step step;
    step.dt = 0.02;
    const double t = 12.5;
    step.run(nodes, t);
    // The exponent counts sixtieths of a second, 1.2 here, so damping depends on elapsed time
    // rather than on the number of steps.
    const double damping = std::pow(0.99, 60 * 0.02);
    const double vx = (34 * std::cos(1.55 * t + 0.7) - 0.108 * 300) * 0.02 * damping;
    const double vy = (34 * std::sin(1.3 * 0.7 + 1.18 * t) - 0.108 * -200) * 0.02 * damping;
    EXPECT_NEAR(nodes[0].vx, vx, 1e-12);
    EXPECT_NEAR(nodes[0].vy, vy, 1e-12);

    // The dream bubble wanders slower and is pulled less; a pointer doubles the pull.
    std::vector<BubbleNode> dream{node("__dream__", 300, 0, 54)};
    dream[0].isDream = true;
    // The pointer is far off and the magnet is off, so its mere presence raises the centring
    // factor from 0.15 to 0.3. For the dream bubble that gives 0.32 × 0.3 × 300 = 28.8 of pull.
    step.pointer = QPointF(5000, 5000);  // present, magnet off
    step.run(dream, t);
    EXPECT_NEAR(dream[0].vx, (34 * std::cos(0.95 * t) - 0.32 * 0.3 * 300) * 0.02 * damping, 1e-12);
}
