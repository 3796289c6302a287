#pragma once

#include "engines/ChatMessage.h"
#include "engines/LLMError.h"
#include "engines/LLMSettings.h"
#include "engines/LLMTestResult.h"
#include "engines/Outcome.h"
#include "foundation/CancelToken.h"
#include "l10n/AppLanguage.h"
#include "tagging/PlivetTerm.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// The assistant's model client, which the engines use too: the cloud chat call, the mapping of
// its errors, the connection test and the tag classification. The assistant itself
// (assistant/VaultAsker.h) stands above the engines. Stateless; every operation takes what it
// needs. Cloud calls run in the caller's coroutine and may be cancelled through `cancel`, which
// aborts the request and ends the call with CancelledError.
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
// A failure without a reply: on a loopback base, a refused connection becomes
// LLMError::localUnreachable (nothing listens on that port), a time-out localTimedOut, and a
// reply that is no readable HTTP (closed early, or not HTTP at all) localBadReply; everything
// else is given back unchanged.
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

// --- Model tag classification (VaultAskerClassify.cpp) -----------------------------------------

// The system prompt of every classification (and of the local engine's tagging of a file).
const QString& classifierPrompt();
// How prompts name an interface language: "en", "ja", "zh-Hans", "zh-Hant", "es", "pt", "fr",
// "de", "ko".
QString interfaceLanguageCode(AppLanguage lang);
// The request about one file: interface language, the file's language ("unknown" when none),
// name, local tags joined by ", ", and the first 4000 characters of the excerpt.
QString classifierUserMessage(const QString& filename, const QString& excerpt, const QStringList& localTags,
                              const std::optional<QString>& fileLanguage, AppLanguage uiLanguage);

// Asks the engine of the stored choice ("local": the local engine at temperature 0.2; anything
// else: the cloud client, at most 1200 tokens) for the terms of one file, in the interface
// language of this run. Neither engine's configuration is checked here; model-call failures are
// thrown unchanged. A reply that holds no terms gives an empty list.
QCoro::Task<QList<PlivetTerm>> classifyTags(QString filename, QString excerpt, QStringList localTags,
                                            std::optional<QString> fileLanguage, LLMSettings settings,
                                            CancelToken cancel = CancelToken::none());

}  // namespace VaultAsker
