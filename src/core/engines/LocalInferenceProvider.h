#pragma once

#include "engines/AIEngineType.h"
#include "engines/AIServiceProtocol.h"
#include "engines/ChatMessage.h"
#include "foundation/CancelToken.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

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
//
// As an AIServiceProtocol engine (tags of a file, embeddings) it is an object, but a stateless
// one: the engine manager holds one, and any other caller may make its own.
class LocalInferenceProvider : public AIServiceProtocol {
public:
    // Receives a piece of text; awaited before the next piece is read.
    using TextSink = std::function<QCoro::Task<void>(QString)>;

    AIEngineType kind() const override { return AIEngineType::local; }

    // --- Tags and embeddings (LocalInferenceProviderTagging.cpp, …Embeddings.cpp) -----------

    // The tags the local model gives one file (an absolute path), read off the calling thread (a
    // file that cannot be opened is a FileError): an image goes to the server whole, as a
    // picture; any other file as the first 4000 characters of the text the document extractor
    // gives (never read whole), under the classifier prompt of model tag classification. The
    // on-device and in-process runtimes take no pictures (their noVision errors). Tags are
    // display tags in reply order, trimmed, none empty.
    QCoro::Task<QStringList> extractTags(QString filePath) override;
    // The first vector of generateEmbeddings({text}), or an empty one.
    QCoro::Task<QVector<float>> generateEmbedding(QString text) override;
    // Vectors from `base` + "/embeddings" with the local embedding model: one batch request; a
    // batch answer in the server's native single-vector shape gives that one vector whatever the
    // number of texts; an answer of another count is asked again text by text. Every failure
    // after the guard is LocalEngineOfflineError (the embedding model, no detail).
    QCoro::Task<QList<QVector<float>>> generateEmbeddings(QStringList texts) override;

    // A model's tag reply as tags: the display tags of the lexicon terms it holds (trimmed,
    // empty ones dropped), else the trimmed non-empty strings of a JSON array of strings, else
    // nothing.
    static QStringList parseTags(const QString& reply);

    // --- Model lists, probes, recommendations (LocalInferenceProviderModels.cpp) -----------

    struct Recommendation {
        std::optional<QString> chatModel;
        std::optional<QString> embedModel;
        QStringList installedModels;  // every name looked at, in availableModels() order
        bool operator==(const Recommendation&) const = default;
    };

    // The models the local server holds: its OpenAI-compatible list, or when that is empty its
    // native list; sorted case-insensitively by the system's collation, equal names in the
    // server's order. Empty when the guard refuses (nothing is sent) or nothing usable answers.
    static QCoro::Task<QStringList> availableModels();
    // One chat model (no embedding model, nothing with "cloud" in its name, special-purpose
    // models only when nothing else is left; "mlx" names first, then the shortest) and the
    // first embedding model among availableModels().
    static QCoro::Task<Recommendation> recommendModels();
    // Whether the selected runtime can answer: "apple" the on-device model's availability,
    // "mlx" the chosen model downloaded (neither sends anything), else serverAnswers().
    static QCoro::Task<bool> isAvailable();
    // The guard passes and the server's "/models" answers the probe.
    static QCoro::Task<bool> serverAnswers();
    // GET `address` (3 s): a 2xx status, or a reply that is not HTTP at all. Never throws.
    static QCoro::Task<bool> probe(QString address);
    // The lower-cased name holds an embedding-model pattern ("embed", "bge-", "minilm" …).
    static bool isEmbeddingName(const QString& name);
    // The lower-cased name holds a special-purpose pattern ("code", "vision", "ocr", "math" …).
    static bool isSpecialistName(const QString& name);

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

private:
    static QCoro::Task<QStringList> openAIModelNames();
    static QCoro::Task<QStringList> ollamaNativeModelNames();
    static std::optional<QString> bestChat(const QStringList& candidates);
    // The guard, then the native chat at temperature 0.2, then once the compatible chat.
    static QCoro::Task<QString> chatCompletion(QString system, QString user, std::optional<QStringList> images,
                                               QString model);
};
