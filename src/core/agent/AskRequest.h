#pragma once

#include "assistant/AskResult.h"
#include "assistant/ChatTurn.h"
#include "engines/LLMSettings.h"
#include "foundation/CancelToken.h"
#include "l10n/AppLanguage.h"
#include "vault/VaultFile.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class PlivetLexicon;

// One question of the chat as the assistant receives it: what to answer from, in which language,
// with which settings, and where the streamed pieces go (each sink may be empty; every piece is
// applied before its task completes).
struct AskRequest {
    using TextSink = std::function<QCoro::Task<void>(QString)>;

    QString question;
    QList<VaultFile> files;
    QString workspaceRoot;
    AppLanguage language = AppLanguage::en;
    LLMSettings settings;
    std::shared_ptr<const PlivetLexicon> lexicon;
    QList<VaultFile> focusFiles;
    QList<ChatTurn> history;
    bool deep = false;
    TextSink onDelta;
    TextSink onThink;
};

// How the chat asks: never throws, and returns (with whatever it has) once the token is cancelled.
using AskFunction = std::function<QCoro::Task<AskResult>(AskRequest, CancelToken)>;

namespace AskRequests {
// The workspace assistant's question road.
QCoro::Task<AskResult> askVault(AskRequest request, CancelToken cancel);
}  // namespace AskRequests
