/*
 * Creates the hook and returns it without keeping a pointer of its own.
 */
#include "app/WindowChromeInstaller.h"

#include "app/ChromeHost.h"

namespace WindowChromeInstaller {

ChromeHost* install(QMainWindow* window, TitlebarVeil& veil) { return new ChromeHost(window, veil); }

}  // namespace WindowChromeInstaller
