#pragma once

#include <QPalette>

#include <optional>

// The appearance the whole program shows: a dark or a light application palette. The desktop's
// own palette is kept when it already has the wanted lightness; otherwise a fixed palette of that
// lightness stands in. Main thread only.
namespace AppAppearance {

// Remembers the desktop's palette; call once, before anything changes the application palette.
void captureStartPalette();
const QPalette& startPalette();

// The palette for one appearance.
QPalette palette(bool dark);

// Gives the application that appearance unless it has it already. True when something changed.
bool apply(bool dark);
// The appearance last applied, none before the first apply().
std::optional<bool> current();

}  // namespace AppAppearance
