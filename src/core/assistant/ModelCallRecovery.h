#pragma once

#include "assistant/AskResult.h"
#include "engines/ChatMessage.h"
#include "engines/LLMSettings.h"
#include "foundation/CancelToken.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <exception>

// What the assistant's model jobs share after a call failed: telling a stop from a failure, the
// one retry under repaired settings, and saving those settings.
namespace VaultAsker {

// The caller stopped the work, or the failure is a cancellation.
bool isStop(const std::exception_ptr& error, const CancelToken& cancel);
// The answer of a stopped question: empty, mode "answer".
AskResult stoppedResult(AppLanguage language);
// Whether the engine of the stored choice is the local one (read on the calling thread: the main
// thread).
bool localEngineChosen();
// Publishes and persists the settings through the shared store, on its thread.
void saveSettings(const LLMSettings& settings);
// After `error` of a cloud call with `settings`: the same messages once more under the settings
// repairedSettings gives, which are saved when that call succeeds. Throws `error` when nothing is
// repaired (or the caller stopped), else the second call's failure.
QCoro::Task<QString> retryRepaired(QList<ChatMessage> messages, LLMSettings settings, std::exception_ptr error,
                                   int maxTokens, CancelToken cancel);

}  // namespace VaultAsker
