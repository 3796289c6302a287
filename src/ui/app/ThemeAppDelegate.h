#pragma once

// What runs before the first window: the program's font is registered and the stored appearance
// (or the desktop's, when following the system) is applied to the whole program.
namespace ThemeAppDelegate {

void applicationWillFinishLaunching();

}  // namespace ThemeAppDelegate
