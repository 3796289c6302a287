#pragma once

#include "assistant/ChatMessage.h"
#include "engines/AIEngineType.h"
#include "foundation/CancelToken.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The local engine: every model job that must not leave this machine or the LAN. It keeps no
// state; every operation reads LLMSettingsStore::shared() at the step that needs a value, so the
// operations are static and any instance serves. Runs on the main thread.
//
// The runtime is chosen by the exact text of LLMSettings::localChatRuntime: "apple" is the
// on-device model (AppleSystemChat), "mlx" the in-process model (MLXChat), anything else the
// local model server. Server roads run assertLocalOnly() before their first request.
//
// Cancelling `cancel` aborts the request under way. A cancelled call never sends another
// request and ends with CancelledError, except a stream that already gathered text, which
// returns that text.
class LocalInferenceProvider {
public:
    // Receives a piece of text; awaited before the next piece is read.
    using TextSink = std::function<QCoro::Task<void>(QString)>;

    AIEngineType kind() const { return AIEngineType::local; }

    // --- Conversations --------------------------------------------------------------------

    // One whole answer. On the server road the native chat is tried first and, when it fails in
    // any way but a cancel, the OpenAI-compatible chat once. `deep` asks the server for its
    // reasoning mode. May give "" on the server road.
    static QCoro::Task<QString> answer(QList<ChatMessage> messages, bool deep, CancelToken cancel = CancelToken::none());
    // The same answer in pieces (reasoning text to `onThink`, which may be empty, only on the
    // server road). No fallback inside: NativeEndpointUnavailable and every other failure pass.
    static QCoro::Task<QString> answerStream(QList<ChatMessage> messages, bool deep, TextSink onThink, TextSink onDelta,
                                             CancelToken cancel = CancelToken::none());
    // One completion of a system and a user text. `maxTokens` is not passed on: every runtime
    // applies its own limit.
    static QCoro::Task<QString> completeOnce(QString system, QString user, int maxTokens, double temperature,
                                             CancelToken cancel = CancelToken::none());

    // --- Address and guard ----------------------------------------------------------------

    // LLMSettings::localBaseURL trimmed of white space and newlines, then of "/" at both ends.
    static QString base();
    // Throws LocalOnlyViolation when a configured local model name ends in ":cloud" (the server
    // would relay it to a vendor) or the server is not this machine ("localhost", "127.0.0.1",
    // "::1", "0.0.0.0"), a ".local" name, or a literal private IPv4 address (10/8, 172.16/12,
    // 192.168/16). Sends nothing and changes nothing.
    static void assertLocalOnly();

    // --- Server protocols (callers run the guard first) -----------------------------------

    // `base` without a "/v1" ending, plus "/api/chat"; none when that is no URL.
    static std::optional<QUrl> nativeChatURL();
    // Native one-shot chat. Transport failures and CancelledError pass unchanged; an error
    // status gives LocalEngineOfflineError with the server's message; a reply of another shape
    // DecodingError. The reply text, trimmed ("" when it has none).
    static QCoro::Task<QString> nativeChat(QJsonArray messages, QString model, bool deep, double temperature,
                                           CancelToken cancel = CancelToken::none());
    // Native streamed chat at temperature 0.2: the whole answer, trimmed. An error status or a
    // stream without answer text gives NativeEndpointUnavailable.
    static QCoro::Task<QString> nativeChatStream(QJsonArray messages, QString model, bool deep, TextSink onThink,
                                                 TextSink onDelta, CancelToken cancel = CancelToken::none());
    // OpenAI-compatible chat at `base` + "/chat/completions". Unreachable server or error status:
    // LocalEngineOfflineError; a reply of another shape DecodingError; CancelledError unchanged.
    static QCoro::Task<QString> openAIChat(QJsonArray messages, QString model, double temperature,
                                           CancelToken cancel = CancelToken::none());

    // OpenAI-form messages to the native form: a list of parts becomes one text (text parts
    // joined by "\n") plus "images" (the base64 after the comma of each data URL).
    static QJsonArray nativeMessages(const QJsonArray& messages);
    // A reply body as a short detail: UTF-8 ("" when it is not), trimmed, at most 200 characters.
    static QString serverMessage(const QByteArray& body);
    // {"role": …, "content": …} per message, in order.
    static QJsonArray messageList(const QList<ChatMessage>& messages);
};
