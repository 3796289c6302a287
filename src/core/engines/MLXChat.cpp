/*
 * Runs chat prompts against models loaded in process. respondStream gets a session from
 * sessionFor, which finds the model under its cacheKey or has the backend load it, and then
 * gathers the streamed pieces into the reply. The backend and the loaded models share one
 * process-wide State that has no lock, so callers must stay on one thread. A load suspends the
 * caller, and the State may have changed by the time it resumes.
 */
#include "engines/MLXChat.h"

#include "engines/MLXModelStore.h"
#include "engines/Outcome.h"
#include "engines/lm/CpuLmBackend.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

#include <QHash>
#include <QMap>

#include <cmath>

namespace MLXChat {

namespace {

constexpr int kMaxCachedModels = 2;
constexpr double kStreamTemperature = 0.2;

struct State {
    std::shared_ptr<LmBackend> backend = std::make_shared<CpuLmBackend>();
    QMap<QString, std::shared_ptr<LmModel>> models;
};

State& state()
{
    static State s;
    return s;
}

LmGenerationParameters parametersFor(double temperature)
{
    LmGenerationParameters parameters;
    parameters.temperature = temperature;
    return parameters;
}

}  // namespace

// --- Errors ------------------------------------------------------------------------------------

MLXChatError MLXChatError::notDownloaded(QString model)
{
    MLXChatError e(Kind::notDownloaded);
    e.m_model = std::move(model);
    return e;
}

MLXChatError MLXChatError::loadFailed(std::exception_ptr cause)
{
    MLXChatError e(Kind::loadFailed);
    e.m_cause = std::move(cause);
    return e;
}

MLXChatError MLXChatError::of(Kind kind) { return MLXChatError(kind); }

QString MLXChatError::localizedDescription(AppLanguage lang) const
{
    switch (m_kind) {
    case Kind::notDownloaded: return L10n::t(QStringLiteral("settings.mlx.notReadyChat"), {m_model}, lang);
    case Kind::loadFailed: return L10n::t(QStringLiteral("settings.mlx.loadFailed"), {Errors::describe(m_cause, lang)}, lang);
    case Kind::empty: return L10n::t(QStringLiteral("settings.mlx.error"), {QStringLiteral("empty generation")}, lang);
    case Kind::noVision: return L10n::t(QStringLiteral("settings.mlx.noVision"), lang);
    }
    return {};
}

// --- Sessions ----------------------------------------------------------------------------------

QString cacheKey(const QString& model, const QString& system, double temperature)
{
    // The seed is fixed at 0, so equal texts give equal keys. A hash with its top bit set prints
    // as a negative number.
    const qint64 hash = static_cast<qint64>(static_cast<quint64>(qHash(system, size_t(0))));
    // A temperature that is not a number would make the cast undefined; it keys as 0.
    const double scaled = temperature * 10.0;
    // 0.75 scales to 7.5 and keys as 7.
    const auto tenths = std::isfinite(scaled) ? static_cast<long long>(std::trunc(scaled)) : 0LL;
    return model + QLatin1Char('|') + QString::number(hash) + QLatin1Char('|') + QString::number(tenths);
}

LmBackend& backend() { return *state().backend; }

void setBackend(std::shared_ptr<LmBackend> backend)
{
    // The cached models came from the old backend and must not be handed to the new one.
    state().models.clear();
    state().backend = backend ? std::move(backend) : std::make_shared<CpuLmBackend>();
}

QStringList cachedKeys() { return state().models.keys(); }

QCoro::Task<std::shared_ptr<LmSession>> sessionFor(QString model, QString system, double temperature)
{
    const QString key = cacheKey(model, system, temperature);
    // This copy keeps the backend alive across the load, even if setBackend replaces it meanwhile.
    std::shared_ptr<LmBackend> runner = state().backend;
    std::shared_ptr<LmModel> loaded = state().models.value(key);
    if (!loaded) {
        if (!MLXModelStore::isDownloaded(model)) throw MLXChatError::notDownloaded(model);
        // An id without a folder already failed isDownloaded, so the dereference holds.
        const QString folder = *MLXModelStore::modelFolder(model);
        std::exception_ptr failure;
        try {
            loaded = co_await runner->load(folder);
        } catch (...) {
            failure = std::current_exception();
        }
        // A backend may also fail by returning no model; the cause is then null.
        if (failure || !loaded) throw MLXChatError::loadFailed(failure);
        // Loaded models are large: a third one drops both older ones.
        if (state().models.size() >= kMaxCachedModels) state().models.clear();
        // If the backend was replaced during the load, the model still serves this call but stays
        // out of the new backend's cache.
        if (state().backend == runner) state().models.insert(key, loaded);
    }
    // A fresh conversation every time: the cache saves the load, never the talk.
    std::shared_ptr<LmSession> session = runner->newSession(loaded, system, parametersFor(temperature));
    if (!session) throw MLXChatError::loadFailed(nullptr);
    co_return session;
}

QCoro::Task<QString> respondStream(QString system, QString user, QString model, TextSink onDelta, CancelToken cancel)
{
    const std::shared_ptr<LmSession> session = co_await sessionFor(model, system, kStreamTemperature);
    QString reply;
    // A named local: GCC 12 destroys a temporary inside a co_await expression twice.
    LmSession::PieceSink onPiece = [&reply, &onDelta, &cancel](QString piece) -> QCoro::Task<bool> {
        // False asks the session to stop; an empty piece is skipped without ending the reply.
        if (cancel.isCancelled()) co_return false;
        if (piece.isEmpty()) co_return true;
        reply += piece;
        if (onDelta) co_await onDelta(piece);
        // Asked again because a cancel may arrive while the sink is awaited.
        co_return !cancel.isCancelled();
    };
    co_await session->stream(user, onPiece);
    const QString whole = Text::trimmedWhitespaceAndNewlines(reply);
    // Text comes before the cancel check, so a cancelled reply keeps what it has; only a blank one
    // throws.
    if (!whole.isEmpty()) co_return whole;
    if (cancel.isCancelled()) throw CancelledError();
    throw MLXChatError::of(MLXChatError::Kind::empty);
}

}  // namespace MLXChat
