/*
 * Holds the table of built-in model providers and tells which of them some settings point to.
 * all() and custom() build their entries once, on first use, and hand out references to them.
 * matchingVendor() walks the table in order and compares base addresses through matchesVendor(),
 * and providerId() turns the outcome into an id, with the custom entry as the fallback.
 */
#include "engines/LLMProviderPreset.h"

namespace {

// Fills an entry for a hosted provider. The name key is derived from the id, so "groq" gives
// "llm.preset.groq"; a new id needs a text under that key, and renaming one changes both the key
// and what providerId() returns.
LLMProviderPreset cloud(const char* id, const char* base, const char* model, const char* signup, QStringList suggested)
{
    // The values are given by position, so they must follow the order in which the struct declares
    // its fields.
    return LLMProviderPreset{QString::fromLatin1(id),
                             QStringLiteral("llm.preset.") + QString::fromLatin1(id),
                             QString::fromLatin1(base),
                             QString::fromLatin1(model),
                             QString::fromLatin1(signup),
                             std::nullopt,
                             std::move(suggested)};
}

}  // namespace

const QList<LLMProviderPreset>& LLMProviderPreset::all()
{
    // The order matters to matchingVendor(), which stops at the first entry that fits. In each
    // entry made by cloud() the default model is also one of the suggestions, so a new default
    // should be added to both places. The last entry is written out in full because it sets the
    // sixth value, which cloud() leaves unset, and it suggests no models.
    static const QList<LLMProviderPreset> presets = {
        cloud("groq", "https://api.groq.com/openai/v1", "openai/gpt-oss-20b", "https://console.groq.com/keys",
              {QStringLiteral("openai/gpt-oss-120b"), QStringLiteral("openai/gpt-oss-20b"),
               QStringLiteral("llama-3.3-70b-versatile"), QStringLiteral("qwen/qwen3.6-27b")}),
        cloud("siliconflow", "https://api.siliconflow.cn/v1", "Qwen/Qwen2.5-7B-Instruct",
              "https://cloud.siliconflow.cn/account/ak",
              {QStringLiteral("Qwen/Qwen2.5-7B-Instruct"), QStringLiteral("deepseek-ai/DeepSeek-V3"),
               QStringLiteral("Qwen/Qwen2.5-72B-Instruct"), QStringLiteral("deepseek-ai/DeepSeek-R1")}),
        cloud("gemini", "https://generativelanguage.googleapis.com/v1beta/openai", "gemini-2.0-flash",
              "https://aistudio.google.com/apikey",
              {QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-pro"), QStringLiteral("gemini-2.0-flash"),
               QStringLiteral("gemini-2.0-flash-lite")}),
        cloud("anthropic", "https://api.anthropic.com/v1", "claude-haiku-4-5", "https://console.anthropic.com/settings/keys",
              {QStringLiteral("claude-haiku-4-5"), QStringLiteral("claude-sonnet-4-5"), QStringLiteral("claude-opus-4-1")}),
        cloud("openai", "https://api.openai.com/v1", "gpt-4o-mini", "https://platform.openai.com/api-keys",
              {QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o"), QStringLiteral("gpt-4.1-mini"),
               QStringLiteral("gpt-4.1"), QStringLiteral("o4-mini")}),
        // Meta's API answers the OpenAI chat format below "/compat"; its plain "/v1" speaks its own format.
        cloud("muse", "https://api.llama.com/compat/v1", "muse-spark-1.3", "https://llama.developer.meta.com/",
              {QStringLiteral("muse-spark-1.3"), QStringLiteral("muse-spark-1.2"), QStringLiteral("muse-spark-1.1"),
               QStringLiteral("muse-spark-1.3-contributor"), QStringLiteral("muse-spark-1.2-contributor")}),
        cloud("xai", "https://api.x.ai/v1", "grok-4.6", "https://console.x.ai/",
              {QStringLiteral("grok-4.6"), QStringLiteral("grok-4.5"), QStringLiteral("grok-4.3"),
               QStringLiteral("grok-4.20"), QStringLiteral("grok-4.1-fast"), QStringLiteral("grok-4")}),
        cloud("perplexity", "https://api.perplexity.ai", "sonar-pro", "https://www.perplexity.ai/settings/api",
              {QStringLiteral("sonar-pro"), QStringLiteral("sonar"), QStringLiteral("sonar-reasoning"),
               QStringLiteral("sonar-reasoning-pro"), QStringLiteral("sonar-deep-research")}),
        cloud("deepseek", "https://api.deepseek.com/v1", "deepseek-chat", "https://platform.deepseek.com/api_keys",
              {QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-reasoner")}),
        cloud("kimi", "https://api.moonshot.ai/v1", "kimi-k2-0905-preview", "https://platform.moonshot.ai/console/api-keys",
              {QStringLiteral("kimi-k2-0905-preview"), QStringLiteral("kimi-k2-turbo-preview"),
               QStringLiteral("moonshot-v1-8k")}),
        cloud("mistral", "https://api.mistral.ai/v1", "mistral-large-2512", "https://console.mistral.ai/api-keys",
              {QStringLiteral("mistral-large-2512"), QStringLiteral("mistral-large-latest"),
               QStringLiteral("mistral-medium-latest"), QStringLiteral("mistral-small-latest"),
               QStringLiteral("codestral-latest")}),
        cloud("hunyuan", "https://api.hunyuan.cloud.tencent.com/v1", "hunyuan-lite",
              "https://console.cloud.tencent.com/hunyuan/api-key",
              {QStringLiteral("hunyuan-lite"), QStringLiteral("hunyuan-turbos-latest"), QStringLiteral("hunyuan-t1-latest")}),
        LLMProviderPreset{QStringLiteral("ollama"), QStringLiteral("llm.preset.ollama"),
                          QStringLiteral("http://127.0.0.1:11434/v1"), QStringLiteral("llama3.2"),
                          QStringLiteral("https://ollama.com"), QStringLiteral("ollama"), {}},
    };
    return presets;
}

const LLMProviderPreset& LLMProviderPreset::custom()
{
    // Has no base address, model or sign-up page of its own. It is not part of all(), so code that
    // walks the table does not meet it and matchingVendor() cannot return it.
    static const LLMProviderPreset preset{QStringLiteral("custom"), QStringLiteral("llm.preset.custom"), {}, {}, {},
                                          std::nullopt, {}};
    return preset;
}

bool LLMProviderPreset::matchesVendor(const LLMSettings& settings) const
{
    const QString own = normalizedBase();
    // Every text starts with the empty text, so without this check an entry that has no base would
    // match whatever the settings contain.
    if (own.isEmpty()) return false;
    // Both sides are normalised before they are compared. A prefix is enough, so settings whose
    // base continues with a further path below the provider's own base still belong to that
    // provider.
    return LLMSettings::normalizedBase(settings.baseURL).startsWith(own);
}

std::optional<LLMProviderPreset> LLMProviderPreset::matchingVendor(const LLMSettings& settings)
{
    // Returns a copy of the first match, or no value when the base belongs to none of the entries,
    // an empty base included.
    for (const LLMProviderPreset& preset : all())
        if (preset.matchesVendor(settings)) return preset;
    return std::nullopt;
}

QString LLMProviderPreset::providerId(const LLMSettings& settings)
{
    // The custom flag wins over the address. With the base of "groq" the result is "groq" while
    // the flag is off and "custom" once it is on; an unknown base gives "custom" either way.
    if (!settings.usesCustomEndpoint)
        if (const auto preset = matchingVendor(settings)) return preset->id;
    return custom().id;
}
