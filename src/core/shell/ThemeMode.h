#pragma once

#include <QList>
#include <QString>

#include <optional>

// The user's choice of appearance, in the order the pickers list it.
enum class ThemeMode : int { system, dark, light };

namespace ThemeModes {

const QList<ThemeMode>& allCases();
QString rawValue(ThemeMode mode);
// Exactly "system", "dark" or "light" (case-sensitive); none for anything else.
std::optional<ThemeMode> fromRawValue(const QString& raw);

}  // namespace ThemeModes
