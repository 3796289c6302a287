#pragma once

#include "assistant/QueryIntent.h"

#include <QString>
#include <QStringList>

// Tells questions about the application and small talk from questions about the workspace, by
// plain keyword tests on the lower-cased question; no model is involved. Pure; any thread.
namespace IntentRouter {

// Matched anywhere, before the casual tables, whatever the question's length.
const QStringList& systemKeywords();
// Matched anywhere in a short text.
const QStringList& casualKeywords();
// English words and phrases matched as whole words in a short text.
const QStringList& casualWordKeywords();

// The question is lower-cased, its white-space runs made single spaces, and trimmed; an empty
// result is a workspace question.
QueryIntent routeQuery(const QString& question);
// Whether a normalised text of at most 16 characters is small talk.
bool isCasual(const QString& normalized);

}  // namespace IntentRouter
