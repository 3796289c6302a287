#pragma once

#include "l10n/SystemLanguageSource.h"

#include <QString>

#include <functional>

// The language preferences of a Linux desktop session, read as gettext reads them: the messages
// locale is the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; under a locale
// other than C (or POSIX) the colon list LANGUAGE comes before it, under C it is ignored.
// A Linux desktop keeps no global "AppleLanguages" list.
class DesktopLanguageSource : public SystemLanguageSource {
public:
    // The value of an environment variable, empty when it is unset.
    using Variable = std::function<QString(const char* name)>;

    // Reads the process environment.
    DesktopLanguageSource();
    explicit DesktopLanguageSource(Variable variable);

    std::optional<QStringList> globalAppleLanguages() const override;
    QStringList preferredLanguages() const override;

private:
    Variable m_variable;
};
