/*
 * Judges engine settings by their text alone; nothing here opens a connection or changes a
 * setting. Addresses and keys are trimmed first, and lower-cased before they are compared, so
 * stray spaces and letter case do not affect the checks. isConfigured() and the host and key
 * checks combine these small tests and work out their answer afresh from the current fields at
 * each call.
 */
#include "engines/LLMSettings.h"

#include "foundation/Text.h"

#include <QUrl>

namespace {
const QString kGroqDomain = QStringLiteral("groq.com");
const QString kGroqKeyPrefix = QStringLiteral("gsk_");
// Tencent Cloud's general API domain; the Hunyuan chat endpoint lives elsewhere.
const QString kTencentGeneralDomain = QStringLiteral("tencentcloudapi.com");

QString trimSlashes(QString s)
{
    // The second loop stops at start, so a text of slashes alone ends up empty: "//" gives start 2
    // and end 2. For "/a/b//" start is 1 and end is 4, which leaves "a/b".
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && s.at(start) == QLatin1Char('/')) ++start;
    while (end > start && s.at(end - 1) == QLatin1Char('/')) --end;
    return s.mid(start, end - start);
}
}  // namespace

QString LLMSettings::defaultBaseURL() { return QStringLiteral("https://api.openai.com/v1"); }

QString LLMSettings::defaultMLXMirror() { return QStringLiteral("https://hf-mirror.com"); }

QString LLMSettings::groqDomain() { return kGroqDomain; }

bool LLMSettings::isPlaceholder(const QString& key)
{
    static const QStringList words = {QStringLiteral("ollama"), QStringLiteral("local"), QStringLiteral("none"),
                                      QStringLiteral("n/a"),    QStringLiteral("dummy"), QStringLiteral("placeholder"),
                                      QStringLiteral("custom")};
    const QString k = Text::lowercased(Text::trimmedWhitespaceAndNewlines(key));
    // The whole key must equal one of the words: " Ollama " counts, "local-1" does not.
    return k.isEmpty() || words.contains(k);
}

QString LLMSettings::trimmedBase(const QString& url) { return trimSlashes(Text::trimmedWhitespaceAndNewlines(url)); }

QString LLMSettings::normalizedBase(const QString& url) { return Text::lowercased(trimmedBase(url)); }

bool LLMSettings::isGroqKey(const QString& key)
{
    return Text::lowercased(Text::trimmedWhitespaceAndNewlines(key)).startsWith(kGroqKeyPrefix);
}

bool LLMSettings::isConfigured() const
{
    if (Text::isBlank(model)) return false;
    const QString base = trimmedBase(baseURL);
    if (base.isEmpty() || !QUrl(base, QUrl::StrictMode).isValid()) return false;
    return isLoopback() || !isPlaceholderKey();
}

bool LLMSettings::isLoopback() const
{
    const QString base = normalizedBase(baseURL);
    return base.contains(QLatin1String("127.0.0.1")) || base.contains(QLatin1String("localhost")) ||
           base.contains(QLatin1String("[::1]"));
}

bool LLMSettings::isGroqBase() const { return normalizedBase(baseURL).contains(kGroqDomain); }

bool LLMSettings::looksLikeWrongTencentHost() const
{
    const QString base = normalizedBase(baseURL);
    return base.contains(kTencentGeneralDomain) && !base.contains(QLatin1String("hunyuan"));
}

// An empty key counts as well, since it lacks the prefix.
bool LLMSettings::groqNeedsRealKey() const { return isGroqBase() && !isGroqKey(apiKey); }

bool LLMSettings::keyDoesNotMatchHost() const { return isGroqKey(apiKey) && !isGroqBase() && !isLoopback(); }
