#pragma once

#include <QList>
#include <QString>

#include <optional>

// The nine interface languages, in the order every language list shows them.
enum class AppLanguage : int { en, ja, zhHans, zhHant, es, pt, fr, de, ko };

namespace AppLanguages {

const QList<AppLanguage>& allCases();
// The stored form: the case name itself ("zhHans", never "zh-Hans").
QString rawValue(AppLanguage lang);
std::optional<AppLanguage> fromRawValue(const QString& raw);
// The language's own name, the same in every interface language.
QString nativeName(AppLanguage lang);
QString localeIdentifier(AppLanguage lang);

}  // namespace AppLanguages
