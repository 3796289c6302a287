#pragma once

#include <QObject>
#include <QPointer>

class ChromeHost;
class QMainWindow;
class ThemeStore;
class TitlebarVeil;

// The chrome the window's content puts on the main window it sits in: the window-chrome hook
// (installed once per window; it keeps the title, hides the header row under the veil and paints
// it black in dark appearance), and the header row's colour scheme, which follows the theme's
// mode: the program's own while the theme follows the system, else dark or light.
class ContentViewChrome : public QObject {
    Q_OBJECT
public:
    ContentViewChrome(QMainWindow* window, ThemeStore& theme, TitlebarVeil& veil, QObject* parent = nullptr);

    ChromeHost* host() const { return m_host; }

private:
    void restyle();

    QPointer<QMainWindow> m_window;
    ThemeStore& m_theme;
    ChromeHost* m_host = nullptr;  // lives as long as the window
};
