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
    const Row rows[] = {
        {L::en, "en", "English", "en"},        {L::ja, "ja", "日本語", "ja"},
        {L::zhHans, "zhHans", "中文简体", "zh-Hans"}, {L::zhHant, "zhHant", "中文繁體", "zh-Hant"},
        {L::es, "es", "Español", "es"},        {L::pt, "pt", "Português", "pt"},
        {L::fr, "fr", "Français", "fr"},       {L::de, "de", "Deutsch", "de"},
        {L::ko, "ko", "한국어", "ko"},
    };
    ASSERT_EQ(AppLanguages::allCases().size(), 9);
    for (int i = 0; i < 9; ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(AppLanguages::allCases()[i], r.lang);
        EXPECT_EQ(AppLanguages::rawValue(r.lang), QString::fromUtf8(r.raw));
        EXPECT_EQ(AppLanguages::nativeName(r.lang), QString::fromUtf8(r.native));
        EXPECT_EQ(AppLanguages::localeIdentifier(r.lang), QString::fromUtf8(r.locale));
        EXPECT_EQ(AppLanguages::fromRawValue(QString::fromUtf8(r.raw)), r.lang);
    }
}

TEST(AppLanguage, RawValuesAreExact)
{
    for (const char* raw : {"zh-Hans", "EN", "Ja", "", "zhhans", " en"})
        EXPECT_EQ(AppLanguages::fromRawValue(QString::fromUtf8(raw)), std::nullopt) << raw;
}

TEST(AppLanguage, MatchesSystemCodes)
{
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

// Sets environment variables for its lifetime and restores them after.
class ScopedEnv {
public:
    void set(const char* name, const char* value)
    {
        if (!m_saved.count(name)) m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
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

TEST(AppLanguage, DesktopSourceReadsTheGettextVariablesInOrder)
{
    ScopedEnv env;
    env.set("LANGUAGE", "it:pt_BR:");
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", "ko_KR.UTF-8");
    env.set("LANG", "de_DE.ISO-8859-15@euro");
    const QStringList preferred = DesktopLanguageSource().preferredLanguages();
    ASSERT_GE(preferred.size(), 4);
    EXPECT_EQ(preferred.mid(0, 4), (QStringList{"it", "pt_BR", "ko_KR", "de_DE"}));
    EXPECT_EQ(DesktopLanguageSource().globalAppleLanguages(), std::nullopt);

    SystemLanguageSource::setShared(nullptr);
    EXPECT_EQ(AppLanguages::detect(), L::pt);

    env.set("LANGUAGE", nullptr);
    env.set("LC_ALL", "C.UTF-8");
    EXPECT_EQ(AppLanguages::detect(), L::ko);
}

}  // namespace
