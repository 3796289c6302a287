#pragma once

#include <QList>
#include <QString>

#include <optional>

// The nine interface languages, in the order every language list shows them.
enum class AppLanguage : int { en, ja, zhHans, zhHant, es, pt, fr, de, ko };
// PlivetError::what() relies on it, since foundation sees only the type.
static_assert(AppLanguage{} == AppLanguage::en, "English is the zero value");

namespace AppLanguages {

const QList<AppLanguage>& allCases();
// The stored form: the case name itself ("zhHans", never "zh-Hans").
QString rawValue(AppLanguage lang);
std::optional<AppLanguage> fromRawValue(const QString& raw);
// The language's own name, the same in every interface language.
QString nativeName(AppLanguage lang);
QString localeIdentifier(AppLanguage lang);

// The interface language of the system's preferences: the first entry of the global
// "AppleLanguages" list that matches, else the first matching preferred language, else English.
// Reads the preferences on every call; safe from any thread.
AppLanguage detect();
// One system language code ("zh_TW", "pt-BR", "yue-Hant") to a language, or none. Plain prefix
// tests, so "kok" matches Korean.
std::optional<AppLanguage> match(const QString& code);

}  // namespace AppLanguages
