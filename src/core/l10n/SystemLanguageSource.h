#pragma once

#include <QStringList>

#include <memory>
#include <optional>

// Where the operating system's language preferences come from. Detection asks the shared source,
// which tests may replace with a scripted one.
class SystemLanguageSource {
public:
    virtual ~SystemLanguageSource() = default;

    // The user's global "AppleLanguages" list (every application's, not our own per-application
    // entry), when the desktop keeps one.
    virtual std::optional<QStringList> globalAppleLanguages() const = 0;
    // The system's preferred languages, most preferred first.
    virtual QStringList preferredLanguages() const = 0;

    // The desktop source unless one was set. May be called from any thread.
    static std::shared_ptr<const SystemLanguageSource> shared();
    // Null restores the desktop source.
    static void setShared(std::shared_ptr<const SystemLanguageSource> source);
};
