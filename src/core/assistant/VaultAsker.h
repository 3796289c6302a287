#pragma once

#include "assistant/ChatMessage.h"
#include "engines/LLMError.h"
#include "engines/LLMSettings.h"
#include "engines/LLMTestResult.h"
#include "engines/Outcome.h"
#include "foundation/CancelToken.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <exception>
#include <optional>

// The assistant: everything between a question and a model's answer. Stateless; every operation
// takes what it needs. Cloud calls run in the caller's coroutine and may be cancelled through
// `cancel`, which aborts the request and ends the call with CancelledError.
namespace VaultAsker {

// --- The cloud chat client --------------------------------------------------------------------

// One non-streaming chat completion at the settings' cloud vendor; gives the first choice's text,
// trimmed. Temperature 0.2 unless overridden. Retries once at temperature 1.0 when the vendor
// rejects the temperature, and once at 1024 tokens when a smaller limit gave an empty answer (at
// most four requests). Throws LLMError, NetworkError (passed through `mapTransport`),
// DecodingError for a reply of another shape, or CancelledError.
QCoro::Task<QString> complete(QList<ChatMessage> messages, LLMSettings settings, int maxTokens,
                              std::optional<double> temperatureOverride = std::nullopt,
                              CancelToken cancel = CancelToken::none());
// The same with a system message and a user message.
QCoro::Task<QString> complete(QString system, QString user, LLMSettings settings, int maxTokens,
                              std::optional<double> temperatureOverride = std::nullopt,
                              CancelToken cancel = CancelToken::none());

// --- Errors of model calls --------------------------------------------------------------------

// The error for an HTTP reply outside 2xx. May list the vendor's models to suggest others.
QCoro::Task<LLMError> mapHTTPError(int status, QString body, LLMSettings settings,
                                   CancelToken cancel = CancelToken::none());
// A failure without a reply: on a loopback base, "nothing listens" becomes
// LLMError::localUnreachable; everything else is given back unchanged.
std::exception_ptr mapTransport(std::exception_ptr error, const LLMSettings& settings);
// After LLMError::modelNotFound: settings with a model the vendor lists, or none. Saving them is
// the caller's business.
QCoro::Task<std::optional<LLMSettings>> repairedSettings(LLMSettings settings, std::exception_ptr error,
                                                         CancelToken cancel = CancelToken::none());

// --- Connection test --------------------------------------------------------------------------

// Fills an empty model from the vendor's list, refuses settings that cannot work, pings, and
// after a missing model repairs once and pings again. Never saves anything.
QCoro::Task<Outcome<LLMTestResult>> test(LLMSettings settings, CancelToken cancel = CancelToken::none());
// One short chat call (512 tokens) with fixed texts; gives the answer.
QCoro::Task<QString> ping(LLMSettings settings, CancelToken cancel = CancelToken::none());

}  // namespace VaultAsker
