#include "app/AppAppearance.h"
#include "app/AppFonts.h"
#include "app/DesktopAppearance.h"
#include "app/FocusRingStripper.h"
#include "app/ThemeAppDelegate.h"
#include "app/WorkspaceFolderPanel.h"
#include "app/ChromeHost.h"
#include "app/MainWindow.h"
#include "app/PlivetApp.h"
#include "app/PlivetCommands.h"
#include "app/RelaunchAlert.h"
#include "app/SplashGate.h"
#include "app/TitlebarVeil.h"
#include "main/ContentView.h"
#include "main/OnboardingView.h"
#include "main/TitleCapsule.h"

#include "TempHome.h"

#include "dreams/DreamEngine.h"
#include "dreams/DreamStore.h"
#include "engines/LLMSettingsStore.h"
#include "foundation/Defaults.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "store/VaultManager.h"
#include "settings/LLMSettingsView.h"
#include "window/ContentViewState.h"

#include <QCoro/QCoroTask>

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The program on clocks the test moves; the splash and the gate share one clock.
class PlivetAppTest : public TempHomeTest {
protected:
    void SetUp() override { TitlebarVeil::shared().setHidden(true); }
    void TearDown() override
    {
        // The first scan runs in the background: let it end before its store goes.
        if (app) waitForFirstScan();
        app.reset();
        TitlebarVeil::shared().setHidden(true);
    }
    void start(bool reducedMotion = false)
    {
        PlivetApp::Environment env;
        env.splash.now = [this] { return now; };
        env.splash.reducedMotion = [reducedMotion] { return reducedMotion; };
        env.now = [this] { return now; };
        app = std::make_unique<PlivetApp>(env);
        app->start();
        QCoreApplication::processEvents();
    }
    // Moves the clock and lets the splash and the gate see it.
    void advance(qint64 ms)
    {
        now += ms;
        if (LaunchSplashView* splash = app->splash()) splash->tick();
        if (app->gate()->isWaiting()) app->gate()->poll();
        QCoreApplication::processEvents();
    }
    void waitForFirstScan()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return app->launchFinished(); }, 30000));
    }

    qint64 now = 50'000;
    std::unique_ptr<PlivetApp> app;
};

TEST_F(PlivetAppTest, WindowSizesAndTheVeiledStart)
{
    start();
    MainWindow* window = app->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_EQ(window->windowTitle(), u("Plivet Desktop"));
    EXPECT_TRUE(app->showSplash());
    EXPECT_FALSE(window->headerRow()->isVisible());
    EXPECT_EQ(ChromeHost::clusterAccessory(), nullptr);
    ASSERT_NE(app->splash(), nullptr);
    EXPECT_EQ(app->splash()->geometry(), window->rect());
    ASSERT_NE(app->content(), nullptr);
    EXPECT_EQ(window->content(), app->content());
    EXPECT_EQ(&app->content()->state(), app->windowState());
    // Under the splash the user sees none of the content yet.
    EXPECT_FALSE(app->windowState()->isShown());
    // The title capsule at the header row's left end, before the cluster.
    ASSERT_NE(qobject_cast<TitleCapsule*>(window->headerLeading()), nullptr);
    EXPECT_EQ(window->headerRow()->widgetForAction(window->headerRow()->actions().first()), window->headerLeading());

    window->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(window->content()->width(), 980);
    EXPECT_GE(window->content()->height(), 640);
    EXPECT_EQ(app->splash()->geometry(), window->rect());  // the splash follows the window
}

TEST_F(PlivetAppTest, TheWindowComesBackWhereTheUserLeftItWithinTheScreen)
{
    const QString key = QString::fromLatin1(MainWindow::kGeometryKey);
    // Where the window may stand on this screen: inside it, as far as its least size allows.
    const auto placedWithin = [](MainWindow* window, QSize wanted) {
        const QRect room = window->screen()->availableGeometry();
        const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
        EXPECT_EQ(window->size(), wanted.boundedTo(room.size()).expandedTo(least));
        EXPECT_TRUE(room.contains(window->frameGeometry().topLeft())) << window->frameGeometry().x() << ","
                                                                      << window->frameGeometry().y();
    };
    start();
    MainWindow* window = app->window();
    window->setGeometry(QRect(QPoint(60, 50), QSize(1000, 700)));
    // Remembered shortly after the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->placementSavePending(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->placementSavePending(); }, 2000));
    ASSERT_TRUE(Defaults::shared().data(key).has_value());
    const QSize left = window->size();
    waitForFirstScan();
    app.reset();

    // The next run opens the window as it was left, before it shows.
    start();
    placedWithin(app->window(), left);
    EXPECT_NE(app->window()->size(), MainWindow::kDefaultSize);
    waitForFirstScan();
    app.reset();

    // A record from a larger screen, far off this one.
    {
        MainWindow big;
        big.setGeometry(QRect(QPoint(5000, 4000), QSize(6000, 5000)));
        Defaults::shared().setData(key, big.saveGeometry());
    }
    start();
    placedWithin(app->window(), QSize(6000, 5000));
}

TEST_F(PlivetAppTest, TheSplashEndsAfterFiveSecondsAndTheWindowOpensOnceTheScanIsOver)
{
    start();
    waitForFirstScan();
    EXPECT_EQ(app->vault().physicalRoot(), home.documents() + u("/PlivetWorkspace"));
    advance(4900);
    EXPECT_TRUE(app->showSplash());
    advance(100);
    EXPECT_FALSE(app->showSplash());
    EXPECT_FALSE(TitlebarVeil::shared().hidden());
    EXPECT_TRUE(app->window()->headerRow()->isVisible());
    ASSERT_NE(ChromeHost::clusterAccessory(), nullptr);
    EXPECT_TRUE(ChromeHost::clusterAccessory()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app->splash(), nullptr);
    EXPECT_EQ(app->window()->overlay(), nullptr);
}

TEST_F(PlivetAppTest, AfterTheFirstScanTheDreamEngineReadsTheWorkspacesDreams)
{
    DreamRecord dream;
    dream.id = u("dream_1");
    dream.dreamTitle = u("Kept");
    const QString root = home.documents() + u("/PlivetWorkspace");
    DreamStore::saveDreams({dream}, root);
    start();
    waitForFirstScan();
    EXPECT_EQ(DreamEngine::shared().root(), root);
    ASSERT_EQ(DreamEngine::shared().dreams().size(), 1);
    EXPECT_EQ(DreamEngine::shared().latest(), dream);
}

TEST_F(PlivetAppTest, WithReducedMotionTheWindowOpensRightAfterTheFirstScan)
{
    start(/*reducedMotion=*/true);
    waitForFirstScan();
    // The gate tests again within one pause of the scan's end.
    for (int i = 0; i < 100 && app->showSplash(); ++i) QTest::qWait(10);
    EXPECT_FALSE(app->showSplash());
    EXPECT_TRUE(app->window()->headerRow()->isVisible());
}

TEST_F(PlivetAppTest, AScanStillRunningKeepsTheVeilForTwoAndAHalfSecondsMore)
{
    start();
    waitForFirstScan();
    app->vault().setIsScanning(true);  // a scan that goes on and on
    QTest::mouseDClick(app->splash(), Qt::LeftButton, {}, QPoint(100, 100));
    advance(160);
    EXPECT_TRUE(app->gate()->isWaiting());
    EXPECT_TRUE(app->showSplash());
    for (int i = 0; i < 20; ++i) advance(SplashGate::kPollMs);
    EXPECT_TRUE(app->showSplash());  // 2.4 s
    advance(SplashGate::kPollMs);
    EXPECT_FALSE(app->showSplash());
    EXPECT_TRUE(app->window()->headerRow()->isVisible());
    app->vault().setIsScanning(false);
}

TEST_F(PlivetAppTest, TheMenuBarAndTheToolbarReachTheWindowsState)
{
    start();
    waitForFirstScan();
    app->commands()->action(PlivetCommands::Settings)->trigger();
    EXPECT_FALSE(MenuState::shared().settingsRequested());
    EXPECT_TRUE(app->windowState()->showLLMSettings());

    // The settings window opens over the main window, for the workspace's tags; closing it
    // lowers the flag.
    auto* settings = app->window()->findChild<LLMSettingsView*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->windowModality(), Qt::WindowModal);
    EXPECT_EQ(settings->tagCount(), app->vault().tagStats().size());
    settings->reject();
    EXPECT_FALSE(app->windowState()->showLLMSettings());

    // The toolbar's weave goes through the window to the real engine: a workspace without
    // tags has too few to weave from.
    DreamEngine::shared().setLastError(std::nullopt);
    MenuState::shared().setWeaveRequested(true);
    EXPECT_FALSE(MenuState::shared().weaveRequested());
    EXPECT_EQ(DreamEngine::shared().lastError(), L10n::t(u("dream.err.needTags"), LanguageStore::shared().language()));
}

TEST_F(PlivetAppTest, TheFirstRunGuideWaitsForTheSplashToGo)
{
    using std::chrono::milliseconds;
    start();
    waitForFirstScan();
    // Under the splash nothing asks for the guide: one asked for with no delay would be there
    // after a turn of the event loop.
    app->windowState()->setTimings({milliseconds(0), milliseconds(1580), 15});
    QTest::qWait(20);
    EXPECT_FALSE(app->windowState()->isShown());
    EXPECT_EQ(app->window()->findChild<OnboardingView*>(), nullptr);

    // Once the splash has gone the guide waits its delay, here one that no load outlasts.
    app->windowState()->setTimings({std::chrono::minutes(10), milliseconds(1580), 15});
    advance(5000);
    for (int i = 0; i < 30 && app->showSplash(); ++i) advance(SplashGate::kPollMs);
    ASSERT_FALSE(app->showSplash());
    EXPECT_TRUE(app->windowState()->isShown());
    EXPECT_EQ(app->window()->findChild<OnboardingView*>(), nullptr);
    // A shorter delay restarts the waiting guide's timer.
    app->windowState()->setTimings({milliseconds(1), milliseconds(1580), 15});
    OnboardingView* guide = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (guide = app->window()->findChild<OnboardingView*>()) != nullptr; }, 10000));
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    QTest::mouseClick(guide->skipButton(), Qt::LeftButton);
    EXPECT_TRUE(Defaults::shared().boolean(QString::fromLatin1(ContentViewState::kOnboardingDoneKey)).value_or(false));
}

TEST_F(PlivetAppTest, TheHeaderRowTakesTheThemesColourScheme)
{
    start();
    QToolBar* header = app->window()->headerRow();
    ThemeStore& theme = ThemeStore::shared();
    const ThemeMode before = theme.mode();
    theme.setMode(ThemeMode::dark);
    EXPECT_TRUE(DesktopAppearance::isDarkPalette(header->palette()));
    theme.setMode(ThemeMode::light);
    EXPECT_FALSE(DesktopAppearance::isDarkPalette(header->palette()));
    // Following the system, the header row has no scheme of its own.
    theme.setMode(ThemeMode::system);
    EXPECT_FALSE(header->testAttribute(Qt::WA_SetPalette));
    theme.setMode(before);
}

TEST(RelaunchAlert, NowIsTheFirstAndDefaultButton)
{
    const auto alert = RelaunchAlert::makeAlert({u("Title"), u("Body"), u("Relaunch Now"), u("Later")});
    EXPECT_EQ(alert->text(), u("Title"));
    EXPECT_EQ(alert->informativeText(), u("Body"));
    EXPECT_EQ(alert->icon(), QMessageBox::Information);
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->defaultButton()->text(), u("Relaunch Now"));
    EXPECT_EQ(alert->buttonRole(alert->defaultButton()), QMessageBox::AcceptRole);
}

TEST(ThemeAppDelegate, AppliesTheStoredAppearanceBeforeTheFirstWindow)
{
    TempHome home;
    for (const auto& [stored, dark] : {std::pair{u("dark"), true}, std::pair{u("light"), false}, std::pair{u("Dark"), false}}) {
        Defaults::shared().setString(QStringLiteral("plivet.themeMode"), stored);
        ThemeAppDelegate::applicationWillFinishLaunching();
        // Offscreen the desktop is light, so anything but "dark" comes out light.
        EXPECT_EQ(AppAppearance::current(), dark) << stored.toStdString();
        EXPECT_EQ(DesktopAppearance::isDarkPalette(QApplication::palette()), dark) << stored.toStdString();
    }
    EXPECT_TRUE(FocusRingStripper::isStripped());
    EXPECT_TRUE(QFontDatabase::families().contains(u("Sora")));
}

TEST(WorkspaceFolderPanel, FoldersOnlyWithTheRequestsTexts)
{
    const std::unique_ptr<QFileDialog> dialog(
        WorkspaceFolderPanel::makeDialog({u("Choose a workspace folder"), u("Use Folder"), u("/tmp")}));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), u("Use Folder"));
    EXPECT_EQ(dialog->windowTitle(), u("Choose a workspace folder"));
    EXPECT_EQ(dialog->directory().absolutePath(), u("/tmp"));
}

TEST(AppFonts, RegistersSora)
{
    ASSERT_TRUE(AppFonts::registerBundledFonts());
    EXPECT_TRUE(QFontDatabase::families().contains(u("Sora")));
}

}  // namespace
