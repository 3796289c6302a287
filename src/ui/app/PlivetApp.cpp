/*
 * Assembles the program and runs its opening. start() builds the state, then the window over it,
 * covers that with the splash and launches the vault refresh as a coroutine. The splash's end
 * starts the gate, whose callback openWindow() unveils the window and announces it. The vault and
 * batch stores are made on first use, and m_closing silences the splash and gate callbacks during
 * teardown.
 */
#include "app/PlivetApp.h"

#include "app/ChromeHost.h"
#include "app/DesktopFolderOpener.h"
#include "app/IngestNoticeAlert.h"
#include "app/MainWindow.h"
#include "app/PlivetCommands.h"
#include "app/RelaunchAlert.h"
#include "app/SplashGate.h"
#include "app/TitlebarVeil.h"
#include "app/WorkspaceConfirmationAlert.h"
#include "app/WorkspaceFolderPanel.h"
#include "chat/ChatRoad.h"
#include "dreams/DreamEngine.h"
#include "engines/LLMSettingsStore.h"
#include "ingest/FileDialogImportPanel.h"
#include "l10n/LanguageStore.h"
#include "main/ContentView.h"
#include "main/TitleCapsule.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"
#include "window/ContentViewState.h"
#include "window/WindowDreamsAdapter.h"
#include "window/WindowNoticeCenter.h"

#include <QMenuBar>

PlivetApp::PlivetApp(Environment environment, QObject* parent) : QObject(parent), m_env(std::move(environment))
{
}

PlivetApp::~PlivetApp()
{
    // The window's views hold references to the window's state and the stores: they go first,
    // reporting nothing, then the state.
    m_closing = true;
    m_window.reset();
    // Built on *m_state, so it must go before it; the teardown reverses the order of start().
    m_chat.reset();
    m_state.reset();
}

VaultManager& PlivetApp::vault()
{
    // One store of the run, opening the default workspace.
    if (!m_vault) {
        // The helpers are attached before the first caller receives the store.
        m_vault = std::make_unique<VaultManager>();
        m_vault->setWorkspaceChooser(std::make_shared<WorkspaceFolderPanel>());
        m_vault->setFolderOpener(std::make_shared<DesktopFolderOpener>());
        m_vault->setNoticeAlert(std::make_shared<IngestNoticeAlert>());
        m_vault->setWorkspaceConfirmation(std::make_shared<WorkspaceConfirmationAlert>());
    }
    return *m_vault;
}

BatchImportViewModel& PlivetApp::batch()
{
    if (!m_batch) {
        m_batch = std::make_unique<BatchImportViewModel>();
        m_batch->setPanel(std::make_shared<FileDialogImportPanel>());
    }
    return *m_batch;
}

MainWindow* PlivetApp::window() const { return m_window.get(); }

// Null before start(), and also if the window holds content of another type.
ContentView* PlivetApp::content() const { return m_window ? qobject_cast<ContentView*>(m_window->content()) : nullptr; }

void PlivetApp::start()
{
    // A second call changes nothing.
    if (m_window) return;
    LanguageStore& language = LanguageStore::shared();
    language.setRelaunchOffer(std::make_shared<RelaunchAlert>());
    // Made before the state, which is constructed with a reference to it.
    m_dreams = std::make_unique<WindowDreamsAdapter<DreamEngine, DreamTrigger>>(DreamEngine::shared());
    m_state = std::make_unique<ContentViewState>(ContentViewState::Stores{vault(), *m_dreams, MenuState::shared(),
                                                                          language, LLMSettingsStore::shared(), batch(),
                                                                          ThemeStore::shared(),
                                                                          WindowNoticeCenter::shared()});
    m_chat = std::make_unique<ChatRoad>(*m_state);

    m_window = std::make_unique<MainWindow>();
    auto* content = new ContentView(*m_state, m_window.get());
    m_window->setContent(content);
    m_window->setHeaderLeading(new TitleCapsule(language.language()));
    m_commands = new PlivetCommands(vault(), DreamEngine::shared(), MenuState::shared(), batch(), language,
                                    ThemeStore::shared(), m_window->menuBar());
    // The window's state hears the window is shown once the splash is gone.
    m_chrome = content->wearChrome(m_window.get(), TitlebarVeil::shared());

    // Must exist before the splash can report, because splashDone() uses it unchecked.
    m_gate = new SplashGate({[this] { return vault().isScanning(); }, [this] { openWindow(); }, m_env.now}, this);
    auto* splash = new LaunchSplashView([this] { splashDone(); }, nullptr, m_env.splash);
    m_splash = splash;
    // The window is still hidden, so the splash gets its show event, and begins its timeline, only
    // with the show() below.
    m_window->setOverlay(splash);

    m_window->restorePlacement();
    m_window->show();
    // Not awaited: start() returns when the coroutine first suspends, and the splash plays while
    // the refresh goes on.
    launchTask();
}

QCoro::Task<> PlivetApp::launchTask()
{
    VaultManager& store = vault();
    co_await store.refresh();
    DreamEngine& dreams = DreamEngine::shared();
    // The root is taken after the refresh has ended and set before the reload, so the engine
    // reloads with this workspace's root.
    dreams.setRoot(store.physicalRoot());
    dreams.reload();
    m_launchFinished = true;
}

void PlivetApp::splashDone()
{
    // Destroying the window can hide an unfinished splash, which then reports here; nothing may
    // start at that point.
    if (!m_closing) m_gate->start();
}

void PlivetApp::openWindow()
{
    if (m_closing) return;
    TitlebarVeil::shared().setHidden(false);
    m_showSplash = false;
    if (m_window) m_window->removeOverlay();
    // Emitted last, so listeners find the veil lifted and overlay() already null.
    Q_EMIT windowOpened();
}
