#pragma once

#include "agent/AgentActionKind.h"
#include "l10n/AppLanguage.h"

#include <QString>
#include <QUuid>

// One action the assistant proposes or the user types; it runs only after the user allows its
// card. `title` is a document title, a reminder text or (typed form) a copy of the script; `body`
// a document's content or the script; `target` a path, absolute, led by "~" or relative.
struct AgentAction {
    QUuid id = QUuid::createUuid();
    AgentActionKind kind = AgentActionKind::createDocument;
    QString title;
    QString body;
    QString target;

    bool operator==(const AgentAction&) const = default;

    // "<label><separator><detail>": the target for open and reveal, the title for scripts and
    // reminders, 《title》 for documents.
    QString summary(AppLanguage lang) const;
    // The summary that names the action once it has run: a script by the script itself (what its
    // card showed to be run), which its title need not describe.
    QString executedSummary(AppLanguage lang) const;
    // The script: the body, else the title.
    const QString& scriptText() const { return body.isEmpty() ? title : body; }
    // The script cut to 500 characters and "…".
    QString scriptPreview() const;
    // True when scriptPreview() leaves part of the script out.
    bool scriptPreviewIsCut() const;
    // Line-feed separated pieces of the script, empty ones included.
    int scriptLines() const;
};
