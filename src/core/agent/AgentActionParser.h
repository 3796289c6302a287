#pragma once

#include "agent/AgentAction.h"

#include <QList>
#include <QString>

// The two written forms of agent actions, in answers and in typed chat lines: one JSON object per
// line with an "action" word, or a command phrase ("Open file: …", "提醒我：…") anywhere in a
// line. Every parsed action gets a fresh id.
namespace AgentActionParser {

// Lines holding "action" in quotes whose object (first "{" to last "}") parses.
QList<AgentAction> parseJSON(const QString& text);
// Lines holding a phrase; the lines after a document phrase become its body.
QList<AgentAction> parsePhrases(const QString& text);
// The JSON form when allowed and it found something, else the phrase form; never both.
QList<AgentAction> parse(const QString& text, bool allowJSON);
// The answer without its action lines (a document's body lines stay).
QString strip(const QString& answer);

}  // namespace AgentActionParser
