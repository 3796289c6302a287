/*
 * Decides what follows a failed model call: whether it was a stop and, if not, whether a second
 * call with repaired settings can succeed. isStop guards the retry, repairedSettings proposes the
 * change, and saveSettings stores it only after complete has returned a reply with it. The engine
 * choice and the textless result for a stop live here too.
 */
#include "assistant/ModelCallRecovery.h"

#include "assistant/VaultAsker.h"
#include "engines/AIEngineType.h"
#include "engines/AIServiceManager.h"
#include "engines/LLMSettingsStore.h"

#include <QMetaObject>
#include <QThread>

namespace VaultAsker {

bool isStop(const std::exception_ptr& error, const CancelToken& cancel)
{
    // Holds even without an error, so a reply that arrives after the stop is dropped.
    if (cancel.isCancelled()) return true;
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
    }
    return false;
}

AskResult stoppedResult(AppLanguage language)
{
    AskResult r;
    r.language = language;
    r.mode = QStringLiteral("answer");
    return r;
}

bool localEngineChosen()
{
    return AIEngineTypes::interpret(AIServiceManager::shared().engineTypeRaw()) == AIEngineType::local;
}

void saveSettings(const LLMSettings& settings)
{
    LLMSettingsStore& store = LLMSettingsStore::shared();
    // A blocking queued call to the current thread would deadlock, so the store's own thread saves
    // directly.
    if (QThread::currentThread() == store.thread())
        store.save(settings);
    else
        QMetaObject::invokeMethod(&store, [&store, settings] { store.save(settings); }, Qt::BlockingQueuedConnection);
}

QCoro::Task<QString> retryRepaired(QList<ChatMessage> messages, LLMSettings settings, std::exception_ptr error,
                                   int maxTokens, CancelToken cancel)
{
    if (isStop(error, cancel)) std::rethrow_exception(error);
    const std::optional<LLMSettings> repaired = co_await repairedSettings(settings, error, cancel);
    // Without a repair the caller gets the original failure back.
    if (!repaired || cancel.isCancelled()) std::rethrow_exception(error);
    QString reply = co_await complete(std::move(messages), *repaired, maxTokens, std::nullopt, cancel);
    saveSettings(*repaired);
    co_return reply;
}

}  // namespace VaultAsker
