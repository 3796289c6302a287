#pragma once

#include "shell/SystemAppearance.h"

#include <QPalette>

// The desktop's appearance: the settings portal's colour scheme ("prefer dark" or "prefer light"),
// else the lightness of the palette the program started with.
class DesktopAppearance : public SystemAppearance {
public:
    // `startPalette` is the application palette before the program changed it.
    explicit DesktopAppearance(const QPalette& startPalette);
    bool prefersDark() const override;

    // True for a palette whose window colour is darker than its text.
    static bool isDarkPalette(const QPalette& palette);

private:
    QPalette m_startPalette;
};
