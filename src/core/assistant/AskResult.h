#pragma once

#include "assistant/AskCitation.h"
#include "assistant/AskNextStep.h"
#include "assistant/AskOption.h"
#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>
#include <QStringList>

// The outcome of one question. `mode` is "answer", "clarify", "insufficient", "knowledge" or
// "findFiles"; `unverified` and `corpusHasHoles` come from the grounding check.
struct AskResult {
    QString answer;
    QList<AskCitation> citations;
    QList<AskOption> options;
    QList<AskNextStep> nextSteps;
    AppLanguage language = AppLanguage::en;
    QString mode;
    QStringList unverified;
    bool corpusHasHoles = false;

    bool operator==(const AskResult&) const = default;
};
