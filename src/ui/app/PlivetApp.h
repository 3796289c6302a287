#pragma once

#include "app/LaunchSplashView.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class BatchImportViewModel;
class ChatRoad;
class ChromeHost;
class ContentView;
class ContentViewState;
class MainWindow;
class PlivetCommands;
class SplashGate;
class VaultManager;
class WindowDreams;

// The program: the stores of the run, the one main window with its menu bar and chrome, the
// launch splash, the first scan of the workspace and the gate that opens the window once the
// splash has ended and the scan is over (or has had 2.5 s more).
class PlivetApp : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Clocks and the reduced-motion switch of the splash.
        LaunchSplashView::Environment splash;
        // Monotonic milliseconds for the gate; a steady clock when not given.
        std::function<qint64()> now;
    };

    explicit PlivetApp(Environment environment = {}, QObject* parent = nullptr);
    ~PlivetApp() override;

    // Makes the stores and the window, shows it, starts the first scan and plays the splash.
    void start();

    VaultManager& vault();
    // The batch importer of the run, with the file dialog as its panel.
    BatchImportViewModel& batch();
    MainWindow* window() const;
    // The window's content and the state it shows; null before start().
    ContentView* content() const;
    ContentViewState* windowState() const { return m_state.get(); }
    PlivetCommands* commands() const { return m_commands; }
    ChromeHost* chrome() const { return m_chrome; }
    // True until the gate has opened the window; never set back.
    bool showSplash() const { return m_showSplash; }
    LaunchSplashView* splash() const { return m_splash; }
    SplashGate* gate() const { return m_gate; }
    // Whether the launch task has handed the workspace to the dream engine.
    bool launchFinished() const { return m_launchFinished; }

Q_SIGNALS:
    void windowOpened();

private:
    QCoro::Task<> launchTask();
    void splashDone();
    void openWindow();

    Environment m_env;
    std::unique_ptr<VaultManager> m_vault;
    std::unique_ptr<BatchImportViewModel> m_batch;  // after the vault: it goes first
    std::unique_ptr<WindowDreams> m_dreams;         // the dream engine as the window sees it
    std::unique_ptr<ContentViewState> m_state;      // before the stores go
    std::unique_ptr<ChatRoad> m_chat;               // before the state goes
    std::unique_ptr<MainWindow> m_window;
    PlivetCommands* m_commands = nullptr;
    ChromeHost* m_chrome = nullptr;
    QPointer<LaunchSplashView> m_splash;
    SplashGate* m_gate = nullptr;
    bool m_showSplash = true;
    bool m_launchFinished = false;
    bool m_closing = false;
};
