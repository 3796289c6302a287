/*
 * Takes up the chrome hook already among the window's direct children, or installs one with the
 * veil, then repaints the header row at once and whenever the theme's mode changes.
 */
#include "main/ContentViewChrome.h"

#include "app/AppAppearance.h"
#include "app/ChromeHost.h"
#include "app/WindowChromeInstaller.h"
#include "shell/ThemeStore.h"

#include <QMainWindow>
#include <QToolBar>

ContentViewChrome::ContentViewChrome(QMainWindow* window, ThemeStore& theme, TitlebarVeil& veil, QObject* parent)
    : QObject(parent), m_window(window), m_theme(theme)
{
    m_host = window->findChild<ChromeHost*>(QString(), Qt::FindDirectChildrenOnly);
    if (!m_host) m_host = WindowChromeInstaller::install(window, veil);
    connect(&m_theme, &ThemeStore::modeChanged, this, &ContentViewChrome::restyle);
    restyle();
}

void ContentViewChrome::restyle()
{
    QToolBar* header = m_window ? ChromeHost::headerRow(m_window) : nullptr;
    if (!header) return;
    switch (m_theme.mode()) {
    // An empty palette drops the header's own colours, so it inherits the program's again.
    case ThemeMode::system: header->setPalette(QPalette()); break;
    case ThemeMode::dark: header->setPalette(AppAppearance::palette(true)); break;
    case ThemeMode::light: header->setPalette(AppAppearance::palette(false)); break;
    }
}
