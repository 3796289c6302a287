// The cloud chat client: one non-streaming chat completion with two bounded retries.
#include "engines/VaultAskerClient.h"

#include "engines/ModelHttp.h"
#include "foundation/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace VaultAsker {

namespace {

const QString kChatCompletions = QStringLiteral("/chat/completions");
// In milliseconds, so 90 seconds; each retry is a request of its own and is sent with the same
// limit again.
constexpr int kChatTimeoutMs = 90000;
// Serves both as the threshold for retrying an empty answer and as the limit of that retry. The
// retry therefore no longer meets the condition, which keeps it from repeating.
constexpr int kEmptyRetryTokens = 1024;

// "content" holds a string, or a list of parts whose "text" members are joined; anything else
// reads as no text rather than failing the reply.
QString flexibleText(const QJsonValue& content)
{
    if (content.isString()) return content.toString();
    if (!content.isArray()) return {};
    QString joined;
    for (const QJsonValue& part : content.toArray()) {
        // A part that is no object, or whose "text" is neither a string nor null, discards what
        // was joined so far. Parts without "text" are skipped: texts "a" and "b" with an image
        // part between them give "ab".
        if (!part.isObject()) return {};
        const QJsonValue text = part.toObject().value(QStringLiteral("text"));
        if (text.isString())
            joined += text.toString();
        else if (!text.isUndefined() && !text.isNull())
            return {};
    }
    return joined;
}

// {"choices": [{"message": {"content": …}}, …]}: the first choice's text; every choice must
// carry a message object.
QString decodeReplyText(const QByteArray& bytes)
{
    // An empty list of messages reads as an empty answer, so it takes the same retry as a blank
    // one.
    const QList<QJsonObject> messages = ModelHttp::choiceMessages(bytes);
    return messages.isEmpty() ? QString() : flexibleText(messages.first().value(QStringLiteral("content")));
}

}  // namespace

QCoro::Task<QString> complete(QList<ChatMessage> messages, LLMSettings settings, int maxTokens,
                              std::optional<double> temperatureOverride, CancelToken cancel)
{
    // The base may already name the full endpoint; the suffix test keeps the path from being
    // appended twice.
    const QString base = LLMSettings::trimmedBase(settings.baseURL);
    QNetworkRequest request =
        ModelHttp::vendorRequest(base.endsWith(kChatCompletions) ? base : base + kChatCompletions, settings);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    QJsonArray list;
    for (const ChatMessage& m : messages)
        list.append(QJsonObject{{QStringLiteral("role"), m.role}, {QStringLiteral("content"), m.content}});
    QJsonObject body{{QStringLiteral("model"), settings.model},
                     {QStringLiteral("temperature"), temperatureOverride.value_or(0.2)},
                     {QStringLiteral("max_tokens"), maxTokens},
                     {QStringLiteral("messages"), list}};
    // On this base the limit goes out under both names with the same value, so a change to one
    // must be made to both.
    if (settings.isGroqBase()) {
        body.insert(QStringLiteral("max_completion_tokens"), maxTokens);
        body.insert(QStringLiteral("reasoning_effort"), QStringLiteral("low"));
    }

    ModelHttp::Reply reply;
    std::exception_ptr transport;
    try {
        reply = co_await ModelHttp::send(request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
                                         kChatTimeoutMs, cancel);
    } catch (...) {
        transport = std::current_exception();
    }
    // Whatever mapTransport() does not translate is rethrown as it was caught.
    if (transport) std::rethrow_exception(mapTransport(transport, settings));

    if (!reply.isSuccess()) {
        const QString text = ModelHttp::bodyText(reply.status, reply.body);
        // An empty optional compares unequal to 1.0, so a call at the default temperature
        // qualifies too, while one already at 1.0 does not and the recursion ends.
        if (reply.status == 400 && Text::lowercased(text).contains(QLatin1String("invalid temperature")) &&
            temperatureOverride != 1.0)
            co_return co_await complete(messages, settings, maxTokens, 1.0, cancel);
        const LLMError mapped = co_await mapHTTPError(reply.status, text, settings, cancel);
        // The mapping may have waited for the vendor's model list. A cancellation during that wait
        // has to end the call as cancelled, not with the vendor's error.
        cancel.throwIfCancelled();
        throw mapped;
    }

    const QString answer = Text::trimmedWhitespaceAndNewlines(decodeReplyText(reply.body));
    if (!answer.isEmpty()) co_return answer;
    // Reasoning models may spend a small limit before writing anything.
    if (maxTokens < kEmptyRetryTokens) co_return co_await complete(messages, settings, kEmptyRetryTokens, std::nullopt, cancel);
    // Reached only with a limit of at least 1024, when a larger one is not tried.
    throw LLMError::of(LLMError::Kind::empty);
}

QCoro::Task<QString> complete(QString system, QString user, LLMSettings settings, int maxTokens,
                              std::optional<double> temperatureOverride, CancelToken cancel)
{
    QList<ChatMessage> messages{ChatMessage{QStringLiteral("system"), system}, ChatMessage{QStringLiteral("user"), user}};
    co_return co_await complete(std::move(messages), std::move(settings), maxTokens, temperatureOverride, std::move(cancel));
}

}  // namespace VaultAsker
