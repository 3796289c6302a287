#pragma once

#include "engines/LmBackend.h"
#include "foundation/CancelToken.h"
#include "foundation/PlivetError.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

// Answers from a downloaded model run in process. Loaded models are kept for reuse (at most
// two: a third kind of call drops both), keyed by model, system text and temperature; every
// call still starts a fresh conversation, so no call sees another's prompts. Runs on the main
// thread; the backend does its heavy work elsewhere.
namespace MLXChat {

class MLXChatError : public PlivetError {
public:
    enum class Kind { notDownloaded, loadFailed, empty, noVision };

    static MLXChatError notDownloaded(QString model);
    // `cause`: the backend's failure, described in the language asked for.
    static MLXChatError loadFailed(std::exception_ptr cause);
    static MLXChatError of(Kind kind);  // `empty`, `noVision`

    Kind kind() const { return m_kind; }
    QString model() const { return m_model; }

    QString localizedDescription(AppLanguage lang) const override;

private:
    explicit MLXChatError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_model;
    std::exception_ptr m_cause;
};

using TextSink = std::function<QCoro::Task<void>(QString)>;

// "<model>|<64-bit hash of system>|<temperature × 10, truncated>": 0.2 and 0.25 share a key.
QString cacheKey(const QString& model, const QString& system, double temperature);

// A new conversation with `model` under the instructions `system`, loading the model unless a
// call with the same key loaded it before. Throws MLXChatError `notDownloaded` (the model's
// folder holds no weights) or `loadFailed`.
QCoro::Task<std::shared_ptr<LmSession>> sessionFor(QString model, QString system, double temperature);

// The reply to `user`, streamed to `onDelta` piece by piece (empty pieces left out) at
// temperature 0.2; gives the whole reply, trimmed. A cancel ends the reply: the text so far
// is given, or CancelledError when there is none. A blank reply throws MLXChatError `empty`.
QCoro::Task<QString> respondStream(QString system, QString user, QString model, TextSink onDelta,
                                   CancelToken cancel = CancelToken::none());

// The backend that loads and runs models (CpuLmBackend unless replaced; null restores it).
// Replacing it drops every loaded model.
LmBackend& backend();
void setBackend(std::shared_ptr<LmBackend> backend);

// The keys of the loaded models, for the settings window and tests.
QStringList cachedKeys();

}  // namespace MLXChat
