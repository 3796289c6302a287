#pragma once

#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>

#include <optional>

// What an agent action does. The stored and encoded form is the case name itself.
enum class AgentActionKind : int { createDocument, openFile, revealFile, runScript, notify };

namespace AgentActionKinds {

const QList<AgentActionKind>& allCases();
QString rawValue(AgentActionKind kind);
std::optional<AgentActionKind> fromRawValue(const QString& raw);

// The label of cards and summaries: "agent.act.<raw value>" in `lang`.
QString localizedLabel(AgentActionKind kind, AppLanguage lang);
// What the composer's action menu puts before the input; every one of them, without its trailing
// space, is a phrase the parser reads back as this kind.
QString commandPrefix(AgentActionKind kind, AppLanguage lang);

}  // namespace AgentActionKinds
