#pragma once

class ChromeHost;
class QMainWindow;
class TitlebarVeil;

// Attaches the window-chrome hook to a main window; the hook lives as long as the window.
namespace WindowChromeInstaller {

ChromeHost* install(QMainWindow* window, TitlebarVeil& veil);

}  // namespace WindowChromeInstaller
