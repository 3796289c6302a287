#pragma once

#include "l10n/SystemLanguageSource.h"

// The language preferences of a Linux desktop session: the gettext variables LANGUAGE (a colon
// list), LC_ALL, LC_MESSAGES and LANG, then Qt's list of the system's interface languages.
// A Linux desktop keeps no global "AppleLanguages" list.
class DesktopLanguageSource : public SystemLanguageSource {
public:
    std::optional<QStringList> globalAppleLanguages() const override;
    QStringList preferredLanguages() const override;
};
