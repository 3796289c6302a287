/*
 * Keeps the chosen theme mode in step with Defaults and answers whether to draw dark. Dark and
 * light settle that at once; system asks the desktop's appearance when no answer is held yet, then
 * keeps it in m_appliedDark.
 */
#include "shell/ThemeStore.h"

#include "foundation/Defaults.h"

#include <QCoreApplication>

namespace {
QString modeKey() { return QString::fromLatin1(ThemeStore::kModeKey); }

std::optional<bool> fixedDark(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::dark: return true;
    case ThemeMode::light: return false;
    case ThemeMode::system: break;
    }
    return std::nullopt;
}
}  // namespace

// m_appliedDark is computed from m_mode, so m_mode must be declared first. It starts empty for
// system.
ThemeStore::ThemeStore(QObject* parent) : QObject(parent), m_mode(storedMode()), m_appliedDark(fixedDark(m_mode)) {}

ThemeStore& ThemeStore::shared()
{
    // Never released; it belongs to the main thread even when a worker asks first.
    static ThemeStore* store = [] {
        auto* s = new ThemeStore;
        if (QCoreApplication* app = QCoreApplication::instance()) s->moveToThread(app->thread());
        return s;
    }();
    return *store;
}

ThemeMode ThemeStore::storedMode()
{
    const auto raw = Defaults::shared().string(modeKey());
    // A missing or unknown name falls back to system.
    return (raw ? ThemeModes::fromRawValue(*raw) : std::nullopt).value_or(ThemeMode::system);
}

void ThemeStore::setMode(ThemeMode mode)
{
    m_mode = mode;
    if (const auto dark = fixedDark(mode)) m_appliedDark = dark;
    Defaults::shared().setString(modeKey(), ThemeModes::rawValue(mode));
    // Emitted even when the mode is unchanged, after field and setting are both updated.
    Q_EMIT modeChanged(mode);
}

bool ThemeStore::resolvedDark() const
{
    if (const auto dark = fixedDark(m_mode)) return *dark;
    // Without an appearance source this settles on light.
    if (!m_appliedDark) m_appliedDark = m_appearance && m_appearance->prefersDark();
    return *m_appliedDark;
}
