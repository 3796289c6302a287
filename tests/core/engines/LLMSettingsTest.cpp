/*
 * Pins the rules that LLMSettings applies to addresses, keys and model names, and the contents of
 * the table behind LLMProviderPreset. The settings cases build a plain value, through the cloud
 * helper or field by field, and query it with no server or stored settings involved. The preset
 * cases also reach into the table by position (0 is groq, 7 perplexity, 11 hunyuan, 12 ollama), so
 * moving an entry breaks more than the order check. Interface texts are compared with the same
 * table, so an address changed in one place fails here until the other follows.
 */
#include "engines/LLMProviderPreset.h"
#include "engines/LLMSettings.h"
#include "l10n/L10n.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Sets only these three fields; the local half keeps its defaults. The default model is not blank,
// so a case that is about the address or the key does not fail for want of a model.
LLMSettings cloud(const QString& base, const QString& key, const QString& model = QStringLiteral("m"))
{
    LLMSettings s;
    s.baseURL = base;
    s.apiKey = key;
    s.model = model;
    return s;
}

TEST(LLMSettings, FreshInstallationDefaults)
{
    const LLMSettings s;
    EXPECT_EQ(s.baseURL, QStringLiteral("https://api.openai.com/v1"));
    // A null and an empty QString compare equal, so either passes.
    EXPECT_EQ(s.apiKey, QString());
    EXPECT_EQ(s.model, QStringLiteral("gpt-4o-mini"));
    EXPECT_FALSE(s.usesCustomEndpoint);
    EXPECT_EQ(s.localBaseURL, QStringLiteral("http://127.0.0.1:11434/v1"));
    EXPECT_EQ(s.localChatModel, QStringLiteral("qwen2.5:7b"));
    EXPECT_EQ(s.localEmbedModel, QStringLiteral("bge-m3"));
    EXPECT_EQ(s.localChatRuntime, QStringLiteral("mlx"));
    EXPECT_EQ(s.localMLXModel, QStringLiteral("mlx-community/Qwen3-4B-Instruct-2507-4bit"));
    EXPECT_EQ(s.localMLXMirror, QStringLiteral("https://hf-mirror.com"));
    // The default base is the OpenAI preset's.
    const auto openai = LLMProviderPreset::matchingVendor(s);
    // Stops the test when nothing matches, because the next lines dereference the result.
    ASSERT_TRUE(openai);
    EXPECT_EQ(openai->id, QStringLiteral("openai"));
    EXPECT_EQ(openai->baseURL, s.baseURL);
}

TEST(LLMSettings, PlaceholderKeys)
{
    struct Case {
        const char* key;
        bool placeholder;
    };
    // Keys are compared trimmed and without regard to case, so " OlLaMa \n" counts as "ollama".
    // The whole word must match: "ollama2" is a real key, and so is "na", although "n/a" is not.
    // U+3000 is the ideographic space, which is trimmed like an ordinary one.
    const Case cases[] = {
        {"", true},           {"   \n", true},       {" OlLaMa \n", true}, {"local", true},
        {"NONE", true},       {"n/a", true},         {"Dummy", true},      {"placeholder", true},
        {"custom\t", true},   {"\u3000local", true}, {"sk-abc", false},    {"gsk_123", false},
        {"ollama2", false},   {"na", false},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        // The static check and the one on a settings value must agree for the same key.
        EXPECT_EQ(LLMSettings::isPlaceholder(key), c.placeholder) << c.key;
        EXPECT_EQ(cloud(QStringLiteral("https://x.io"), key).isPlaceholderKey(), c.placeholder) << c.key;
    }
}

TEST(LLMSettings, NormalisedBase)
{
    // The whole address is lowered, path included, after the blanks and the closing slash are
    // gone.
    EXPECT_EQ(LLMSettings::normalizedBase(QStringLiteral(" HTTPS://API.Groq.com/OpenAI/v1/ \n")),
              QStringLiteral("https://api.groq.com/openai/v1"));
    // Slashes go from both ends, and repeated ones with them.
    EXPECT_EQ(LLMSettings::normalizedBase(QStringLiteral("//x//")), QStringLiteral("x"));
    // Trims in the same way but keeps the case, so "/V1" survives.
    EXPECT_EQ(LLMSettings::trimmedBase(QStringLiteral(" https://A.io/V1/ ")), QStringLiteral("https://A.io/V1"));
}

TEST(LLMSettings, IsConfigured)
{
    struct Case {
        const char* base;
        const char* key;
        const char* model;
        bool configured;
    };
    // Three things must hold together: a base that parses, a model that is not blank, and either a
    // real key or a loopback address. The rows break one condition at a time.
    const Case cases[] = {
        {"http://localhost:1234/v1/", "", "x", true},           // loopback needs no key
        {"https://api.openai.com/v1", "", "x", false},          // cloud without a key
        {"https://api.openai.com/v1", "local", "x", false},     // a placeholder is no key
        {"https://api.openai.com/v1", "sk-1", "x", true},
        {"https://api.openai.com/v1", "sk-1", " \n", false},    // blank model
        {"https://proxy.example/127.0.0.1/v1", "", "x", true},  // "127.0.0.1" anywhere counts as loopback
        {"http://[::1]:8080", "", "x", true},
        {"http://exa mple.com/v1", "sk-1", "x", false},         // does not parse
        {"  ", "sk-1", "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cloud(QString::fromUtf8(c.base), QString::fromUtf8(c.key), QString::fromUtf8(c.model)).isConfigured(),
                  c.configured)
            << c.base << " / " << c.key << " / " << c.model;
}

TEST(LLMSettings, VendorChecks)
{
    const QString groq = QStringLiteral("https://api.groq.com/openai/v1");
    const QString deepseek = QStringLiteral("https://api.deepseek.com/v1");
    // The gsk_ prefix is found despite the blanks and capitals, and DeepSeek is not the host it
    // belongs to.
    EXPECT_TRUE(cloud(deepseek, QStringLiteral(" GSK_abc ")).keyDoesNotMatchHost());
    // The same key is accepted for a loopback address, where a local proxy may want it.
    EXPECT_FALSE(cloud(QStringLiteral("http://127.0.0.1:8080/v1"), QStringLiteral("gsk_abc")).keyDoesNotMatchHost());
    EXPECT_FALSE(cloud(groq, QStringLiteral("gsk_abc")).keyDoesNotMatchHost());
    EXPECT_FALSE(cloud(deepseek, QStringLiteral("sk-abc")).keyDoesNotMatchHost());

    // On the Groq host a key of another brand is refused just like an empty one; on other hosts
    // the check stays silent.
    EXPECT_TRUE(cloud(groq, QStringLiteral("sk-abc")).groqNeedsRealKey());
    EXPECT_TRUE(cloud(groq, QString()).groqNeedsRealKey());
    EXPECT_FALSE(cloud(groq, QStringLiteral("gsk_abc")).groqNeedsRealKey());
    EXPECT_FALSE(cloud(deepseek, QStringLiteral("sk-abc")).groqNeedsRealKey());

    // This host is exempt although it lies under the same domain as the next one, which is
    // reported in spite of its capitals and slash.
    EXPECT_FALSE(cloud(QStringLiteral("https://hunyuan.tencentcloudapi.com"), {}).looksLikeWrongTencentHost());
    EXPECT_TRUE(cloud(QStringLiteral("https://cvm.TencentCloudAPI.com/"), {}).looksLikeWrongTencentHost());
    EXPECT_FALSE(cloud(QStringLiteral("https://api.hunyuan.cloud.tencent.com/v1"), {}).looksLikeWrongTencentHost());
}

TEST(LLMProviderPreset, TableOrderAndShape)
{
    const auto& all = LLMProviderPreset::all();
    QStringList ids;
    for (const auto& p : all) ids.append(p.id);
    // Order counts as well as membership; other checks use fixed positions in this list.
    EXPECT_EQ(ids, (QStringList{"groq", "siliconflow", "gemini", "anthropic", "openai", "muse", "xai", "perplexity",
                                "deepseek", "kimi", "mistral", "hunyuan", "ollama"}));
    for (const auto& p : all) {
        EXPECT_EQ(p.titleKey, QStringLiteral("llm.preset.") + p.id);
        // Getting the key back means that no text was found, so a new preset needs its English
        // title first.
        EXPECT_NE(L10n::t(p.titleKey, AppLanguage::en), p.titleKey) << "no English title for " << p.titleKey.toStdString();
        // Strict parsing rejects a malformed address that Qt's tolerant mode would try to repair.
        const QUrl base(p.baseURL, QUrl::StrictMode);
        EXPECT_TRUE(base.isValid()) << p.id.toStdString();
        EXPECT_FALSE(p.model.isEmpty());
        EXPECT_TRUE(p.signupURL.startsWith(QLatin1String("https://"))) << p.id.toStdString();
        // The local preset is the one exception to the rules below: plain http, a key to fill in,
        // and no suggested models.
        if (p.id == QLatin1String("ollama")) {
            EXPECT_EQ(p.fillKeyIfEmpty, QStringLiteral("ollama"));
            EXPECT_TRUE(p.suggestedModels.isEmpty());
            EXPECT_EQ(p.baseURL, QStringLiteral("http://127.0.0.1:11434/v1"));
            EXPECT_EQ(p.model, QStringLiteral("llama3.2"));
        } else {
            // Tests for an absent value, which is not the same as an empty text.
            EXPECT_FALSE(p.fillKeyIfEmpty);
            EXPECT_EQ(base.scheme(), QStringLiteral("https")) << p.id.toStdString();
            EXPECT_FALSE(p.suggestedModels.isEmpty());
        }
    }
    EXPECT_EQ(L10n::t(all[0].titleKey, AppLanguage::en), QStringLiteral("Groq Free"));
    EXPECT_EQ(all[0].suggestedModels, (QStringList{"openai/gpt-oss-120b", "openai/gpt-oss-20b", "llama-3.3-70b-versatile",
                                                   "qwen/qwen3.6-27b"}));
    EXPECT_TRUE(all[7].baseURL.startsWith(QLatin1String("https://")));
    // A closing slash would already make the path "/" and fail here.
    EXPECT_EQ(QUrl(all[7].baseURL).path(), QString());  // Perplexity: no path

    // Kept outside the table: its id is not in the list above, so code that walks all() does not
    // meet it.
    const auto& custom = LLMProviderPreset::custom();
    EXPECT_EQ(custom.id, QStringLiteral("custom"));
    EXPECT_EQ(L10n::t(custom.titleKey, AppLanguage::en), QStringLiteral("Custom"));
    EXPECT_TRUE(custom.baseURL.isEmpty() && custom.model.isEmpty() && custom.signupURL.isEmpty());
    EXPECT_FALSE(custom.fillKeyIfEmpty);
    EXPECT_TRUE(custom.suggestedModels.isEmpty());
}

// The texts name some vendor addresses; the presets must agree with them.
TEST(LLMProviderPreset, AgreesWithTheInterfaceTexts)
{
    const auto& all = LLMProviderPreset::all();
    EXPECT_EQ(all[0].baseURL, L10n::t(QStringLiteral("llm.placeholderURL"), AppLanguage::en));
    EXPECT_EQ(all[0].model, L10n::t(QStringLiteral("llm.placeholderModel"), AppLanguage::en));
    EXPECT_TRUE(L10n::t(QStringLiteral("llm.wrongTencent"), AppLanguage::en).contains(all[11].baseURL));
    EXPECT_TRUE(L10n::t(QStringLiteral("llm.wrongTencent"), AppLanguage::en).contains(all[11].model));
    EXPECT_TRUE(L10n::t(QStringLiteral("llm.ollamaDown"), AppLanguage::en).contains(all[12].signupURL));
    EXPECT_TRUE(L10n::t(QStringLiteral("llm.wrongKeyBrand"), AppLanguage::en).contains(QStringLiteral("gsk_")));
    // Ties the prefix named in the text to the code that recognises it.
    EXPECT_TRUE(LLMSettings::isGroqKey(QStringLiteral("gsk_x")));
    // A Tencent Cloud general-API address is recognised by the domain the text names.
    EXPECT_TRUE(L10n::t(QStringLiteral("llm.wrongTencent"), AppLanguage::en).contains(QStringLiteral("tencentcloudapi.com")));
}

TEST(LLMProviderPreset, MatchingVendor)
{
    LLMSettings s;
    // The address goes on past the preset's own with "/chat" and must still be matched.
    s.baseURL = QStringLiteral("https://api.groq.com/openai/v1/chat");
    ASSERT_TRUE(LLMProviderPreset::matchingVendor(s));
    EXPECT_EQ(LLMProviderPreset::matchingVendor(s)->id, QStringLiteral("groq"));
    // Blanks, capitals and the closing slash do not matter for the match.
    s.baseURL = QStringLiteral(" HTTPS://API.DEEPSEEK.COM/V1/ ");
    EXPECT_EQ(LLMProviderPreset::matchingVendor(s)->id, QStringLiteral("deepseek"));
    s.baseURL = QStringLiteral("https://llm.example.org/v1");
    EXPECT_FALSE(LLMProviderPreset::matchingVendor(s));
    // The custom preset's empty base matches nothing.
    s.baseURL = QString();
    // Both addresses are empty here, so a bare equality or prefix test would say yes.
    EXPECT_FALSE(LLMProviderPreset::custom().matchesVendor(s));
    s.baseURL = QStringLiteral("http://127.0.0.1:11434/v1");
    EXPECT_EQ(LLMProviderPreset::matchingVendor(s)->id, QStringLiteral("ollama"));
}

}  // namespace
