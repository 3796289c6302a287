/*
 * Checks the engine that shows tags as moving bubbles: which nodes a sync creates, how time,
 * pointer and drags feed a simulation step, and how the camera follows. A sync turns tags and an
 * optional dream title into nodes, prepareTick gathers the input of one step, and applyIntegration
 * merges a step's result back by node id. Steps run on a physics thread, so tests that use tick
 * wait for pending steps and then run the event loop before they look at the nodes. Time-dependent
 * tests set the clock by hand to get exact step lengths.
 */
#include "canvas/BubblePhysicsEngine.h"
#include "canvas/WatchPalette.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Without a canonical id the lowercased name becomes the node's id.
TagStat tag(const QString& name, int count, const QString& canonicalId = {})
{
    TagStat t;
    t.name = name;
    t.count = count;
    t.canonicalId = canonicalId;
    return t;
}

// Counts fall from 1000, so list order is also order of size. The padded numbers, tag000 and up,
// let a test name the node at a given rank directly.
QList<TagStat> tags(int n)
{
    QList<TagStat> list;
    for (int i = 0; i < n; ++i) list.append(tag(QStringLiteral("tag%1").arg(i, 3, 10, QLatin1Char('0')), 1000 - i));
    return list;
}

// The pointer aims into the engine's own list and may not outlive a change to it. Tests that
// compare a node before and after a call copy it first. An unknown id gives null.
const BubbleNode* find(const BubblePhysicsEngine& engine, const QString& id)
{
    for (const BubbleNode& n : engine.nodes()) {
        if (n.id == id) return &n;
    }
    return nullptr;
}

// An engine on a hand-driven clock.
struct Fixture {
    BubblePhysicsEngine engine;
    double now = 100;
    Fixture()
    {
        // The clock captures this, so a Fixture must stay where it was built; a copy would go on
        // reading the time of the original.
        engine.setMediaClock([this] { return now; });
    }
};

const std::optional<QString> dream = QStringLiteral("A dream");

}  // namespace

// The expected numbers fit one rule: the limit is the tag count, held between 80 and 300, and the
// dream counts towards it. So 79 tags and a dream fill 80 places, while with 80 tags the last one
// has to go.
TEST(BubblePhysicsEngine, NodeBudget)
{
    struct Case {
        int tags;
        bool dream;
        int nodes;
    };
    for (const Case c : {Case{0, false, 0}, Case{0, true, 1}, Case{10, false, 10}, Case{79, true, 80}, Case{80, false, 80},
                         Case{80, true, 80}, Case{300, false, 300}, Case{400, false, 300}, Case{400, true, 300}}) {
        BubblePhysicsEngine engine;
        engine.sync(tags(c.tags), {}, c.dream ? dream : std::nullopt);
        SCOPED_TRACE(testing::Message() << c.tags << (c.dream ? " with a dream" : ""));
        ASSERT_EQ(int(engine.nodes().size()), c.nodes);
        if (c.dream) {
            EXPECT_EQ(engine.nodes().back().id, QStringLiteral("__dream__"));
            EXPECT_EQ(int(std::count_if(engine.nodes().begin(), engine.nodes().end(), [](auto& n) { return n.isDream; })), 1);
        }
    }
    BubblePhysicsEngine engine;
    engine.sync(tags(80), {}, dream);
    EXPECT_NE(find(engine, QStringLiteral("tag078")), nullptr);
    EXPECT_EQ(find(engine, QStringLiteral("tag079")), nullptr);  // gave its place to the dream
}

TEST(BubblePhysicsEngine, SelectedTagsAreAlwaysOnTheCanvas)
{
    BubblePhysicsEngine engine;
    const QList<TagStat> all = tags(400);
    // The limit of 300 leaves 299 places beside the dream, tag000 to tag298. The selected tag350
    // comes on top, which makes 301 nodes, and its repetition adds nothing. The selected tag005 is
    // already among the first 299 and is not added again.
    engine.sync(all, {all[350], all[5], all[350]}, dream);
    const auto& nodes = engine.nodes();
    ASSERT_EQ(nodes.size(), 301u);
    EXPECT_EQ(nodes[298].id, QStringLiteral("tag298"));
    EXPECT_EQ(nodes[299].id, QStringLiteral("tag350"));  // after the others, before the dream
    EXPECT_TRUE(nodes[300].isDream);
    EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](auto& n) { return n.id == QStringLiteral("tag005"); }), 1);
}

TEST(BubblePhysicsEngine, FocalTag)
{
    BubblePhysicsEngine engine;
    // The tag naming a year and a month becomes the focal one although its count is the lowest.
    engine.sync({tag(QStringLiteral("a"), 10), tag(QStringLiteral("2024年5月"), 2), tag(QStringLiteral("b"), 10)}, {}, {});
    for (const auto& n : engine.nodes()) EXPECT_EQ(n.isFocal, n.caption == QStringLiteral("2024年5月")) << n.caption.toStdString();

    // A year alone has no such priority, so the count decides. "b" and "c" tie at 10 and the
    // earlier one wins.
    engine.sync({tag(QStringLiteral("a"), 3), tag(QStringLiteral("2024年"), 1), tag(QStringLiteral("b"), 10), tag(QStringLiteral("c"), 10)},
                {}, {});
    for (const auto& n : engine.nodes()) EXPECT_EQ(n.isFocal, n.caption == QStringLiteral("b")) << n.caption.toStdString();
}

TEST(BubblePhysicsEngine, BuildsNodesFromTags)
{
    BubblePhysicsEngine engine;
    // Each tag covers one rule: a plain name, a canonical id that replaces the name as key, a key
    // repeated in another case, and a count of zero.
    const QList<TagStat> list{tag(QStringLiteral("Plants"), 40), tag(QStringLiteral("Katze"), 10, QStringLiteral("Animal.Cat")),
                              tag(QStringLiteral("plants"), 5), tag(QStringLiteral("rare"), 0)};
    engine.sync(list, {}, dream);
    const auto& nodes = engine.nodes();
    ASSERT_EQ(nodes.size(), 4u);  // "plants" repeats the key of "Plants": the first one stays

    EXPECT_EQ(nodes[0].id, QStringLiteral("plants"));
    EXPECT_EQ(nodes[0].tagId, QStringLiteral("plants"));
    EXPECT_EQ(nodes[0].caption, QStringLiteral("Plants"));
    EXPECT_EQ(nodes[1].id, QStringLiteral("animal.cat"));
    EXPECT_EQ(nodes[1].caption, QStringLiteral("Katze"));
    EXPECT_EQ(nodes[2].id, QStringLiteral("rare"));

    EXPECT_DOUBLE_EQ(nodes[0].restR, 36);
    // The radius grows with the square root of the count relative to the largest: 10 of 40 gives
    // 18 × 0.5 + 18 = 27. The largest tag gets 36, and a count of zero still gets 18.
    EXPECT_DOUBLE_EQ(nodes[1].restR, 18 * std::sqrt(10.0 / 40) + 18);
    EXPECT_DOUBLE_EQ(nodes[2].restR, 18);
    EXPECT_EQ(nodes[0].tintIndex, 2);  // plant: emerald
    // The tint follows the shown name, not the canonical id.
    EXPECT_EQ(nodes[1].tintIndex, WatchPalette::tagSlot(QStringLiteral("Katze")));
    EXPECT_TRUE(nodes[0].isFocal);

    for (int i = 0; i < 3; ++i) {
        const BubbleNode& n = nodes[std::size_t(i)];
        SCOPED_TRACE(i);
        // Bubbles start on a spiral that turns by about the golden angle per rank. Rank 0 lies at
        // distance 46 on the x axis, rank 1 at 76, so the leading tags begin near the middle.
        const double angle = 2.39996 * i;
        const double distance = 30 * std::sqrt(double(i)) + 46;
        EXPECT_DOUBLE_EQ(n.x, distance * std::cos(angle));
        EXPECT_DOUBLE_EQ(n.y, distance * std::sin(angle));
        // Starting speed and phase are checked as ranges, not as exact values. The same goes for
        // the dream's speed below.
        EXPECT_LE(std::abs(n.vx), 40);
        EXPECT_LE(std::abs(n.vy), 40);
        EXPECT_GE(n.phase, 1.17 * i);
        EXPECT_LE(n.phase, 1.17 * i + 2);
        EXPECT_EQ(n.scale, 1);
        EXPECT_FALSE(n.isDream);
    }

    const BubbleNode& d = nodes[3];
    EXPECT_EQ(d.id, QStringLiteral("__dream__"));
    EXPECT_EQ(d.tagId, std::nullopt);
    EXPECT_TRUE(d.isDream);
    EXPECT_EQ(d.caption, *dream);
    EXPECT_EQ(d.restR, 54);
    EXPECT_EQ(d.tintIndex, 5);
    EXPECT_EQ(d.phase, 2.4);
    EXPECT_FALSE(d.isFocal);
    EXPECT_LE(std::abs(d.vx), 50);
    EXPECT_EQ(d.x, 0);  // the camera centre before any fit
    EXPECT_EQ(d.y, 0);
}

TEST(BubblePhysicsEngine, ResyncKeepsEachBubblesState)
{
    BubblePhysicsEngine engine;
    engine.sync({tag(QStringLiteral("a"), 5), tag(QStringLiteral("b"), 3)}, {}, {});
    // Takes a copy, changes it and hands it back as if a simulation step had returned it. This is
    // how the tests put a bubble in a known place.
    std::vector<BubbleNode> moved = engine.nodes();
    moved[1].x = 123;
    moved[1].y = -45;
    moved[1].vx = 7;
    moved[1].vy = 8;
    moved[1].scale = 1.2;
    engine.applyIntegration(moved);

    // "B" has the same key as "b" and so takes over its position, speed and scale. Its count of 9
    // is now the largest, which is why its radius becomes 36.
    engine.sync({tag(QStringLiteral("a"), 1), tag(QStringLiteral("B"), 9), tag(QStringLiteral("c"), 1)}, {}, {});
    const auto& nodes = engine.nodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].x, moved[0].x);
    EXPECT_EQ(nodes[0].vx, moved[0].vx);
    EXPECT_EQ(nodes[1].x, 123);
    EXPECT_EQ(nodes[1].y, -45);
    EXPECT_EQ(nodes[1].vx, 7);
    EXPECT_EQ(nodes[1].vy, 8);
    EXPECT_EQ(nodes[1].scale, 1.2);
    EXPECT_EQ(nodes[1].caption, QStringLiteral("B"));  // caption and size are renewed
    EXPECT_DOUBLE_EQ(nodes[1].restR, 36);
    EXPECT_DOUBLE_EQ(nodes[2].x, (30 * std::sqrt(2.0) + 46) * std::cos(2.39996 * 2));  // its spiral place
}

TEST(BubblePhysicsEngine, DreamBubbleFollowsItsTitle)
{
    BubblePhysicsEngine engine;
    engine.noteSize(QSizeF(800, 600));
    engine.sync(tags(5), {}, {});
    // Moves the camera away from the origin, so that the dream's starting place can be told apart
    // from a fixed (0, 0). It also sets the user flag, and a refit shows by clearing it.
    engine.zoomBy(1.5, std::nullopt, QSizeF(800, 600));
    engine.panBy(QPointF(-120, 40));
    ASSERT_TRUE(engine.userAdjustedCamera());
    const QPointF centre(engine.camX(), engine.camY());

    engine.sync(tags(5), {}, QStringLiteral("First"));
    const BubbleNode* first = find(engine, QStringLiteral("__dream__"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QPointF(first->x, first->y), centre);  // placed at the camera centre of that moment
    EXPECT_FALSE(engine.userAdjustedCamera());         // and the camera refitted

    std::vector<BubbleNode> moved = engine.nodes();
    moved.back().x = 77;
    moved.back().y = 66;
    engine.applyIntegration(moved);
    engine.zoomBy(1.5, std::nullopt, QSizeF(800, 600));
    engine.sync(tags(5), {}, QStringLiteral("First"));
    EXPECT_EQ(find(engine, QStringLiteral("__dream__"))->x, 77);
    EXPECT_TRUE(engine.userAdjustedCamera());  // same title: no refit

    engine.sync(tags(5), {}, QStringLiteral("Second"));
    EXPECT_EQ(find(engine, QStringLiteral("__dream__"))->caption, QStringLiteral("Second"));
    // A new title means a new bubble: it must not inherit the place of the old one, although both
    // have the same id.
    EXPECT_NE(find(engine, QStringLiteral("__dream__"))->x, 77);
    EXPECT_FALSE(engine.userAdjustedCamera());

    // While a bubble is held, a new title places a fresh dream but leaves the camera alone.
    engine.zoomBy(1.5, std::nullopt, QSizeF(800, 600));
    engine.beginDrag(QStringLiteral("tag001"), QPointF(0, 0));
    engine.sync(tags(5), {}, QStringLiteral("Third"));
    EXPECT_EQ(find(engine, QStringLiteral("__dream__"))->caption, QStringLiteral("Third"));
    EXPECT_TRUE(engine.userAdjustedCamera());
}

TEST(BubblePhysicsEngine, RefitsWhenTheCloudGrows)
{
    BubblePhysicsEngine engine;
    engine.noteSize(QSizeF(800, 600));
    engine.sync(tags(5), {}, {});  // first sync: fitted, at 5 nodes
    struct Step {
        int tags;
        bool refit;
    };
    // A refit comes when the node count has doubled since the last one: fitted at 5, so 9 is too
    // few and 10 is enough. From then on 10 is the base, so 19 does nothing and 20 refits.
    for (const Step s : {Step{7, false}, Step{8, false}, Step{9, false}, Step{10, true}, Step{19, false}, Step{20, true}}) {
        // Sets the user flag again before each sync, so that finding it cleared afterwards proves
        // a refit in this very step.
        engine.zoomBy(1.1, std::nullopt, QSizeF(800, 600));
        engine.sync(tags(s.tags), {}, {});
        EXPECT_EQ(!engine.userAdjustedCamera(), s.refit) << s.tags;
    }
}

TEST(BubblePhysicsEngine, TickTimeSteps)
{
    Fixture f;
    EXPECT_EQ(f.engine.prepareTick(), std::nullopt);  // nothing to simulate
    f.engine.sync(tags(3), {}, {});
    f.engine.startAutoUpdate();
    EXPECT_TRUE(f.engine.isRunning());

    auto input = f.engine.prepareTick();
    ASSERT_TRUE(input);
    // There is no earlier tick to measure from, so the first step has a fixed length.
    EXPECT_DOUBLE_EQ(input->dt, 1.0 / 60);
    f.now += 0.01;
    EXPECT_NEAR(f.engine.prepareTick()->dt, 0.01, 1e-9);
    EXPECT_EQ(f.engine.prepareTick(), std::nullopt);  // no time has passed
    f.now += 1.0;                                     // a stall
    // A long pause is cut to 1/30 s, so bubbles do not leap after a stall.
    EXPECT_DOUBLE_EQ(f.engine.prepareTick()->dt, 1.0 / 30);

    f.engine.startAutoUpdate();  // a restart begins with a short first step again
    f.now += 0.5;
    EXPECT_DOUBLE_EQ(f.engine.prepareTick()->dt, 1.0 / 60);
}

TEST(BubblePhysicsEngine, MeasuresTheTickRate)
{
    Fixture f;
    f.engine.sync(tags(3), {}, {});
    int published = 0;
    QObject::connect(&f.engine, &BubblePhysicsEngine::tickHzChanged, [&] { ++published; });
    // These ticks fall at 100, 100.033 and so on up to 100.967. The one at 101 closes the window,
    // and as both ends count, it holds 31 ticks.
    for (int i = 0; i < 30; ++i) {
        f.now = 100 + i / 30.0;
        f.engine.prepareTick();
    }
    EXPECT_EQ(f.engine.tickHz(), 0);  // the first window is not complete yet
    f.now = 101;
    f.engine.prepareTick();
    EXPECT_DOUBLE_EQ(f.engine.tickHz(), 31.0);  // 31 ticks in the first second
    // The second window has 30 ticks, because the one at 101 was already counted in the first.
    for (int k = 1; k <= 30; ++k) {
        f.now = 101 + k / 30.0;
        f.engine.prepareTick();
    }
    EXPECT_DOUBLE_EQ(f.engine.tickHz(), 31.0);
    EXPECT_EQ(published, 1);  // 30 Hz now, within 1.5 of the shown value
}

TEST(BubblePhysicsEngine, BurstRunsForOneAndAHalfSeconds)
{
    Fixture f;
    f.engine.sync(tags(3), {}, {});
    f.engine.setBursting(true);
    EXPECT_TRUE(f.engine.isBursting());
    f.now += 0.75;
    auto input = f.engine.prepareTick();
    // 0.75 s of 1.5 s is exactly half.
    EXPECT_DOUBLE_EQ(f.engine.burstProgress(), 0.5);
    EXPECT_TRUE(input->bursting);
    f.now += 0.75;
    // The tick that reaches the full 1.5 s is itself no longer part of the burst. Both halves are
    // exact in binary, so the limit is met without rounding error.
    input = f.engine.prepareTick();
    EXPECT_FALSE(f.engine.isBursting());
    EXPECT_EQ(f.engine.burstProgress(), 0);
    EXPECT_FALSE(input->bursting);

    f.engine.setBursting(true);
    f.now += 0.3;
    f.engine.prepareTick();
    EXPECT_GT(f.engine.burstProgress(), 0);
    // Switching the burst off early also resets its progress, without waiting for another tick.
    f.engine.setBursting(false);
    EXPECT_FALSE(f.engine.isBursting());
    EXPECT_EQ(f.engine.burstProgress(), 0);
}

TEST(BubblePhysicsEngine, PointerArmsTheMagnetOnlyAfterRealMovement)
{
    Fixture f;
    f.engine.sync(tags(3), {}, {});
    auto magnet = [&] {
        // The clock has to move before each tick; with no time passed prepareTick returns nothing,
        // and there would be no input to read.
        f.now += 0.01;
        return f.engine.prepareTick()->magnetActive;
    };
    f.engine.setPointer(QPointF(10, 10));
    EXPECT_FALSE(magnet());
    // 1.5 points from the first position is not enough. At 13.1 the pointer is 3.1 points from
    // where it began, and the magnet is armed.
    f.engine.setPointer(QPointF(11.5, 10));
    EXPECT_FALSE(magnet());
    f.engine.setPointer(QPointF(13.1, 10));
    EXPECT_TRUE(magnet());
    f.now += 0.01;
    EXPECT_EQ(f.engine.prepareTick()->pointer, QPointF(13.1, 10));

    f.engine.setHovered(QStringLiteral("tag000"));
    // Leaving the canvas clears the hovered bubble as well as the pointer, and disarms the magnet.
    f.engine.clearPointer();
    EXPECT_EQ(f.engine.hoveredNodeID(), std::nullopt);
    EXPECT_FALSE(magnet());
    f.now += 0.01;
    EXPECT_EQ(f.engine.prepareTick()->pointer, std::nullopt);
    f.engine.setPointer(QPointF(100, 100));  // the first position after leaving never arms it
    EXPECT_FALSE(magnet());

    f.engine.setHovered(QStringLiteral("tag002"));
    EXPECT_EQ(f.engine.hoveredNodeID(), QStringLiteral("tag002"));
    f.now += 0.01;
    EXPECT_EQ(f.engine.prepareTick()->hoveredID, QStringLiteral("tag002"));
}

TEST(BubblePhysicsEngine, DragMovesAndFlings)
{
    Fixture f;
    f.engine.sync(tags(3), {}, {});
    int announced = 0;
    QObject::connect(&f.engine, &BubblePhysicsEngine::changed, [&] { ++announced; });
    const QString id = QStringLiteral("tag001");
    // A copy, because the positions below are worked out from where the bubble was before the
    // drag.
    const BubbleNode start = *find(f.engine, id);

    f.engine.beginDrag(QStringLiteral("missing"), QPointF(0, 0));
    EXPECT_EQ(announced, 1);
    f.now += 0.01;
    EXPECT_EQ(f.engine.prepareTick()->dragID, std::nullopt);

    f.engine.beginDrag(id, QPointF(start.x - 5, start.y));  // grabbed 5 points right of centre
    EXPECT_EQ(find(f.engine, id)->vx, 0);
    EXPECT_EQ(find(f.engine, id)->vy, 0);
    f.now += 0.01;
    auto input = f.engine.prepareTick();
    EXPECT_EQ(input->dragID, id);
    EXPECT_TRUE(input->magnetActive);  // a drag arms the magnet by itself

    f.engine.beginDrag(id, QPointF(start.x - 5, start.y));  // picked up again: the drag clock starts now
    f.now += 0.001;  // 1 ms: counted as 1/240 s
    // The grab keeps the distance between pointer and centre, here 5, so a pointer at start.x − 4
    // puts the centre at start.x + 1. That is 1 point in 1/240 s, a speed of 240; the real 1 ms
    // would have given 1000.
    f.engine.dragTo(QPointF(start.x - 4, start.y), id);
    EXPECT_DOUBLE_EQ(find(f.engine, id)->x, start.x + 1);
    EXPECT_NEAR(find(f.engine, id)->vx, 240, 1e-9);

    f.now += 0.1;
    // The pointer moves 300 and 400, a distance of 500 in 0.1 s. The speed is capped at 1200 and
    // the direction kept, so the parts are 0.6 and 0.8 of the cap: 720 and 960.
    f.engine.dragTo(QPointF(start.x - 4 + 300, start.y + 400), id);  // 5000 points per second
    EXPECT_NEAR(find(f.engine, id)->vx, 1200 * 0.6, 1e-9);
    EXPECT_NEAR(find(f.engine, id)->vy, 1200 * 0.8, 1e-9);

    const BubbleNode held = *find(f.engine, id);
    f.engine.dragTo(QPointF(0, 0), QStringLiteral("tag002"));  // not the held one
    EXPECT_EQ(*find(f.engine, id), held);

    f.engine.endDrag();
    EXPECT_EQ(*find(f.engine, id), held);  // flies on with the last sample's velocity
    f.engine.dragTo(QPointF(0, 0), id);    // no longer held
    EXPECT_EQ(*find(f.engine, id), held);
    // Three beginDrag, four dragTo and one endDrag make eight, so the calls that moved nothing are
    // announced as well.
    EXPECT_EQ(announced, 8);
}

TEST(BubblePhysicsEngine, CameraMapping)
{
    BubblePhysicsEngine engine;
    const QSizeF view(800, 600);
    engine.noteSize(view);
    engine.fitCamera();  // no nodes: the square ±220 with margins
    // The empty square is 440 wide and gets 128 of margin, 568 in all. The view's height of 600 is
    // the tighter side, so it decides the scale.
    EXPECT_DOUBLE_EQ(engine.camScale(), 600.0 / 568);
    EXPECT_EQ(engine.camX(), 0);
    EXPECT_EQ(engine.toView(QPointF(0, 0), view), QPointF(400, 300));

    engine.zoomBy(2, QPointF(100, 50), view);
    EXPECT_TRUE(engine.userAdjustedCamera());
    // Zooming around a point must leave the world position under it unchanged, which is why the
    // same view point is mapped before and after.
    const QPointF anchorWorld = engine.toWorld(QPointF(100, 50), view);
    engine.zoomBy(1.3, QPointF(100, 50), view);
    const QPointF after = engine.toWorld(QPointF(100, 50), view);
    EXPECT_NEAR(after.x(), anchorWorld.x(), 1e-9);
    EXPECT_NEAR(after.y(), anchorWorld.y(), 1e-9);
    const QPointF back = engine.toView(engine.toWorld(QPointF(321, 123), view), view);
    EXPECT_NEAR(back.x(), 321, 1e-9);
    EXPECT_NEAR(back.y(), 123, 1e-9);

    const double x = engine.camX();
    engine.panBy(QPointF(30, -10));
    // The camera moves against the pan, so that the content follows the finger, and the view
    // distance is divided by the scale to get world units.
    EXPECT_NEAR(engine.camX(), x - 30 / engine.camScale(), 1e-9);

    engine.zoomBy(1000, std::nullopt, view);
    EXPECT_EQ(engine.camScale(), 4);
    engine.zoomBy(0.00001, std::nullopt, view);
    EXPECT_EQ(engine.camScale(), 0.08);

    // At the limit nothing happens, and the camera does not count as moved by the user.
    BubblePhysicsEngine big;
    big.noteSize(QSizeF(4000, 4000));
    big.fitCamera();
    // 4000 / 568 is about 7, so the fit itself already ends at the upper limit of 4 and the zoom
    // after it has no room left.
    ASSERT_EQ(big.camScale(), 4);
    big.zoomBy(2, std::nullopt, QSizeF(4000, 4000));
    EXPECT_EQ(big.camScale(), 4);
    EXPECT_FALSE(big.userAdjustedCamera());

    // Before the view has a size, fitting changes nothing.
    BubblePhysicsEngine early;
    // A view only 8 points wide counts as not laid out yet; the scale keeps its starting value of
    // 1.
    early.noteSize(QSizeF(8, 600));
    early.fitCamera();
    EXPECT_EQ(early.camScale(), 1);
}

TEST(BubblePhysicsEngine, FitFramesAllBubbles)
{
    BubblePhysicsEngine engine;
    engine.noteSize(QSizeF(1000, 1000));
    // Equal counts give both bubbles the full radius of 36, which the box below is built from.
    engine.sync({tag(QStringLiteral("a"), 1), tag(QStringLiteral("b"), 1)}, {}, {});
    std::vector<BubbleNode> placed = engine.nodes();
    placed[0].x = -300;
    placed[0].y = 0;
    placed[1].x = 500;
    placed[1].y = 100;
    engine.applyIntegration(placed);
    engine.fitCamera();
    // Box x −336…536 (width 872), y −36…136 (height 172 ≥ 96), plus 128.
    EXPECT_DOUBLE_EQ(engine.camScale(), 1000.0 / 1000);
    // The centre of the box: (−336 + 536) / 2 = 100 and (−36 + 136) / 2 = 50. The height with its
    // margin is 300 and would allow a larger scale, so the width decides.
    EXPECT_DOUBLE_EQ(engine.camX(), 100);
    EXPECT_DOUBLE_EQ(engine.camY(), 50);
}

TEST(BubblePhysicsEngine, SizeChangesScheduleOneRefit)
{
    BubblePhysicsEngine engine;
    engine.sync(tags(12), {}, {});
    engine.noteSize(QSizeF(800, 600));
    EXPECT_TRUE(engine.refitPending());
    // The refit is delayed, so the event loop has to run for it to happen; the wait does that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.refitPending(); }, 5000));
    const double fitted = engine.camScale();
    EXPECT_NE(fitted, 1);

    // A change of 2 points is too small to schedule anything, while the further 2.5 in height is
    // enough.
    engine.noteSize(QSizeF(802, 600));
    EXPECT_FALSE(engine.refitPending());
    engine.noteSize(QSizeF(802, 602.5));
    EXPECT_TRUE(engine.refitPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.refitPending(); }, 5000));

    engine.panBy(QPointF(5, 5));
    engine.noteSize(QSizeF(1200, 900));
    EXPECT_FALSE(engine.refitPending());  // the user moved the camera
}

TEST(BubblePhysicsEngine, StopEmptiesTheCanvas)
{
    Fixture f;
    f.engine.noteSize(QSizeF(800, 600));
    f.engine.sync(tags(4), {}, dream);
    f.engine.startAutoUpdate();
    f.engine.setBursting(true);
    f.engine.zoomBy(1.5, std::nullopt, QSizeF(800, 600));
    const double zoom = f.engine.camScale();
    // Stopping empties nodes, burst and measured rate but keeps the zoom. With no nodes left,
    // prepareTick has nothing to return.
    f.engine.stop();
    EXPECT_FALSE(f.engine.isRunning());
    EXPECT_TRUE(f.engine.nodes().empty());
    EXPECT_FALSE(f.engine.isBursting());
    EXPECT_EQ(f.engine.burstProgress(), 0);
    EXPECT_EQ(f.engine.tickHz(), 0);
    EXPECT_EQ(f.engine.camScale(), zoom);
    EXPECT_EQ(f.engine.prepareTick(), std::nullopt);
}

TEST(BubblePhysicsEngine, MergeGoesByIdAndRespectsTheHeldAndTheReplaced)
{
    BubblePhysicsEngine engine;
    engine.sync(tags(3), {}, QStringLiteral("Old"));
    // Plays the part of a step that began before the changes below and comes back after them. Its
    // values differ from the current ones, so each node shows whether it was overwritten.
    std::vector<BubbleNode> stale = engine.nodes();
    for (auto& n : stale) {
        n.x += 10;
        n.vy = 99;
    }
    // A node the engine does not know must be dropped on merging, not added.
    BubbleNode ghost = stale[0];
    ghost.id = QStringLiteral("gone");
    stale.push_back(ghost);

    engine.sync(tags(3), {}, QStringLiteral("New"));  // the dream was replaced meanwhile
    engine.beginDrag(QStringLiteral("tag001"), QPointF(0, 0));
    const BubbleNode held = *find(engine, QStringLiteral("tag001"));
    const BubbleNode newDream = *find(engine, QStringLiteral("__dream__"));
    int published = 0;
    QObject::connect(&engine, &BubblePhysicsEngine::nodesChanged, [&] { ++published; });
    engine.applyIntegration(stale);

    EXPECT_EQ(published, 1);
    EXPECT_EQ(engine.nodes().size(), 4u);
    EXPECT_EQ(find(engine, QStringLiteral("gone")), nullptr);
    EXPECT_EQ(find(engine, QStringLiteral("tag000"))->vy, 99);
    EXPECT_EQ(find(engine, QStringLiteral("tag002"))->x, stale[2].x);
    EXPECT_EQ(*find(engine, QStringLiteral("tag001")), held);
    // The old and the new dream share an id, so matching by id alone would move the new bubble to
    // the old one's values.
    EXPECT_EQ(*find(engine, QStringLiteral("__dream__")), newDream);

    engine.applyIntegration(stale);  // nothing new: nothing published
    EXPECT_EQ(published, 1);
    engine.stop();
    // A late result must not bring back nodes after a stop.
    engine.applyIntegration(stale);
    EXPECT_TRUE(engine.nodes().empty());
}

TEST(BubblePhysicsEngine, StillStepsPublishNothing)
{
    Fixture f;
    f.engine.sync({tag(QStringLiteral("calm"), 1)}, {}, {});
    // New bubbles may start with some speed. A beginDrag sets it to zero, which gives the state of
    // rest this test needs.
    f.engine.beginDrag(QStringLiteral("calm"), QPointF(0, 0));  // picking it up stops it
    f.engine.endDrag();
    int published = 0;
    QObject::connect(&f.engine, &BubblePhysicsEngine::nodesChanged, [&] { ++published; });

    f.engine.tick();  // a 1/60 s step from rest moves far less than 0.05 points
    // Waiting ends the work on the physics thread; the result then reaches the engine through the
    // event loop. Without both calls a count of zero would prove nothing.
    f.engine.finishPendingSteps();
    QCoreApplication::processEvents();
    EXPECT_EQ(published, 0);

    f.engine.setBursting(true);  // while bursting every step comes back
    // The first tick used up the current time, so the clock must advance or the second tick would
    // have nothing to do.
    f.now += 1.0 / 30;
    f.engine.tick();
    f.engine.finishPendingSteps();
    QCoreApplication::processEvents();
    EXPECT_EQ(published, 1);
}

// The step runs on the physics thread while the main thread keeps syncing, pointing and
// dragging; the sanitizer build runs this one to check the locking.
TEST(BubblePhysicsEngine, StepsOnThePhysicsThreadMergeBack)
{
    // Held by pointer so that the engine can be destroyed in mid-flight at the end of the test.
    auto f = std::make_unique<Fixture>();
    BubblePhysicsEngine& engine = f->engine;
    engine.noteSize(QSizeF(1000, 700));
    engine.sync(tags(300), {}, dream);
    const std::vector<BubbleNode> initial = engine.nodes();
    int published = 0;
    QObject::connect(&engine, &BubblePhysicsEngine::nodesChanged, [&] { ++published; });

    for (int i = 0; i < 90; ++i) {
        f->now += 1.0 / 30;
        engine.tick();
        engine.setPointer(QPointF(i * 3.0, -i * 2.0));
        engine.setHovered(QStringLiteral("tag%1").arg(i % 300, 3, 10, QLatin1Char('0')));
        if (i == 20) engine.beginDrag(QStringLiteral("tag010"), QPointF(0, 0));
        if (i > 20 && i < 40) {
            f->now += 0.002;
            engine.dragTo(QPointF(i * 4.0, 0), QStringLiteral("tag010"));
        }
        if (i == 40) engine.endDrag();
        // Shrinks the list and replaces the dream while results for the old set may still be on
        // their way. Those must not restore dropped tags or the old title.
        if (i == 50) engine.sync(tags(250), {}, QStringLiteral("Another dream"));
        if (i == 60) engine.clearPointer();
        QCoreApplication::processEvents();
    }
    engine.finishPendingSteps();
    QCoreApplication::processEvents();

    EXPECT_GT(published, 0);
    // With 250 tags the limit is 250, so 249 tags and the dream remain.
    ASSERT_EQ(engine.nodes().size(), 250u);
    EXPECT_EQ(engine.nodes().back().caption, QStringLiteral("Another dream"));
    int movedCount = 0;
    // Indexes 0 to 248 hold the same tags in both lists, since both start from tag000, so
    // positions can be compared by index. The dream is left out because it was replaced.
    for (std::size_t i = 0; i < 249; ++i) movedCount += engine.nodes()[i].x != initial[i].x;
    EXPECT_GT(movedCount, 200);
    for (const auto& n : engine.nodes()) {
        ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.vx) && std::isfinite(n.scale));
    }

    // Steps still queued when the engine goes away are dropped; the running one finishes.
    for (int i = 0; i < 10; ++i) {
        f->now += 1.0 / 30;
        engine.tick();
    }
    f.reset();
    // Runs the loop once more after the engine is gone, so that a result still delivered to it
    // would show up here.
    QCoreApplication::processEvents();
}

TEST(BubblePhysicsEngine, TimerDrivesTheSimulation)
{
    BubblePhysicsEngine engine;
    engine.noteSize(QSizeF(800, 600));
    engine.sync(tags(20), {}, {});
    // While bursting, each step is published however little moves, so the wait does not depend on
    // how fast the bubbles are. This engine runs on its real clock and timer.
    engine.setBursting(true);
    int published = 0;
    QObject::connect(&engine, &BubblePhysicsEngine::nodesChanged, [&] { ++published; });
    engine.startAutoUpdate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return published >= 3; }, 10000));
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
}
