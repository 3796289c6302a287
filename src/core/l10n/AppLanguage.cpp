#include "l10n/AppLanguage.h"

namespace AppLanguages {

namespace {
struct Row {
    AppLanguage lang;
    const char* raw;
    const char* native;
    const char* locale;
};
constexpr Row kRows[] = {
    {AppLanguage::en, "en", "English", "en"},
    {AppLanguage::ja, "ja", "日本語", "ja"},
    {AppLanguage::zhHans, "zhHans", "中文简体", "zh-Hans"},
    {AppLanguage::zhHant, "zhHant", "中文繁體", "zh-Hant"},
    {AppLanguage::es, "es", "Español", "es"},
    {AppLanguage::pt, "pt", "Português", "pt"},
    {AppLanguage::fr, "fr", "Français", "fr"},
    {AppLanguage::de, "de", "Deutsch", "de"},
    {AppLanguage::ko, "ko", "한국어", "ko"},
};
const Row& row(AppLanguage lang) { return kRows[static_cast<int>(lang)]; }
}  // namespace

const QList<AppLanguage>& allCases()
{
    static const QList<AppLanguage> all = [] {
        QList<AppLanguage> list;
        for (const Row& r : kRows) list.append(r.lang);
        return list;
    }();
    return all;
}

QString rawValue(AppLanguage lang) { return QString::fromUtf8(row(lang).raw); }

std::optional<AppLanguage> fromRawValue(const QString& raw)
{
    for (const Row& r : kRows)
        if (raw == QLatin1String(r.raw)) return r.lang;
    return std::nullopt;
}

QString nativeName(AppLanguage lang) { return QString::fromUtf8(row(lang).native); }

QString localeIdentifier(AppLanguage lang) { return QString::fromUtf8(row(lang).locale); }

}  // namespace AppLanguages
