#include "app/ThemeAppDelegate.h"

#include "app/AppAppearance.h"
#include "app/AppFonts.h"
#include "app/DesktopAppearance.h"
#include "app/FocusRingStripper.h"
#include "shell/ThemeStore.h"

#include <memory>

namespace ThemeAppDelegate {

void applicationWillFinishLaunching()
{
    AppFonts::registerBundledFonts();
    AppAppearance::captureStartPalette();
    // The style first: a new style would bring back its own palette.
    FocusRingStripper::stripAll();

    auto desktop = std::make_shared<DesktopAppearance>(AppAppearance::startPalette());
    ThemeStore::shared().setSystemAppearance(desktop);
    bool dark = false;
    switch (ThemeStore::storedMode()) {
    case ThemeMode::dark: dark = true; break;
    case ThemeMode::light: dark = false; break;
    // The appearance the program shows now: the desktop's at launch.
    case ThemeMode::system: dark = AppAppearance::current().value_or(desktop->prefersDark()); break;
    }
    AppAppearance::apply(dark);
}

}  // namespace ThemeAppDelegate
