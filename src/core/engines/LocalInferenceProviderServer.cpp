// The local model server's two chat dialects: its native "/api/chat" (one reply, or JSON lines)
// and the OpenAI-compatible "chat/completions".
#include "engines/LocalInferenceProvider.h"

#include "engines/DecodingError.h"
#include "engines/LocalEngineOfflineError.h"
#include "engines/ModelHttp.h"
#include "engines/ModelHttpStreaming.h"
#include "engines/NativeEndpointUnavailable.h"
#include "engines/NetworkError.h"
#include "foundation/Json.h"
#include "foundation/PlivetError.h"
#include "foundation/Text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace {

constexpr int kNativeTimeoutMs = 240000;
constexpr int kCompatibleTimeoutMs = 90000;
constexpr int kCompatibleMaxTokens = 1600;
constexpr double kStreamTemperature = 0.2;
// Counted in graphemes, not bytes or UTF-16 units, because serverMessage() cuts with
// graphemePrefix().
constexpr qsizetype kServerMessageLimit = 200;

// The stream flag must match how the caller reads the reply: nativeChat() parses one object,
// nativeChatStream() reads line by line. A deep request turns thinking on and doubles the output
// limit from 4096 to 8192. Messages are converted here, so callers pass the compatible form.
QByteArray nativeBody(const QJsonArray& messages, const QString& model, bool stream, bool deep, double temperature)
{
    const QJsonObject options{{QStringLiteral("num_ctx"), 32768.0},
                              {QStringLiteral("temperature"), temperature},
                              {QStringLiteral("num_predict"), deep ? 8192.0 : 4096.0}};
    const QJsonObject body{{QStringLiteral("model"), model},
                           {QStringLiteral("messages"), LocalInferenceProvider::nativeMessages(messages)},
                           {QStringLiteral("stream"), stream},
                           {QStringLiteral("think"), deep},
                           {QStringLiteral("options"), options},
                           {QStringLiteral("keep_alive"), QStringLiteral("30m")}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// An optional "content" string of a message object: absent or null is no text, another type
// is a reply of the wrong shape.
QString optionalContent(const QJsonObject& message)
{
    const QJsonValue content = message.value(QStringLiteral("content"));
    if (content.isUndefined() || content.isNull()) return {};
    if (!content.isString()) throw DecodingError(QStringLiteral("\"content\" is not a string."));
    return content.toString();
}

// {"message": {"content": …}}
QString decodeNativeReply(const QByteArray& bytes)
{
    const auto root = Json::parseObject(bytes);
    if (!root) throw DecodingError(QStringLiteral("The reply is not a JSON object."));
    const QJsonValue message = root->value(QStringLiteral("message"));
    // A missing message object is an error, while a message without content is just an empty
    // answer.
    if (!message.isObject()) throw DecodingError(QStringLiteral("The reply has no \"message\" object."));
    return optionalContent(message.toObject());
}

// {"choices": [{"message": {"content": …}}, …]}: the first choice's text; every choice's
// content must be a string when present.
QString decodeCompatibleReply(const QByteArray& bytes)
{
    const QList<QJsonObject> messages = ModelHttp::choiceMessages(bytes);
    // The returned text is dropped; the call is made for its exception, so a wrong type in the
    // second choice fails the reply too.
    for (const QJsonObject& message : messages) optionalContent(message);
    return messages.isEmpty() ? QString() : optionalContent(messages.first());
}

bool isNonEmptyString(const QJsonValue& value) { return value.isString() && !value.toString().isEmpty(); }

}  // namespace

std::optional<QUrl> LocalInferenceProvider::nativeChatURL()
{
    QString root = base();
    // A base of host/v1 loses its last three characters and gives host/api/chat; a base without
    // that ending is used as it is.
    if (root.endsWith(QLatin1String("/v1"))) root.chop(3);
    return ModelHttp::endpointURL(root + QStringLiteral("/api/chat"));
}

// The content is a plain string here, which nativeMessages() passes through unchanged.
QJsonArray LocalInferenceProvider::messageList(const QList<ChatMessage>& messages)
{
    QJsonArray list;
    for (const ChatMessage& m : messages)
        list.append(QJsonObject{{QStringLiteral("role"), m.role}, {QStringLiteral("content"), m.content}});
    return list;
}

// Turns a message whose content is a list of parts into the native form, with the texts joined in
// "content" and the pictures in "images". Other messages are copied as they are.
QJsonArray LocalInferenceProvider::nativeMessages(const QJsonArray& messages)
{
    QJsonArray out;
    for (const QJsonValue& value : messages) {
        const QJsonObject message = value.toObject();
        const QJsonValue content = message.value(QStringLiteral("content"));
        bool isPartList = value.isObject() && content.isArray();
        // A single part that is not an object leaves the whole message unconverted, rather than
        // losing that part. An empty list still counts as a part list and gives empty content.
        if (isPartList)
            for (const QJsonValue& part : content.toArray()) isPartList = isPartList && part.isObject();
        if (!isPartList) {
            out.append(value);
            continue;
        }
        QString text;
        QJsonArray images;
        for (const QJsonValue& partValue : content.toArray()) {
            const QJsonObject part = partValue.toObject();
            const QJsonValue imageUrl = part.value(QStringLiteral("image_url"));
            if (part.value(QStringLiteral("type")).toString() == QLatin1String("image_url") && imageUrl.isObject()) {
                const QJsonValue url = imageUrl.toObject().value(QStringLiteral("url"));
                // The native dialect takes bare Base64, so everything up to the first comma is cut
                // off: "data:image/jpeg;base64,QUJD" becomes "QUJD". An address without a comma is
                // not taken as a picture, and the part is then only searched for text.
                const qsizetype comma = url.isString() ? url.toString().indexOf(QLatin1Char(',')) : -1;
                if (comma >= 0) {
                    images.append(url.toString().mid(comma + 1));
                    continue;
                }
            }
            // The part's type is not consulted here: any string under "text" counts, and a part
            // without one adds nothing.
            const QJsonValue partText = part.value(QStringLiteral("text"));
            if (partText.isString()) {
                // The line break goes only between texts, so "a" and "b" give two lines with no
                // blank one before or after.
                if (!text.isEmpty()) text += QLatin1Char('\n');
                text += partText.toString();
            }
        }
        const QJsonValue role = message.value(QStringLiteral("role"));
        // Only role, content and images are carried over; other keys of the message are dropped.
        QJsonObject converted{{QStringLiteral("role"), role.isString() ? role.toString() : QStringLiteral("user")},
                              {QStringLiteral("content"), text}};
        if (!images.isEmpty()) converted.insert(QStringLiteral("images"), images);
        out.append(converted);
    }
    return out;
}

QString LocalInferenceProvider::serverMessage(const QByteArray& body)
{
    // Stateless makes a character cut off at the end of the body an error, instead of being held
    // back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must stay QString: decode() does its work only on this conversion, and hasError()
    // below depends on it having run.
    const QString text = decoder.decode(body);
    if (decoder.hasError()) return {};
    // Trimming comes first, so leading blanks do not use up the limit.
    return Text::graphemePrefix(Text::trimmedWhitespaceAndNewlines(text), kServerMessageLimit);
}

// A failed status becomes an offline error carrying the server's own words, while exceptions from
// the request and decoding errors pass as they are. An empty answer is returned as an empty
// string, unlike in nativeChatStream(). chatCompletion() catches all of these and turns to
// openAIChat().
QCoro::Task<QString> LocalInferenceProvider::nativeChat(QJsonArray messages, QString model, bool deep, double temperature,
                                                        CancelToken cancel)
{
    const auto url = nativeChatURL();
    if (!url) throw LocalEngineOfflineError(model);
    const QByteArray body = nativeBody(messages, model, false, deep, temperature);
    const ModelHttp::Reply reply =
        co_await ModelHttp::send(ModelHttp::jsonRequest(*url), "POST", body, kNativeTimeoutMs, cancel);
    if (!reply.isSuccess()) throw LocalEngineOfflineError(model, serverMessage(reply.body));
    co_return Text::trimmedWhitespaceAndNewlines(decodeNativeReply(reply.body));
}

// Thinking goes only to onThink and is never part of the answer. Pieces reach onDelta untrimmed
// while the returned text is trimmed, so the two can differ in blanks at the ends.
QCoro::Task<QString> LocalInferenceProvider::nativeChatStream(QJsonArray messages, QString model, bool deep,
                                                              TextSink onThink, TextSink onDelta, CancelToken cancel)
{
    const auto url = nativeChatURL();
    if (!url) throw LocalEngineOfflineError(model);
    const QByteArray body = nativeBody(messages, model, true, deep, kStreamTemperature);

    QString answer;
    // Returns true to go on reading and false to stop. Capturing by reference works because this
    // coroutine's frame holds the answer and the sinks, and stays suspended until streamLines() is
    // through.
    auto onLine = [&answer, &onThink, &onDelta](QByteArray line) -> QCoro::Task<bool> {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) co_return true;
        const auto object = Json::parseObject(trimmed);
        // An unreadable line is skipped, so it does not cost the text already received.
        if (!object) co_return true;
        const QJsonValue message = object->value(QStringLiteral("message"));
        if (!message.isObject()) co_return true;  // a bare "done" does not end the stream
        const QJsonValue thinking = message.toObject().value(QStringLiteral("thinking"));
        // Each sink is awaited before the code goes on, so a line's thinking is delivered before
        // its content. Either sink may be empty.
        if (isNonEmptyString(thinking) && onThink) co_await onThink(thinking.toString());
        const QJsonValue content = message.toObject().value(QStringLiteral("content"));
        if (isNonEmptyString(content)) {
            // Gathered even without onDelta, since the return value and the test for an empty
            // answer rest on it.
            answer += content.toString();
            if (onDelta) co_await onDelta(content.toString());
        }
        // Looked at last, so text that arrives in the same line as "done" is still kept.
        const QJsonValue done = object->value(QStringLiteral("done"));
        co_return !(done.isBool() && done.toBool());
    };
    const int status =
        co_await ModelHttp::streamLines(ModelHttp::jsonRequest(*url), "POST", body, kNativeTimeoutMs, cancel, onLine);
    // A failed status outweighs any text gathered, and it is raised as a different error from the
    // one nativeChat() uses.
    if (status < 200 || status > 299) throw NativeEndpointUnavailable();

    const QString whole = Text::trimmedWhitespaceAndNewlines(answer);
    // Text comes before the cancel test, so a stopped stream that returns here still yields its
    // partial answer. Only without text does a cancel become CancelledError.
    if (!whole.isEmpty()) co_return whole;
    if (cancel.isCancelled()) throw CancelledError();
    // This is also reached when the stream brought nothing but thinking or blanks.
    throw NativeEndpointUnavailable();
}

// Messages go out as given, part lists included, because this dialect takes pictures as
// "image_url" parts. No "stream" key is sent, and the answer is read as one reply.
QCoro::Task<QString> LocalInferenceProvider::openAIChat(QJsonArray messages, QString model, double temperature,
                                                        CancelToken cancel)
{
    const auto url = ModelHttp::endpointURL(base() + QStringLiteral("/chat/completions"));
    if (!url) throw LocalEngineOfflineError(model);
    const QJsonObject body{{QStringLiteral("model"), model},
                           {QStringLiteral("temperature"), temperature},
                           {QStringLiteral("max_tokens"), kCompatibleMaxTokens},
                           {QStringLiteral("messages"), messages},
                           {QStringLiteral("reasoning_effort"), QStringLiteral("none")}};
    ModelHttp::Reply reply;
    try {
        reply = co_await ModelHttp::send(ModelHttp::jsonRequest(*url), "POST",
                                         QJsonDocument(body).toJson(QJsonDocument::Compact), kCompatibleTimeoutMs, cancel);
    } catch (const NetworkError&) {
        // Nothing answered (refused, unknown host, time-out): the engine is not running. A
        // cancel is the user's stop, not an unreachable engine, and passes as it is.
        throw LocalEngineOfflineError(model);
    }
    // Here a server did answer, so its own message goes along with the error, unlike in the
    // handler above.
    if (!reply.isSuccess()) throw LocalEngineOfflineError(model, serverMessage(reply.body));
    co_return Text::trimmedWhitespaceAndNewlines(decodeCompatibleReply(reply.body));
}
