/*
 * Decides between dark and light from the desktop portal's colour scheme, falling back to the
 * palette saved at construction.
 */
#include "app/DesktopAppearance.h"

#include "app/DesktopPortal.h"
#include "widgets/StyleKit.h"

DesktopAppearance::DesktopAppearance(const QPalette& startPalette) : m_startPalette(startPalette) {}

// Nothing is cached: each call asks the portal anew and may block until that request times out.
bool DesktopAppearance::prefersDark() const
{
    // 1 prefers dark, 2 prefers light, 0 states no preference.
    if (const auto scheme = DesktopPortal::readSetting(QStringLiteral("org.freedesktop.appearance"),
                                                       QStringLiteral("color-scheme"))) {
        bool ok = false;
        const uint value = scheme->toUInt(&ok);
        if (ok && value == 1) return true;
        if (ok && value == 2) return false;
    }
    // Reached without a portal answer, and also for 0, an unknown number or a value that does not
    // convert.
    return isDarkPalette(m_startPalette);
}

bool DesktopAppearance::isDarkPalette(const QPalette& palette) { return StyleKit::isDarkPalette(palette); }
