/*
 * Checks the host view that shows tags and the latest dream through one of three canvas skins:
 * bubbles, marquee or cat balloons. The fixture builds the language, skin and density stores first
 * and hands them to the view by reference, so a test drives the view through its own setters,
 * through a store, or through its context menu. Results are read from the current skin, its
 * engine, the stored defaults, and a log fed by the view's three signals. A change of skin deletes
 * the old one later, so a test that checks the deletion must flush the pending deletes itself.
 */
#include "canvas/TagCanvasView.h"

#include "canvas/BubbleCanvasView.h"
#include "canvas/BubblePhysicsEngine.h"
#include "canvas/BubbleStage.h"
#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasSkinStore.h"
#include "canvas/CatBalloonCanvasView.h"
#include "canvas/CatBalloonInteractor.h"
#include "canvas/MarqueeCanvasView.h"
#include "canvas/MarqueeInteractor.h"
#include "foundation/Defaults.h"
#include "l10n/LanguageStore.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TagStat tag(const QString& name, int count = 3)
{
    TagStat t;
    t.name = name;
    t.count = count;
    return t;
}

// Counts fall from 20 as the index rises, so tags(3) gives tag0 with 20, tag1 with 19 and tag2
// with 18. Two calls with the same n give equal lists in separate objects, which the tests for
// unchanged input depend on.
QList<TagStat> tags(int n)
{
    QList<TagStat> result;
    for (int i = 0; i < n; ++i) result.append(tag(QStringLiteral("tag%1").arg(i), 20 - i));
    return result;
}

const QString dreamTitle = QStringLiteral("A dream of rivers");

class TagCanvasViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored before the LanguageStore is built, so the store can start in English whatever the
        // machine's locale is; the menu test compares English labels.
        Defaults::shared().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        language = std::make_unique<LanguageStore>();
        skins = std::make_unique<CanvasSkinStore>();
        density = std::make_unique<CanvasDensityStore>();
        view = std::make_unique<TagCanvasView>(*language, *skins, *density);
        view->resize(600, 400);
        view->show();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QObject::connect(view.get(), &TagCanvasView::tagSelected, [this](const TagStat& t) { log << t.name; });
        QObject::connect(view.get(), &TagCanvasView::backgroundClicked, [this] { log << QStringLiteral("background"); });
        QObject::connect(view.get(), &TagCanvasView::dreamClicked, [this] { log << QStringLiteral("dream"); });
    }

    // deleteLater() takes effect only when its event is delivered, and the test body does not
    // return to an event loop by itself. Sending the DeferredDelete events for every receiver
    // (nullptr) makes the deletion happen now.
    static void dropLeftSkins() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Leaves out the section headers, so the indexes are stable: 0 to 2 are the skins and 3 to 6
    // the density presets.
    QList<QAction*> menuActions(QMenu& menu)
    {
        QList<QAction*> result;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) result.append(a);
        return result;
    }

    // Members are destroyed in reverse order: the view goes before the three stores it was given
    // by reference, and the temporary home outlives them all. Keep this order when adding members.
    TempHome home;
    std::unique_ptr<LanguageStore> language;
    std::unique_ptr<CanvasSkinStore> skins;
    std::unique_ptr<CanvasDensityStore> density;
    std::unique_ptr<TagCanvasView> view;
    QStringList log;
};

}  // namespace

TEST_F(TagCanvasViewTest, ASkinShowsOnlyWithTagsOrADream)
{
    EXPECT_FALSE(view->skinView());
    EXPECT_FALSE(view->findChild<BubbleStage*>());
    // The middle of the 600 by 400 view: with no skin the bare host paints black.
    EXPECT_EQ(view->grab().toImage().pixelColor(300, 200), QColor(Qt::black));
    EXPECT_NE(view->makeContextMenu(), nullptr);

    view->setLatestDreamTitle(dreamTitle);  // no tags but a dream: the skin with its dream alone
    ASSERT_TRUE(view->bubbleStage());
    ASSERT_EQ(view->bubbleStage()->engine().nodes().size(), 1u);
    EXPECT_TRUE(view->bubbleStage()->engine().nodes()[0].isDream);
    view->setLatestDreamTitle(std::nullopt);
    EXPECT_FALSE(view->skinView());
    view->setTags(tags(3));
    EXPECT_TRUE(view->bubbleStage());
}

TEST_F(TagCanvasViewTest, LeavingTheBubbleSkinStopsItsEngineAndReturningStartsAFreshOne)
{
    view->setTags(tags(5));
    // QPointer turns null when its object is destroyed, so the same two pointers can show first
    // that the engine stopped and later that stage and engine are gone.
    QPointer<BubbleStage> stage = view->bubbleStage();
    ASSERT_TRUE(stage);
    QPointer<BubblePhysicsEngine> engine = &stage->engine();
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(engine->nodes().size(), 5u);
    EXPECT_TRUE(stage->reconcileTimer().isActive());
    EXPECT_EQ(stage->reconcileTimer().interval(), 1500);

    skins->select(CanvasSkinKind::marquee);
    // The engine must stop and drop its nodes at the switch itself, while the old stage still
    // waits for its deferred delete. Otherwise it would go on running behind the new skin until
    // the event loop got to it.
    EXPECT_FALSE(engine->isRunning());
    EXPECT_TRUE(engine->nodes().empty());
    ASSERT_TRUE(view->marqueeView());
    EXPECT_EQ(view->marqueeView()->layout().size(), 7);
    dropLeftSkins();
    EXPECT_FALSE(stage);
    EXPECT_FALSE(engine);

    skins->select(CanvasSkinKind::catHead);
    ASSERT_TRUE(view->catBalloonView());
    EXPECT_EQ(view->catBalloonView()->clock().balloons.size(), 5u);

    skins->select(CanvasSkinKind::bubble);
    // The first stage is already deleted, so this one is new and has to receive the five tags
    // again from the host.
    ASSERT_TRUE(view->bubbleStage());
    EXPECT_TRUE(view->bubbleStage()->engine().isRunning());
    EXPECT_EQ(view->bubbleStage()->engine().nodes().size(), 5u);
}

TEST_F(TagCanvasViewTest, InputsReachTheEngineOnChangesOnly)
{
    view->setTags(tags(6));
    view->setSelection({QStringLiteral("tag1")}, {tags(6)[1]});
    BubblePhysicsEngine& engine = view->bubbleStage()->engine();
    // Made after the first tags and selection, so their syncs are not counted and every count
    // below comes from a repeated value.
    QSignalSpy synced(&engine, &BubblePhysicsEngine::nodesChanged);

    // Equal values again: no sync.
    view->setTags(tags(6));
    view->setSelection({QStringLiteral("tag1")}, {tags(6)[1]});
    view->setLatestDreamTitle(std::nullopt);
    view->setBursting(false, std::nullopt);
    EXPECT_EQ(synced.count(), 0);

    // The density thins the tags the engine gets; a new dream title adds its bubble.
    density->setRatio(0.5);
    // Half of six tags leaves three nodes. The dream is added on top of the thinned tags, which
    // makes four.
    EXPECT_EQ(engine.nodes().size(), 3u);
    view->setLatestDreamTitle(dreamTitle);
    EXPECT_EQ(engine.nodes().size(), 4u);

    // The burst starts on the engine and its end resets the progress at once.
    view->setBursting(true, dreamTitle);
    EXPECT_TRUE(engine.isBursting());
    EXPECT_TRUE(view->bubbleStage()->canvas().isBursting());
    view->setBursting(false, std::nullopt);
    EXPECT_FALSE(engine.isBursting());
    // Read with no event processing in between, so a progress that merely ran down over time would
    // fail here.
    EXPECT_EQ(engine.burstProgress(), 0);
}

TEST_F(TagCanvasViewTest, TheReconcileTickPlacesAMissingDreamBubbleOnly)
{
    view->setTags(tags(4));
    view->setLatestDreamTitle(dreamTitle);
    BubbleStage& stage = *view->bubbleStage();
    BubblePhysicsEngine& engine = stage.engine();
    // Needs both the dream flag and the right caption, so neither a tag bubble nor a dream with
    // another title counts.
    auto hasDream = [&] {
        return std::any_of(engine.nodes().begin(), engine.nodes().end(),
                           [](const BubbleNode& n) { return n.isDream && n.caption == dreamTitle; });
    };
    QSignalSpy synced(&engine, &BubblePhysicsEngine::nodesChanged);
    // Called directly instead of waiting for the 1500 ms timer.
    stage.reconcile();
    EXPECT_EQ(synced.count(), 0);  // present: no extra sync

    // Syncing the engine behind the host's back removes the bubble while the host's dream title
    // stays set, which is the gap reconcile() has to close.
    engine.sync(tags(4), {}, std::nullopt);  // the dream bubble went missing
    ASSERT_FALSE(hasDream());
    stage.reconcile();
    EXPECT_TRUE(hasDream());
}

TEST_F(TagCanvasViewTest, TheMenuListsTheSkinsAndThePresetsWithTheirCounts)
{
    struct Case {
        int tags;
        double ratio;
        QStringList labels;
        QList<bool> checked;
    };
    // The expected counts round up: 75% of 10 is 7.5 and gives 8, 25% of 1 gives 1, and no tags
    // give 0. The ratios cover an exact preset, one a tiny bit off (0.7500001 still checks 75%)
    // and one between presets (0.3 checks none).
    const Case cases[] = {
        {10, 1.0, {"100% · 10 shown", "75% · 8 shown", "50% · 5 shown", "25% · 3 shown"}, {true, false, false, false}},
        {0, 0.7500001, {"100% · 0 shown", "75% · 0 shown", "50% · 0 shown", "25% · 0 shown"}, {false, true, false, false}},
        {12, 0.3, {"100% · 12 shown", "75% · 9 shown", "50% · 6 shown", "25% · 3 shown"}, {false, false, false, false}},
        {1, 0.25, {"100% · 1 shown", "75% · 1 shown", "50% · 1 shown", "25% · 1 shown"}, {false, false, false, true}},
    };
    skins->select(CanvasSkinKind::marquee);
    for (const Case& c : cases) {
        view->setTags(tags(c.tags));
        density->setRatio(c.ratio);
        const std::unique_ptr<QMenu> menu = view->makeContextMenu();
        const QList<QAction*> sections = menu->actions();
        // Two section headers, three skins and four presets. A section is a separator that carries
        // text, hence the headers at 0 and 4.
        ASSERT_EQ(sections.size(), 9);
        EXPECT_TRUE(sections[0]->isSeparator());
        EXPECT_EQ(sections[0]->text(), QStringLiteral("Canvas skin"));
        EXPECT_TRUE(sections[4]->isSeparator());
        EXPECT_EQ(sections[4]->text(), QStringLiteral("Tags shown"));
        const QList<QAction*> items = menuActions(*menu);
        EXPECT_EQ(items[0]->text(), QStringLiteral("Bubbles"));
        EXPECT_EQ(items[1]->text(), QStringLiteral("Marquee"));
        EXPECT_EQ(items[2]->text(), QStringLiteral("Cat Balloons"));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(items[i]->isChecked(), i == 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(items[3 + i]->text(), c.labels[i]) << c.tags;
            EXPECT_TRUE(items[3 + i]->isCheckable());
            EXPECT_EQ(items[3 + i]->isChecked(), c.checked[i]) << c.ratio << " " << i;
        }
    }
}

TEST_F(TagCanvasViewTest, ChoosingInTheMenuStoresTheSkinAndTheRatio)
{
    view->setTags(tags(8));
    const QString skinKey = QStringLiteral("canvas.skin");
    ASSERT_FALSE(Defaults::shared().contains(skinKey));
    QSignalSpy skinChanged(skins.get(), &CanvasSkinStore::currentChanged);

    // Choosing what is already chosen must neither write the default nor emit a change, so the key
    // stays absent.
    menuActions(*view->makeContextMenu())[0]->trigger();  // the checked skin: nothing at all
    EXPECT_FALSE(Defaults::shared().contains(skinKey));
    EXPECT_EQ(skinChanged.count(), 0);

    menuActions(*view->makeContextMenu())[2]->trigger();
    EXPECT_EQ(Defaults::shared().string(skinKey), QStringLiteral("catHead"));
    EXPECT_TRUE(view->catBalloonView());

    // Index 5 is the third preset, 50%, which leaves four of the eight tags as balloons.
    menuActions(*view->makeContextMenu())[5]->trigger();
    EXPECT_EQ(density->ratio(), 0.5);
    EXPECT_EQ(Defaults::shared().number(QStringLiteral("canvas.tagRatio")), 0.5);
    EXPECT_EQ(view->catBalloonView()->clock().balloons.size(), 4u);
}

TEST_F(TagCanvasViewTest, EverySkinReportsThroughTheHostsSignals)
{
    view->setTags(tags(3));
    // A click on the empty upper left corner of each skin.
    QTest::mouseClick(&view->bubbleStage()->canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    skins->select(CanvasSkinKind::marquee);
    // Near the lower right corner this time, because the marquee's first row begins at the left
    // edge and a click there can land on a pill.
    QTest::mouseClick(&view->marqueeView()->interactor(), Qt::LeftButton, Qt::NoModifier, QPoint(590, 390));
    skins->select(CanvasSkinKind::catHead);
    QTest::mouseClick(&view->catBalloonView()->interactor(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(log, (QStringList{QStringLiteral("background"), QStringLiteral("background"), QStringLiteral("background")}));

    // A pill of a fresh marquee: its first row starts at the left edge.
    skins->select(CanvasSkinKind::marquee);
    log.clear();
    QTest::mouseClick(&view->marqueeView()->interactor(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 34));
    EXPECT_EQ(log, QStringList{QStringLiteral("tag0")});
}
