#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QToolBar;
class TitlebarVeil;

// The hook that shapes the main window: its title, the header row (the window's tool bar, which
// carries the titlebar cluster at its right end) shown only once the veil is lowered, the
// appearance of the program and the window, and focus rings off everywhere. It configures the
// window when attached, when the veil or the theme changes and on every layout of the window;
// while veiled it checks again every 0.4 seconds. Main thread only.
class ChromeHost : public QObject {
    Q_OBJECT
public:
    ChromeHost(QMainWindow* window, TitlebarVeil& veil);

    static constexpr const char* kWindowTitle = "Plivet Desktop";
    static constexpr int kClusterWidth = 280;
    static constexpr int kRecheckMs = 400;

    // Configures the window (nothing while there is none).
    void apply();
    // Builds the cluster into the window's header row, or keeps the one there when the title-bar
    // height changed by less than 1 pixel. The height is measured from the window frame.
    static void installTitlebarCluster(QMainWindow* window);
    static void installTitlebarCluster(QMainWindow* window, double titlebarHeight);

    // The height of the window manager's title bar above the window's content; 0 without one.
    static double titlebarHeight(const QMainWindow* window);
    // The cluster's height for a title bar: the title bar's own when 24 or more, else 38.
    static double clusterHeight(double titlebarHeight);

    // The one installed cluster of the process and the height it was built for.
    static QWidget* clusterAccessory();
    static double builtClusterHeight();

    QMainWindow* window() const { return m_window; }
    // The window's header row, the first tool bar of the window.
    static QToolBar* headerRow(const QMainWindow* window);
    // Whether a veiled re-check is scheduled.
    bool recheckPending() const { return m_recheck.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutRule();
    void recheck();

    QPointer<QMainWindow> m_window;
    TitlebarVeil& m_veil;
    QTimer m_recheck;
};
