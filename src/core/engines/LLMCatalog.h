#pragma once

#include "engines/LLMSettings.h"
#include "engines/Outcome.h"
#include "foundation/CancelToken.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

// Which models a cloud vendor offers this account, and the fallback choice among them.
namespace LLMCatalog {

// Tried in this order when the configured model is missing.
const QStringList& preferredIDs();
// False for ids that name speech, safety or embedding models.
bool isChatModel(const QString& id);

// GET <base>/models (20 s): the chat-model ids in the order received. A transport failure is
// the failure as it came; a status outside 2xx is LLMError::http with the start of the body.
QCoro::Task<Outcome<QStringList>> chatModels(LLMSettings settings, CancelToken cancel = CancelToken::none());

// `current` when available, else the first preferred id available, else the first available
// id; `current` when nothing is available. Pass an empty `current` for a fresh choice.
QString pick(const QString& current, const QStringList& available);

// The base URL of the model-list request: trimmed, without a trailing "/chat/completions".
QString modelsBase(const QString& baseURL);

}  // namespace LLMCatalog
