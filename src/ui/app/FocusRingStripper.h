#pragma once

// Switches keyboard-focus rings off in every window of the program, sheets and dialogs included,
// also in widgets added later: the application style is wrapped once in a style that draws no
// focus decoration. Safe to call as often as wanted; main thread only.
namespace FocusRingStripper {

void stripAll();
// True when the application style draws no focus rings.
bool isStripped();

}  // namespace FocusRingStripper
