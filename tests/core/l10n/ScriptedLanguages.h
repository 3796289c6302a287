/*
 * Gives a test control over what language detection sees. The overrides return the two public
 * fields as they are at each call, so a change made through source takes effect at the next
 * detection. The guard's destructor sets the shared source to null, not to an earlier one, so
 * guards should not overlap.
 */
#pragma once

#include "l10n/SystemLanguageSource.h"

#include <memory>

// System language preferences scripted by a test, installed as the shared source for the
// lifetime of the object.
class ScriptedLanguages : public SystemLanguageSource {
public:
    std::optional<QStringList> global;
    QStringList preferred;

    std::optional<QStringList> globalAppleLanguages() const override { return global; }
    QStringList preferredLanguages() const override { return preferred; }
};

class ScriptedLanguagesInstalled {
public:
    explicit ScriptedLanguagesInstalled(std::optional<QStringList> global = std::nullopt, QStringList preferred = {})
        : source(std::make_shared<ScriptedLanguages>())
    {
        source->global = std::move(global);
        source->preferred = std::move(preferred);
        SystemLanguageSource::setShared(source);
    }
    ~ScriptedLanguagesInstalled() { SystemLanguageSource::setShared(nullptr); }
    // A copy's destructor would clear the shared source while the first object still needs it.
    ScriptedLanguagesInstalled(const ScriptedLanguagesInstalled&) = delete;
    ScriptedLanguagesInstalled& operator=(const ScriptedLanguagesInstalled&) = delete;

    std::shared_ptr<ScriptedLanguages> source;
};
