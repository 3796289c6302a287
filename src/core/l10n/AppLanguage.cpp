/*
 * Maps the interface languages to their stored, native and locale strings through one constant
 * table, and picks a language from system codes. Conversions from a language index the table by
 * enum value, while the reverse lookup and the language list walk its rows. detect() hands the
 * system source's codes to match() one by one, and the first hit ends the search.
 */
#include "l10n/AppLanguage.h"

#include "l10n/SystemLanguageSource.h"

namespace AppLanguages {

namespace {
struct Row {
    AppLanguage lang;
    const char* raw;
    const char* native;
    const char* locale;
};
// Rows must stand in the enum's order, because row() uses the enum value as an unchecked index:
// zhHant is 3 and reads the fourth row.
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
    // The comparison is exact and case-sensitive, so "zh-Hans" gives none.
    for (const Row& r : kRows)
        if (raw == QLatin1String(r.raw)) return r.lang;
    return std::nullopt;
}

QString nativeName(AppLanguage lang) { return QString::fromUtf8(row(lang).native); }

QString localeIdentifier(AppLanguage lang) { return QString::fromUtf8(row(lang).locale); }

std::optional<AppLanguage> match(const QString& code)
{
    // "zh_TW" becomes "zh-tw", so the lower-case prefixes and hyphenated marks below fit either
    // spelling.
    const QString c = code.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    const auto starts = [&c](const char* prefix) { return c.startsWith(QLatin1String(prefix)); };
    if (starts("ja")) return AppLanguage::ja;
    if (starts("es")) return AppLanguage::es;
    if (starts("pt")) return AppLanguage::pt;
    if (starts("fr")) return AppLanguage::fr;
    if (starts("de")) return AppLanguage::de;
    if (starts("ko")) return AppLanguage::ko;
    if (starts("zh") || starts("yue")) {
        // "zh-tw" contains "-tw" and gives zhHant; a bare "zh" or "yue" has no mark and falls to
        // zhHans.
        for (const char* mark : {"hant", "-tw", "-hk", "-mo"})
            if (c.contains(QLatin1String(mark))) return AppLanguage::zhHant;
        return AppLanguage::zhHans;
    }
    if (starts("en")) return AppLanguage::en;
    return std::nullopt;
}

AppLanguage detect()
{
    const auto source = SystemLanguageSource::shared();
    // A list that is present but matches nothing falls through to the preferred languages, just as
    // an absent one does.
    if (const auto global = source->globalAppleLanguages()) {
        for (const QString& code : *global)
            if (const auto lang = match(code)) return *lang;
    }
    for (const QString& code : source->preferredLanguages())
        if (const auto lang = match(code)) return *lang;
    return AppLanguage::en;
}

}  // namespace AppLanguages
