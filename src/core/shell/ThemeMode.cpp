/*
 * Converts theme modes to and from their text names; reading back tries each listed mode against
 * rawValue, so a mode left out of allCases would never be recognised.
 */
#include "shell/ThemeMode.h"

namespace ThemeModes {

const QList<ThemeMode>& allCases()
{
    static const QList<ThemeMode> all{ThemeMode::system, ThemeMode::dark, ThemeMode::light};
    return all;
}

QString rawValue(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::dark: return QStringLiteral("dark");
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::system: break;
    }
    // Also the result for a value outside the enum.
    return QStringLiteral("system");
}

std::optional<ThemeMode> fromRawValue(const QString& raw)
{
    for (ThemeMode mode : allCases())
        if (raw == rawValue(mode)) return mode;
    return std::nullopt;
}

}  // namespace ThemeModes
