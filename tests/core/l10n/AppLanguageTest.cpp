/*
 * Pins how the program spells its languages and how it picks one from what the system reports. The
 * tests go from the fixed names, through matching one system code, to choosing from whole lists,
 * and end with reading those lists from environment variables. Detection asks a shared source held
 * by SystemLanguageSource, so a test that installs its own must set it back to null before it
 * ends, or later tests would get its answers. The last test changes the real process environment
 * and relies on a guard object to restore it.
 */
#include "l10n/AppLanguage.h"
#include "l10n/DesktopLanguageSource.h"

#include "ScriptedLanguages.h"

#include <QByteArray>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using L = AppLanguage;

TEST(AppLanguage, CasesInOrderWithRawValuesNamesAndLocaleCodes)
{
    struct Row {
        L lang;
        const char* raw;
        const char* native;
        const char* locale;
    };
    // The order of the rows is part of the check, since row i is compared with entry i of
    // allCases(). Raw value and locale code differ only for the two Chinese entries, such as
    // zhHans against zh-Hans.
    const Row rows[] = {
        {L::en, "en", "English", "en"},        {L::ja, "ja", "日本語", "ja"},
        {L::zhHans, "zhHans", "中文简体", "zh-Hans"}, {L::zhHant, "zhHant", "中文繁體", "zh-Hant"},
        {L::es, "es", "Español", "es"},        {L::pt, "pt", "Português", "pt"},
        {L::fr, "fr", "Français", "fr"},       {L::de, "de", "Deutsch", "de"},
        {L::ko, "ko", "한국어", "ko"},
    };
    // Asserted before the loop because the index runs up to 8, and a shorter list would be read
    // past its end.
    ASSERT_EQ(AppLanguages::allCases().size(), 9);
    for (int i = 0; i < 9; ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(AppLanguages::allCases()[i], r.lang);
        EXPECT_EQ(AppLanguages::rawValue(r.lang), QString::fromUtf8(r.raw));
        EXPECT_EQ(AppLanguages::nativeName(r.lang), QString::fromUtf8(r.native));
        EXPECT_EQ(AppLanguages::localeIdentifier(r.lang), QString::fromUtf8(r.locale));
        // The way back from the raw value must give the same language, so that a choice kept as
        // text can be read again.
        EXPECT_EQ(AppLanguages::fromRawValue(QString::fromUtf8(r.raw)), r.lang);
    }
}

TEST(AppLanguage, RawValuesAreExact)
{
    // Near misses are refused, not corrected: "zh-Hans" is the locale code and not the raw value,
    // and a change of case or a leading space is enough to fail.
    for (const char* raw : {"zh-Hans", "EN", "Ja", "", "zhhans", " en"})
        EXPECT_EQ(AppLanguages::fromRawValue(QString::fromUtf8(raw)), std::nullopt) << raw;
}

TEST(AppLanguage, MatchesSystemCodes)
{
    // Case and the choice between hyphen and underscore make no difference, so "ZH_hant" and
    // "EN_us" match. A Hant script code outweighs the region, which makes "zh-Hant-CN"
    // traditional, while plain "zh" and "yue" are simplified. The other languages go by their
    // first two letters, which is why "kok" counts as Korean and the single letter "e" matches
    // nothing.
    const std::vector<std::pair<const char*, std::optional<L>>> cases = {
        {"zh_TW", L::zhHant},      {"zh-HK", L::zhHant},  {"zh-MO", L::zhHant},  {"zh-Hant-CN", L::zhHant},
        {"yue-Hant", L::zhHant},   {"zh-Hans-HK", L::zhHant},  // "-hk" is a plain substring test
        {"zh", L::zhHans},         {"zh-CN", L::zhHans},  {"zh-SG", L::zhHans},  {"zh-Hans", L::zhHans},
        {"yue", L::zhHans},        {"ZH_hant", L::zhHant},
        {"en-GB", L::en},          {"ja-JP", L::ja},      {"pt-BR", L::pt},      {"es-419", L::es},
        {"fr-CA", L::fr},          {"de-CH", L::de},      {"ko-KR", L::ko},      {"kok", L::ko},
        {"EN_us", L::en},          {"it", std::nullopt},  {"ru", std::nullopt},  {"nl", std::nullopt},
        {"", std::nullopt},        {"C", std::nullopt},   {"e", std::nullopt},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(AppLanguages::match(QString::fromUtf8(code)), expected) << code;
}

TEST(AppLanguage, DetectPrefersTheGlobalListThenThePreferredLanguages)
{
    struct Case {
        std::optional<QStringList> global;
        QStringList preferred;
        L expected;
    };
    // In the first row "it-IT" matches nothing and "de-DE" is the next entry, so German wins and
    // "ja" is not reached. In the third row the global list yields no match at all, so the search
    // goes on in the preferred list, skips "ru" and stops at "zh_TW". An empty global list acts
    // like a missing one, and English is the answer when both lists fail.
    const Case cases[] = {
        {QStringList{"it-IT", "de-DE", "en-US"}, {"ja"}, L::de},
        {QStringList{"it-IT"}, {"ru"}, L::en},
        {QStringList{"it-IT"}, {"ru", "zh_TW", "ja"}, L::zhHant},
        {QStringList{}, {"ko-KR"}, L::ko},
        {std::nullopt, {"fr_FR", "de"}, L::fr},
        {std::nullopt, {}, L::en},
    };
    for (const Case& c : cases) {
        ScriptedLanguagesInstalled scripted(c.global, c.preferred);
        EXPECT_EQ(AppLanguages::detect(), c.expected) << c.preferred.join(QLatin1Char(',')).toStdString();
    }
}

// The desktop's variables read as gettext reads them: one locale, the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty, after LANGUAGE's list unless the locale is C.
TEST(AppLanguage, DesktopSourceReadsTheLocaleVariablesInPosixOrder)
{
    struct Case {
        std::map<std::string, QString> env;
        QStringList preferred;
        L detected;
    };
    // In the first row LC_MESSAGES hides LANG, so the one locale is ko_KR with its codeset cut
    // off. It goes after the LANGUAGE entries, whose trailing colon adds no empty entry. Detection
    // then passes over "it" and takes pt_BR.
    const Case cases[] = {
        {{{"LANGUAGE", "it:pt_BR:"}, {"LC_MESSAGES", "ko_KR.UTF-8"}, {"LANG", "de_DE.ISO-8859-15@euro"}},
         {"it", "pt_BR", "ko_KR"}, L::pt},
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE"}, L::de},
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "ko_KR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"fr_FR"}, L::fr},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ja_JP.UTF-8"}}, {"ja_JP"}, L::ja},  // empty is unset
        {{{"LANGUAGE", "ja:en"}, {"LANG", "de_DE.UTF-8"}}, {"ja", "en", "de_DE"}, L::ja},
        {{{"LANGUAGE", "it:ru"}, {"LANG", "es_ES.UTF-8"}}, {"it", "ru", "es_ES"}, L::es},
        // The C locale: LANGUAGE counts for nothing, and LC_ALL hides LANG.
        {{{"LANGUAGE", "ja:en"}, {"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {}, L::en},
        {{{"LANGUAGE", "ko"}, {"LANG", "POSIX"}}, {}, L::en},
        {{{"LANGUAGE", "ko"}}, {}, L::en},
        {{}, {}, L::en},
    };
    for (const Case& c : cases) {
        // The captured reference is to an element of the cases array, not to a loop copy, so it
        // stays valid while the source is still installed after the iteration.
        const auto source = std::make_shared<DesktopLanguageSource>([&c](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QString() : it->second;
        });
        EXPECT_EQ(source->preferredLanguages(), c.preferred) << c.preferred.join(u':').toStdString();
        EXPECT_EQ(source->globalAppleLanguages(), std::nullopt);
        SystemLanguageSource::setShared(source);
        EXPECT_EQ(AppLanguages::detect(), c.detected) << c.preferred.join(u':').toStdString();
    }
    SystemLanguageSource::setShared(nullptr);
}

// Sets environment variables for its lifetime and restores them after.
class ScopedEnv {
public:
    void set(const char* name, const char* value)
    {
        // Only the first change to a name is recorded, so a second set() of the same variable
        // cannot replace the original value with the test's own. The separate check is needed
        // because qgetenv returns an empty array both for an unset variable and for an empty one.
        if (!m_saved.count(name)) m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        // A null value removes the variable, which is different from setting it to an empty
        // string.
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// Unless a test set one, detection reads the desktop's own environment.
TEST(AppLanguage, TheSharedSourceReadsTheProcessEnvironment)
{
    ScopedEnv env;
    env.set("LANGUAGE", "zh_TW:en");
    // A value of LC_ALL inherited from the machine would hide LC_MESSAGES and could even name the
    // C locale, so it has to go first.
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", "ko_KR.UTF-8");
    SystemLanguageSource::setShared(nullptr);
    EXPECT_EQ(AppLanguages::detect(), L::zhHant);
    // No new source is installed here, so this also shows that the environment is read again at
    // each detection. The C locale switches the LANGUAGE list off, which leaves English.
    env.set("LC_ALL", "C.UTF-8");
    EXPECT_EQ(AppLanguages::detect(), L::en);
}

}  // namespace
