/*
 * Exercises the window and menu state object: view mode, panel visibility, request flags and the
 * pending query. The two column flags are the part expected to be stored in Defaults, so those
 * tests plant or remove keys there and create new MenuState objects to see what is read back. The
 * request flags are one-shot signals: a command raises one, the receiver lowers it and then acts.
 * Repeating a raised request announces nothing, whereas assigning a column flag writes its key
 * even if the value stays the same.
 */
#include "shell/MenuState.h"

#include "foundation/Defaults.h"

#include "TempHome.h"

#include <QJsonValue>

#include <gtest/gtest.h>

#include <functional>

namespace {

// These must equal the keys MenuState uses, since the tests write and read the store directly,
// behind its back.
const QString kDetail = QStringLiteral("plivet.detailVisible");
const QString kBottom = QStringLiteral("plivet.bottomVisible");

using MenuStateTest = TempHomeTest;

TEST_F(MenuStateTest, FirstLaunchDefaults)
{
    // Nothing is stored yet, so each value here is a built-in default; the check at the end also
    // relies on that empty start.
    MenuState menu;
    EXPECT_EQ(menu.viewMode(), MenuState::ViewMode::grid);
    EXPECT_TRUE(menu.showAIPanel());
    EXPECT_TRUE(menu.showDetailColumn());
    EXPECT_TRUE(menu.sidebarVisible());
    EXPECT_TRUE(menu.showBottomStrip());
    EXPECT_EQ(menu.pendingQuery(), std::nullopt);
    EXPECT_FALSE(menu.settingsRequested());
    EXPECT_FALSE(menu.batchEXIFRequested());
    EXPECT_FALSE(menu.onboardingRequested());
    EXPECT_FALSE(menu.smartRulesRequested());
    EXPECT_FALSE(menu.rescanRequested());
    EXPECT_FALSE(menu.importRequested());
    EXPECT_FALSE(menu.openVaultRequested());
    EXPECT_FALSE(menu.weaveRequested());
    // Reading writes nothing.
    EXPECT_TRUE(Defaults::shared().keys().isEmpty());
}

TEST_F(MenuStateTest, OnlyAStoredBooleanCountsForTheColumns)
{
    struct Case {
        QJsonValue stored;
        bool expected;
    };
    // Only a real boolean false hides a column. The text "false", the number 0 and null count as
    // no stored choice, so the default of true applies.
    const Case cases[] = {
        {QJsonValue(false), false},
        {QJsonValue(true), true},
        {QJsonValue(QStringLiteral("false")), true},
        {QJsonValue(0), true},
        {QJsonValue(QJsonValue::Null), true},
    };
    for (const Case& c : cases) {
        Defaults::shared().setValue(kDetail, c.stored);
        Defaults::shared().setValue(kBottom, c.stored);
        // Created anew in each round, after the values are stored, so that the result cannot come
        // from an earlier object.
        MenuState menu;
        EXPECT_EQ(menu.showDetailColumn(), c.expected);
        EXPECT_EQ(menu.showBottomStrip(), c.expected);
    }
}

TEST_F(MenuStateTest, ColumnFlagsAreWrittenOnEveryAssignment)
{
    Defaults::shared().setBool(kDetail, false);
    // Text is no boolean, so the strip starts at its default of true while the key still holds
    // "yes". Assigning true below therefore changes nothing in memory but must replace the stored
    // text.
    Defaults::shared().setValue(kBottom, QStringLiteral("yes"));
    MenuState menu;
    ASSERT_FALSE(menu.showDetailColumn());
    ASSERT_TRUE(menu.showBottomStrip());

    menu.setShowDetailColumn(true);
    EXPECT_EQ(Defaults::shared().boolean(kDetail), true);

    // Assigning the current value still writes the key.
    menu.setShowBottomStrip(true);
    EXPECT_EQ(Defaults::shared().boolean(kBottom), true);
    // With the key gone and the flag still true, only a setter that writes without comparing first
    // can bring the key back.
    Defaults::shared().remove(kDetail);
    menu.setShowDetailColumn(true);
    EXPECT_EQ(Defaults::shared().boolean(kDetail), true);

    menu.setShowBottomStrip(false);
    // Acts as a restart: the next object has to find values that outlived the shared Defaults
    // object. The detail column was last set to true and the bottom strip to false.
    Defaults::resetShared();
    MenuState next;
    EXPECT_TRUE(next.showDetailColumn());
    EXPECT_FALSE(next.showBottomStrip());

    // The other view state is not remembered.
    next.setViewMode(MenuState::ViewMode::tree);
    next.setShowAIPanel(false);
    next.setSidebarVisible(false);
    // Created while next still holds the changed values, so the defaults below show that this
    // state belongs to the single object.
    MenuState third;
    EXPECT_EQ(third.viewMode(), MenuState::ViewMode::grid);
    EXPECT_TRUE(third.showAIPanel());
    EXPECT_TRUE(third.sidebarVisible());
}

TEST_F(MenuStateTest, RequestFlagsAnnounceOnlyChanges)
{
    MenuState menu;
    // Ties the accessors of one request flag to a name for failure messages, so that one loop can
    // test all the flags.
    struct Flag {
        const char* name;
        std::function<void(bool)> set;
        std::function<bool()> get;
        QMetaObject::Connection connection;
    };
    int raised = 0;
    std::vector<Flag> flags;
    // The setter and getter are captured by value because they are parameters that end with this
    // call, while menu and raised live until the end of the test. The slot has no receiver object
    // and so runs directly inside the setter, which makes the count correct as soon as the setter
    // returns. Only changes to true are counted.
    const auto add = [&](const char* name, void (MenuState::*setter)(bool), bool (MenuState::*getter)() const,
                         void (MenuState::*signal)(bool)) {
        Flag f{name, [&menu, setter](bool v) { (menu.*setter)(v); }, [&menu, getter] { return (menu.*getter)(); }, {}};
        f.connection = QObject::connect(&menu, signal, [&raised](bool v) {
            if (v) ++raised;
        });
        flags.push_back(std::move(f));
    };
    add("settings", &MenuState::setSettingsRequested, &MenuState::settingsRequested, &MenuState::settingsRequestedChanged);
    add("batchEXIF", &MenuState::setBatchEXIFRequested, &MenuState::batchEXIFRequested, &MenuState::batchEXIFRequestedChanged);
    add("onboarding", &MenuState::setOnboardingRequested, &MenuState::onboardingRequested,
        &MenuState::onboardingRequestedChanged);
    add("smartRules", &MenuState::setSmartRulesRequested, &MenuState::smartRulesRequested,
        &MenuState::smartRulesRequestedChanged);
    add("rescan", &MenuState::setRescanRequested, &MenuState::rescanRequested, &MenuState::rescanRequestedChanged);
    add("import", &MenuState::setImportRequested, &MenuState::importRequested, &MenuState::importRequestedChanged);
    add("openVault", &MenuState::setOpenVaultRequested, &MenuState::openVaultRequested, &MenuState::openVaultRequestedChanged);
    add("weave", &MenuState::setWeaveRequested, &MenuState::weaveRequested, &MenuState::weaveRequestedChanged);

    for (Flag& f : flags) {
        // The counter is shared by all the flags, so it starts again at zero for each. The first
        // set(true) makes it 1 and the repeat leaves it there; lowering the flag is not counted,
        // and raising it again makes it 2.
        raised = 0;
        f.set(true);
        f.set(true);  // already up: nothing new to act on
        EXPECT_EQ(raised, 1) << f.name;
        EXPECT_TRUE(f.get()) << f.name;
        // The window resets the flag before acting, so the next command is a new request.
        f.set(false);
        f.set(true);
        EXPECT_EQ(raised, 2) << f.name;
    }
    // Requests must not survive a restart, so none of these assignments may leave a key behind.
    EXPECT_TRUE(Defaults::shared().keys().isEmpty());
}

TEST_F(MenuStateTest, ResetBeforeActingLetsTwoQuickRescansThrough)
{
    MenuState menu;
    int rescans = 0;
    QObject::connect(&menu, &MenuState::rescanRequestedChanged, [&](bool v) {
        if (!v) return;
        // This runs while the outer setter is still announcing true. The nested call announces
        // false, which the check above ignores, and the flag is down again before the second
        // request arrives. Without this line the second request would be no change and the count
        // would stay at 1.
        menu.setRescanRequested(false);
        ++rescans;
    });
    menu.setRescanRequested(true);
    menu.setRescanRequested(true);
    EXPECT_EQ(rescans, 2);
    EXPECT_FALSE(menu.rescanRequested());
}

TEST_F(MenuStateTest, ViewModesAndPendingQuery)
{
    EXPECT_EQ(MenuState::allViewModes(),
              (QList<MenuState::ViewMode>{MenuState::ViewMode::grid, MenuState::ViewMode::list, MenuState::ViewMode::tree}));
    // Each mode must survive the way to text and back, so a new mode needs both conversions.
    for (MenuState::ViewMode mode : MenuState::allViewModes())
        EXPECT_EQ(MenuState::viewModeFromRawValue(MenuState::rawValue(mode)), mode);
    EXPECT_EQ(MenuState::rawValue(MenuState::ViewMode::tree), QStringLiteral("tree"));
    // Matching is exact, case included: "Grid" is not "grid".
    for (const char* raw : {"Grid", "table", ""})
        EXPECT_EQ(MenuState::viewModeFromRawValue(QString::fromLatin1(raw)), std::nullopt) << raw;

    MenuState menu;
    int changes = 0;
    QObject::connect(&menu, &MenuState::pendingQueryChanged, [&](const std::optional<QString>&) { ++changes; });
    // An empty query is still a value and differs from no query at all, so this first assignment
    // counts as a change. The repeated text below does not, and clearing the query does, which
    // gives 1, 2 and 3.
    menu.setPendingQuery(QString());
    EXPECT_EQ(menu.pendingQuery(), QString());
    EXPECT_EQ(changes, 1);
    menu.setPendingQuery(QStringLiteral("invoices 2024"));
    menu.setPendingQuery(QStringLiteral("invoices 2024"));
    EXPECT_EQ(changes, 2);
    menu.setPendingQuery(std::nullopt);
    EXPECT_EQ(menu.pendingQuery(), std::nullopt);
    EXPECT_EQ(changes, 3);
}

}  // namespace
