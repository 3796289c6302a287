// The local engine's conversations: the runtime is chosen by the exact text of the stored
// setting, and the server road tries the native chat before the compatible one.
#include "engines/LocalInferenceProvider.h"

#include "engines/AppleSystemChat.h"
#include "engines/LLMSettingsStore.h"
#include "engines/MLXChat.h"
#include "foundation/PlivetError.h"
#include "foundation/Text.h"

#include <exception>

namespace {

// Used by answer() for the in-process and server runtimes; completeOnce() passes its caller's
// temperature instead.
constexpr double kAnswerTemperature = 0.2;

enum class Runtime { apple, mlx, server };

// Reads the setting on every call, so a changed runtime applies from the next request. The match
// is exact: "Apple", "mlx " or an empty text all select the server.
Runtime currentRuntime()
{
    const QString raw = LLMSettingsStore::shared().settings().localChatRuntime;
    if (raw == QLatin1String("apple")) return Runtime::apple;
    if (raw == QLatin1String("mlx")) return Runtime::mlx;
    return Runtime::server;
}

AppleSystemChat::Collapsed collapse(const QList<ChatMessage>& messages)
{
    QList<QPair<QString, QString>> pairs;
    for (const ChatMessage& m : messages) pairs.append({m.role, m.content});
    return AppleSystemChat::collapse(pairs);
}

// A whole reply of the in-process model: trimmed, never empty.
QCoro::Task<QString> mlxReply(QString system, QString user, double temperature)
{
    // The system text and temperature go into the session, and only the user text is sent as the
    // prompt. A reply of nothing but white space trims to empty and becomes an error rather than a
    // blank answer.
    const auto session =
        co_await MLXChat::sessionFor(LLMSettingsStore::shared().settings().localMLXModel, system, temperature);
    const QString reply = Text::trimmedWhitespaceAndNewlines(co_await session->respond(user));
    if (reply.isEmpty()) throw MLXChat::MLXChatError::of(MLXChat::MLXChatError::Kind::empty);
    co_return reply;
}

// An exception_ptr does not reveal its type, so the error is rethrown here and sorted by the
// handlers. The pointer must not be null.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The native chat, then once the compatible chat when the native one failed for any reason
// but the user's stop.
QCoro::Task<QString> serverReply(QJsonArray messages, bool deep, double temperature, CancelToken cancel)
{
    // Read once, before the first wait, so both attempts ask for the same model even if the
    // setting changes in between.
    const QString model = LLMSettingsStore::shared().settings().localChatModel;
    std::exception_ptr nativeFailure;
    try {
        co_return co_await LocalInferenceProvider::nativeChat(messages, model, deep, temperature, cancel);
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the failure is only kept here and the
        // second attempt runs after the handler has ended.
        nativeFailure = std::current_exception();
    }
    // The token is checked as well as the error type: a native call may fail for another reason
    // while a cancel is already set, and that must not start a second request.
    if (isCancellation(nativeFailure) || cancel.isCancelled()) throw CancelledError();
    // The native failure is dropped here; if this attempt fails too, its error is the one the
    // caller sees. `deep` has no counterpart in this call.
    co_return co_await LocalInferenceProvider::openAIChat(messages, model, temperature, cancel);
}

}  // namespace

// Arguments are taken by value so that the coroutine owns them across its waits.
QCoro::Task<QString> LocalInferenceProvider::answer(QList<ChatMessage> messages, bool deep, CancelToken cancel)
{
    switch (currentRuntime()) {
    case Runtime::apple: {
        const auto folded = collapse(messages);
        co_return co_await AppleSystemChat::respond(folded.system, folded.user);
    }
    case Runtime::mlx: {
        const auto folded = collapse(messages);
        co_return co_await mlxReply(folded.system, folded.user, kAnswerTemperature);
    }
    case Runtime::server: break;
    }
    // Stands outside serverReply()'s try block, so a refusal reaches the caller directly and
    // cannot trigger the fallback chat.
    assertLocalOnly();
    co_return co_await serverReply(messageList(messages), deep, kAnswerTemperature, cancel);
}

QCoro::Task<QString> LocalInferenceProvider::answerStream(QList<ChatMessage> messages, bool deep, TextSink onThink,
                                                          TextSink onDelta, CancelToken cancel)
{
    switch (currentRuntime()) {
    case Runtime::apple: {
        const auto folded = collapse(messages);
        co_return co_await AppleSystemChat::respondStream(folded.system, folded.user, onDelta);
    }
    case Runtime::mlx: {
        const auto folded = collapse(messages);
        co_return co_await MLXChat::respondStream(folded.system, folded.user,
                                                  LLMSettingsStore::shared().settings().localMLXModel, onDelta, cancel);
    }
    case Runtime::server: break;
    }
    assertLocalOnly();
    co_return co_await nativeChatStream(messageList(messages), LLMSettingsStore::shared().settings().localChatModel, deep,
                                        onThink, onDelta, cancel);
}

// The on-device call takes no temperature, so `temperature` affects only the other two runtimes.
// The server road never asks for reasoning mode here.
QCoro::Task<QString> LocalInferenceProvider::completeOnce(QString system, QString user, int, double temperature,
                                                          CancelToken cancel)
{
    switch (currentRuntime()) {
    case Runtime::apple: co_return co_await AppleSystemChat::respond(system, user);
    case Runtime::mlx: co_return co_await mlxReply(system, user, temperature);
    case Runtime::server: break;
    }
    assertLocalOnly();
    const QList<ChatMessage> messages{ChatMessage{QStringLiteral("system"), system}, ChatMessage{QStringLiteral("user"), user}};
    co_return co_await serverReply(messageList(messages), false, temperature, cancel);
}
