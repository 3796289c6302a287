/*
 * Fetches the ids of a vendor's models and chooses a replacement when the configured one is
 * missing. chatModels() derives the address with modelsBase(), decodes the reply strictly and
 * keeps the ids isChatModel() accepts; failures of the request come back inside the Outcome, not
 * as exceptions. pick() needs no network and works on whatever list it is given.
 */
#include "engines/LLMCatalog.h"

#include "engines/DecodingError.h"
#include "engines/LLMError.h"
#include "engines/ModelHttp.h"
#include "foundation/Json.h"
#include "foundation/Text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace LLMCatalog {

namespace {

constexpr int kListTimeoutMs = 20000;
const QString kChatCompletions = QStringLiteral("/chat/completions");

// {"data": [{"id": "…"}, …]}, every item with a string id; other members are ignored.
std::optional<QStringList> decodeModelsList(const QByteArray& bytes)
{
    const auto root = Json::parseObject(bytes);
    if (!root) return std::nullopt;
    const QJsonValue data = root->value(QStringLiteral("data"));
    if (!data.isArray()) return std::nullopt;
    QStringList ids;
    for (const QJsonValue& item : data.toArray()) {
        // One malformed item rejects the whole list, so the caller gets an error and not a list
        // that is silently shorter. An empty "data" array is valid and gives no ids.
        if (!item.isObject()) return std::nullopt;
        const auto id = Json::string(item.toObject(), QStringLiteral("id"));
        if (!id) return std::nullopt;
        ids.append(*id);
    }
    return ids;
}

}  // namespace

const QStringList& preferredIDs()
{
    // The order is the ranking pick() uses. Ids are compared whole, so a vendor prefix such as
    // "openai/" must be part of the entry.
    static const QStringList ids = {
        QStringLiteral("openai/gpt-oss-20b"),   QStringLiteral("openai/gpt-oss-120b"), QStringLiteral("qwen/qwen3.6-27b"),
        QStringLiteral("gemini-2.0-flash"),     QStringLiteral("gemini-2.5-flash"),    QStringLiteral("gpt-4o-mini"),
        QStringLiteral("gpt-4.1-mini"),         QStringLiteral("muse-spark-1.3"),      QStringLiteral("grok-4.6"),
        QStringLiteral("sonar-pro"),            QStringLiteral("claude-haiku-4-5"),    QStringLiteral("deepseek-chat"),
        QStringLiteral("kimi-k2-0905-preview"), QStringLiteral("mistral-large-2512"),  QStringLiteral("hunyuan-lite"),
        QStringLiteral("llama3.2"),
    };
    return ids;
}

bool isChatModel(const QString& id)
{
    static const QStringList excluded = {QStringLiteral("whisper"), QStringLiteral("guard"), QStringLiteral("tts"),
                                         QStringLiteral("orpheus"), QStringLiteral("embed")};
    // The words are matched anywhere in the lowercased id, so they must be lower case themselves:
    // "text-embedding-3-small" contains "embed" and is dropped.
    const QString lower = Text::lowercased(id);
    for (const QString& word : excluded)
        if (lower.contains(word)) return false;
    return true;
}

QString modelsBase(const QString& baseURL)
{
    QString base = LLMSettings::trimmedBase(baseURL);
    if (base.endsWith(kChatCompletions)) base = LLMSettings::trimmedBase(base.chopped(kChatCompletions.size()));
    return base;
}

QCoro::Task<Outcome<QStringList>> chatModels(LLMSettings settings, CancelToken cancel)
{
    using Result = Outcome<QStringList>;
    ModelHttp::Reply reply;
    try {
        // Built inside the try so that an exception raised while preparing the request also
        // becomes a failure.
        const QNetworkRequest request =
            ModelHttp::vendorRequest(modelsBase(settings.baseURL) + QStringLiteral("/models"), settings);
        reply = co_await ModelHttp::send(request, "GET", {}, kListTimeoutMs, cancel);
    } catch (...) {
        co_return Result::failure(std::current_exception());
    }
    if (!reply.isSuccess()) {
        const QString text = ModelHttp::bodyText(reply.status, reply.body);
        // Cut by graphemes, so a character made of several code points is not split at the limit.
        co_return Result::failure(std::make_exception_ptr(LLMError::http(reply.status, Text::graphemePrefix(text, 280))));
    }
    const auto ids = decodeModelsList(reply.body);
    if (!ids)
        co_return Result::failure(
            std::make_exception_ptr(DecodingError(QStringLiteral("The model list is not {\"data\": [{\"id\": …}]}."))));
    QStringList chat;
    for (const QString& id : *ids)
        if (isChatModel(id)) chat.append(id);
    // May be empty when the vendor offers no chat model; pick() then returns the current id.
    co_return Result::success(chat);
}

QString pick(const QString& current, const QStringList& available)
{
    if (available.contains(current)) return current;
    // The ranking decides, not the order received: with "gpt-4o-mini" and "gemini-2.5-flash"
    // available and neither current, the second is chosen because it stands earlier in
    // preferredIDs().
    for (const QString& id : preferredIDs())
        if (available.contains(id)) return id;
    if (!available.isEmpty()) return available.first();
    return current;
}

}  // namespace LLMCatalog
