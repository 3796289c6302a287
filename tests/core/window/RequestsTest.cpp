// The menu's requests, the pending question, the column flags, the onboarding timer and the
// window's notice.
#include "WindowTesting.h"

#include "ingest/ImportPanel.h"
#include "l10n/L10n.h"
#include "vault/FolderOpener.h"

#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

// Takes the place of a real opener: a path is appended to a list instead of being opened, so the
// length of the list tells how often the vault asked.
class RecordingOpener : public FolderOpener {
public:
    void openFolder(const QString& path) override { opened.append(path); }
    QStringList opened;
};

// Hands back nullopt when asked for items, so an import request ends with nothing to take in. The
// counter is what proves that the request reached the panel.
class DismissedPanel : public ImportPanel {
public:
    std::optional<QStringList> chooseItems() override
    {
        ++shown;
        return std::nullopt;
    }
    int shown = 0;
};

// Puts both fakes in place before a test calls makeState(), and keeps its own pointers to them so
// that a test can read what they recorded. The base SetUp() runs first, before vault and batch are
// touched.
class RequestsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        vault->setFolderOpener(opener);
        batch->setPanel(panel);
    }
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<DismissedPanel> panel = std::make_shared<DismissedPanel>();
};

TEST_F(RequestsTest, EachRaisedFlagIsLoweredAndHandledEvenWhenRaisedAgainAtOnce)
{
    makeState();
    ContentViewState& s = *state;
    // One row per request flag. Setter and getter are member pointers, so one loop can drive the
    // whole table. The effects live in different places (window state, vault, panel, opener,
    // recorded calls), so each row brings closures that count its effect and take it back.
    struct Case {
        const char* name;
        void (MenuState::*raise)(bool);
        bool (MenuState::*flag)() const;
        std::function<int()> handled;        // how often its action ran so far
        std::function<void()> undo;          // takes the action's effect back
    };
    int refreshes = 0;
    // Counts starts of a scan and not their ends: the signal carries a bool, which adds 1 when
    // scanning begins and 0 when it stops.
    QObject::connect(vault.get(), &VaultManager::isScanningChanged, [&](bool scanning) { refreshes += scanning; });
    // Rows with a visible flag turn it into 0 or 1, the others count calls. The rescan row waits
    // for the scan to end before it zeroes the counter, so the next round starts from an idle
    // vault. The onboarding row is undone by finishing it, which also sets the stored key checked
    // after the loop.
    const Case cases[] = {
        {"settings", &MenuState::setSettingsRequested, &MenuState::settingsRequested,
         [&] { return int(s.showLLMSettings()); }, [&] { s.setShowLLMSettings(false); }},
        {"batch EXIF", &MenuState::setBatchEXIFRequested, &MenuState::batchEXIFRequested,
         [&] { return int(s.showBatchEXIF()); }, [&] { s.setShowBatchEXIF(false); }},
        {"smart rules", &MenuState::setSmartRulesRequested, &MenuState::smartRulesRequested,
         [&] { return int(s.showSmartRules()); }, [&] { s.setShowSmartRules(false); }},
        {"onboarding", &MenuState::setOnboardingRequested, &MenuState::onboardingRequested,
         [&] { return int(s.showOnboarding() && !s.onboardingDone()); }, [&] { s.finishOnboarding(); }},
        {"rescan", &MenuState::setRescanRequested, &MenuState::rescanRequested, [&] { return refreshes; },
         [&] { spinUntil([&] { return !vault->isScanning(); }); refreshes = 0; }},
        {"import", &MenuState::setImportRequested, &MenuState::importRequested, [&] { return panel->shown; },
         [&] { panel->shown = 0; }},
        {"open vault", &MenuState::setOpenVaultRequested, &MenuState::openVaultRequested,
         [&] { return int(opener->opened.size()); }, [&] { opener->opened.clear(); }},
        {"weave", &MenuState::setWeaveRequested, &MenuState::weaveRequested,
         [&] { return int(dreams.calls.count(QStringLiteral("weave 0 0"))); }, [&] { dreams.calls.clear(); }},
    };
    for (const Case& c : cases) {
        // The second round shows that a request works again after it was handled. The count has to
        // be exactly 1 each time, so an action that ran twice for one raise would fail too.
        for (int round = 1; round <= 2; ++round) {
            ((*menu).*c.raise)(true);
            // Read before settle(): the flag must be down by the time the setter returns, even
            // where the action itself needs the event loop.
            EXPECT_FALSE(((*menu).*c.flag)()) << c.name;
            settle();
            EXPECT_EQ(c.handled(), 1) << c.name << " round " << round;
            c.undo();
        }
        // Lowering a flag from outside asks nothing.
        ((*menu).*c.raise)(false);
        settle();
        EXPECT_EQ(c.handled(), 0) << c.name;
    }
    // Two effects outlast the undo steps: the vault directory under the root exists, and the
    // stored key says that onboarding is done.
    EXPECT_TRUE(QFileInfo(VaultPaths::join(root(), QStringLiteral("vault"))).isDir());
    EXPECT_EQ(Defaults::shared().boolean(QString::fromLatin1(ContentViewState::kOnboardingDoneKey)), true);
}

// Follows a question from the menu to the chat, the search text and the AI tab. The old tag
// selection goes within the call; the one made from the question's words comes after settle().
TEST_F(RequestsTest, APendingQuestionIsSentEachTimeAndThenAppliedAsASearch)
{
    vault->setFiles({record(1, {QStringLiteral("cat")}), record(2, {QStringLiteral("dog")})});
    makeState();
    // The column is hidden and dog is selected beforehand, so that the shown column and the
    // emptied selection further down are real changes and not just the starting state.
    menu->setShowDetailColumn(false);
    state->setSelectedTagNames({QStringLiteral("dog")});

    menu->setPendingQuery(QStringLiteral("any cat photos?"));
    EXPECT_EQ(chat.sent, QStringList{QStringLiteral("any cat photos?")});
    EXPECT_EQ(menu->pendingQuery(), std::nullopt);
    EXPECT_TRUE(state->selectedTagNames().isEmpty());
    EXPECT_EQ(state->searchDraft(), QStringLiteral("any cat photos?"));
    EXPECT_EQ(state->detailTab(), DetailTab::ai);
    EXPECT_TRUE(menu->showDetailColumn());
    EXPECT_EQ(Defaults::shared().boolean(QString::fromLatin1(MenuState::kDetailVisibleKey)), true);
    // The draft is turned into tags later than it is set. Of the words in the question just cat
    // names a tag in the store, so the selection ends as cat alone and the other words select
    // nothing.
    settle();
    EXPECT_EQ(state->selectedTagNames(), QStringList{QStringLiteral("cat")});

    // The same question again is a new change, because the first was cleared.
    menu->setPendingQuery(QStringLiteral("any cat photos?"));
    EXPECT_EQ(chat.sent.size(), 2);

    // An empty question does nothing and stays.
    menu->setPendingQuery(QString());
    EXPECT_EQ(chat.sent.size(), 2);
    // An optional equals a QString only when it holds a value. This therefore tells an empty
    // question that stayed from one that was cleared, which would read as nullopt.
    EXPECT_EQ(menu->pendingQuery(), QString());

    // Without a chat the question still lands in the search and the AI tab.
    state->setChat(nullptr);
    // The first question left the tab on ai. It is moved away here, or the check below would pass
    // without the question having done anything.
    state->setDetailTab(DetailTab::files);
    menu->setPendingQuery(QStringLiteral("dog"));
    EXPECT_EQ(chat.sent.size(), 2);
    EXPECT_EQ(state->detailTab(), DetailTab::ai);
}

// asking() follows the chat's flag while that chat is registered, and removing a chat that is
// asking counts as a change to false. The three setAsking() calls therefore give two signals: true
// from the first, false from setChat(nullptr), and none from the calls made afterwards.
TEST_F(RequestsTest, TheAskingStateComesFromTheRegisteredChat)
{
    makeState();
    QSignalSpy asking(state.get(), &ContentViewState::askingChanged);
    chat.setAsking(true);
    EXPECT_TRUE(state->asking());
    state->setChat(nullptr);
    EXPECT_FALSE(state->asking());
    chat.setAsking(false);
    chat.setAsking(true);  // no longer registered
    // This has to stop the test on failure, since the next lines index the first two entries.
    ASSERT_EQ(asking.size(), 2);
    EXPECT_EQ(asking[0][0].toBool(), true);
    EXPECT_EQ(asking[1][0].toBool(), false);
}

TEST_F(RequestsTest, TheAIPanelShowsTheDetailColumnOnTheAITab)
{
    makeState();
    menu->setShowDetailColumn(false);
    menu->setShowAIPanel(false);
    // Lowering the panel flag must leave the column and the tab alone. The two checks also fix the
    // starting point, so that the effect of raising it can be seen.
    EXPECT_FALSE(menu->showDetailColumn());
    EXPECT_EQ(state->detailTab(), DetailTab::files);
    menu->setShowAIPanel(true);
    EXPECT_TRUE(menu->showDetailColumn());
    EXPECT_EQ(state->detailTab(), DetailTab::ai);
    EXPECT_TRUE(menu->showAIPanel());  // a panel state, not a request
}

// Each side writes to the other, so a write that did not stop at an equal value would come back
// and signal again. The spies count this: whichever side starts a step, both signals grow by
// exactly one, to 1, 2 and then 3.
TEST_F(RequestsTest, TheSidebarFlagAndTheColumnsFollowEachOtherWithoutLooping)
{
    makeState();
    QSignalSpy flag(menu.get(), &MenuState::sidebarVisibleChanged);
    QSignalSpy columns(state.get(), &ContentViewState::columnVisibilityChanged);

    menu->setSidebarVisible(false);
    EXPECT_EQ(state->columnVisibility(), ContentViewState::ColumnVisibility::detailOnly);
    EXPECT_EQ(flag.size(), 1);
    EXPECT_EQ(columns.size(), 1);

    // Dragging the sidebar open again raises the flag.
    state->setColumnVisibility(ContentViewState::ColumnVisibility::all);
    EXPECT_TRUE(menu->sidebarVisible());
    EXPECT_EQ(flag.size(), 2);
    EXPECT_EQ(columns.size(), 2);

    state->setColumnVisibility(ContentViewState::ColumnVisibility::detailOnly);
    EXPECT_FALSE(menu->sidebarVisible());
    EXPECT_EQ(flag.size(), 3);
    EXPECT_EQ(columns.size(), 3);
}

TEST_F(RequestsTest, OnboardingShowsOnceAfterTheDelayUnlessDoneOrGone)
{
    struct Case {
        const char* name;
        // Without a value the key is removed, which is not the same as storing false: it is the
        // state of a first run.
        std::optional<bool> stored;
        bool hideAtOnce;
        bool shown;
    };
    const Case cases[] = {
        {"first run", std::nullopt, false, true},
        {"done", true, false, false},
        {"window gone within the delay", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        if (c.stored) Defaults::shared().setBool(QString::fromLatin1(ContentViewState::kOnboardingDoneKey), *c.stored);
        else Defaults::shared().remove(QString::fromLatin1(ContentViewState::kOnboardingDoneKey));
        // The short delay must be set before windowShown() starts the wait, so the test makes the
        // state with false and shows the window itself.
        makeState(false);
        state->setTimings({.onboardingDelay = 40ms});
        state->windowShown();
        EXPECT_FALSE(state->showOnboarding()) << c.name;
        if (c.hideAtOnce) state->windowHidden();
        // Waits well past the 40 ms delay, so a guide that is still absent was really held back
        // and is not merely late.
        settle(250);
        EXPECT_EQ(state->showOnboarding(), c.shown) << c.name;
    }
    // Done, the menu still shows it and forgets that it was done; finishing remembers it again.
    menu->setOnboardingRequested(true);
    EXPECT_TRUE(state->showOnboarding());
    EXPECT_EQ(Defaults::shared().boolean(QString::fromLatin1(ContentViewState::kOnboardingDoneKey)), false);
    state->finishOnboarding();
    EXPECT_FALSE(state->showOnboarding());
    EXPECT_EQ(Defaults::shared().boolean(QString::fromLatin1(ContentViewState::kOnboardingDoneKey)), true);
}

// The question whether the folder may be organised comes first: a guide over it would hide it
// and take its keys. The guide follows the answer after its own delay.
TEST_F(RequestsTest, TheGuideWaitsForTheAnswerToTheFoldersQuestion)
{
    Defaults::shared().remove(QString::fromLatin1(ContentViewState::kOnboardingDoneKey));
    ASSERT_TRUE(Fixtures::writeFile(root() + "/letters/mum.txt", "hello"));
    makeState(false);
    state->setTimings({.onboardingDelay = 40ms});
    auto confirmation = std::make_shared<ScriptedConfirmation>();
    std::optional<bool> guideWhileAsked;
    // Runs while the question is open and lets more than the guide's delay pass before it looks.
    // The result is an optional, so the comparison with false below also fails if the question was
    // never asked.
    confirmation->whileAsked = [&] {
        settle(250);
        guideWhileAsked = state->showOnboarding();
    };
    vault->setWorkspaceConfirmation(confirmation);
    state->windowShown();
    QCoro::waitFor(vault->refresh());
    ASSERT_EQ(confirmation->asked.size(), 1);
    EXPECT_EQ(guideWhileAsked, false);
    // windowShown() is not called a second time: once the question is answered, the guide has to
    // come by itself.
    EXPECT_TRUE(spinUntil([&] { return state->showOnboarding(); }));
}

// The stored width and the width in use are separate values. With 333.5 stored, the state still
// starts at 280 and takes the stored value in windowShown(). Setting the stored width writes it
// through to the defaults.
TEST_F(RequestsTest, TheSidebarTakesItsStoredWidthWhenTheWindowIsShown)
{
    Defaults::shared().setDouble(QString::fromLatin1(ContentViewState::kSidebarWidthKey), 333.5);
    makeState(false);
    EXPECT_EQ(state->storedSidebarWidth(), 333.5);
    EXPECT_EQ(state->sidebarWidth(), 280);
    state->windowShown();
    EXPECT_EQ(state->sidebarWidth(), 333.5);
    state->setStoredSidebarWidth(300);
    EXPECT_EQ(Defaults::shared().number(QString::fromLatin1(ContentViewState::kSidebarWidthKey)), 300);
}

// A raised flag is used up by the notice it causes: posting lowers it, so showing the window again
// posts nothing until the flag is raised anew.
TEST_F(RequestsTest, TheRelaunchNoticeComesOncePerRaisedFlag)
{
    // Raised before the window existed: shown when it comes on screen.
    language->setPendingMenuSyncNotice(true);
    makeState(false);
    int relaunches = 0;
    // A counter replaces the relaunch, so the notice's action can be run in the test without
    // restarting anything.
    state->setRelaunch([&] { ++relaunches; });
    EXPECT_FALSE(notices.notice());
    state->windowShown();
    ASSERT_TRUE(notices.notice());
    const AppLanguage lang = language->language();
    EXPECT_EQ(notices.notice()->text, L10n::t(QStringLiteral("lang.menuSync"), lang));
    EXPECT_EQ(notices.notice()->actionTitle, L10n::t(QStringLiteral("lang.restartNow"), lang));
    EXPECT_FALSE(language->pendingMenuSyncNotice());
    notices.runAction();
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(notices.notice());

    // With the flag down the window posts nothing; raised later it posts at once.
    state->windowShown();
    EXPECT_FALSE(notices.notice());
    language->setPendingMenuSyncNotice(true);
    EXPECT_TRUE(notices.notice());
    EXPECT_FALSE(language->pendingMenuSyncNotice());
}

// Each show() brings its own hide time, and a late hide may remove just the notice it was started
// for. Here the first notice's 0.05 seconds run out during the wait, while the second has 30
// seconds and must still be up.
TEST(WindowNoticeCenterTest, ANewerNoticeOutlivesTheOlderOnesHide)
{
    WindowNoticeCenter center;
    WindowNotice first;
    first.text = QStringLiteral("first");
    WindowNotice second;
    second.text = QStringLiteral("second");
    center.show(first, 0.05);
    center.show(second, 30);
    settle(250);
    ASSERT_TRUE(center.notice());
    EXPECT_EQ(center.notice()->id, second.id);
    EXPECT_NE(first.id, second.id);

    // A notice that was shown before can be shown again under the same id. It replaces the second
    // one, whose 30 seconds are far from over, and its own short hide then leaves the center
    // empty.
    center.show(first, 0.02);
    EXPECT_TRUE(spinUntil([&] { return !center.notice(); }));
}

TEST(WindowNoticeCenterTest, TheActionRunsAfterTheNoticeIsGone)
{
    WindowNoticeCenter center;
    // Starts as true, so the check after the run passes only if the action ran and found no
    // notice.
    bool sawNotice = true;
    int runs = 0;
    WindowNotice notice;
    notice.text = QStringLiteral("n");
    notice.actionTitle = QStringLiteral("Do");
    // Looks at the center from inside the action. If the notice were removed after the action
    // instead, a new notice posted by the action could be cleared straight away.
    notice.action = [&] {
        sawNotice = center.notice().has_value();
        ++runs;
    };
    center.show(notice, 0.05);
    center.runAction();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(sawNotice);
    // Nothing on screen: the button does nothing; a dismissed notice's hide clears nothing later.
    center.runAction();
    EXPECT_EQ(runs, 1);
    center.show(notice, 0.05);
    center.dismiss();
    WindowNotice later;
    // This notice stays for 30 seconds, while the dismissed one's 0.05 seconds would run out
    // within the wait below. If it is gone by then, the old hide took it.
    center.show(later, 30);
    settle(200);
    EXPECT_TRUE(center.notice());
}

}  // namespace
