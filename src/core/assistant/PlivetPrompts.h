#pragma once

#include "l10n/AppLanguage.h"
#include "platform/LanguageRecognizer.h"

#include <QString>
#include <QStringList>

#include <optional>

// The fixed texts the assistant sends to language models, and the small builders of the variable
// parts of a prompt. The texts are behaviour: models are taught the answer envelope and the agent
// action syntax by them, so they are sent exactly as they stand. Every text is built once on first
// use; all functions are pure and safe on any thread.
namespace PlivetPrompts {

// System prompts: the assistant's self-description, two line feeds, then the prompt's own part.
const QString& ragSystem();      // a workspace answer, asking for the JSON envelope
const QString& metaSystem();     // a question about the assistant itself
const QString& casualSystem();   // small talk
const QString& weakHitSystem();  // retrieval found nothing useful

// Shown when no model answer is available and nothing was found (not a prompt).
const QString& refusal();

// Added to the system message of a workspace answer when several focus files are selected.
const QString& crossDocumentBlock();
// The last part of a workspace answer's system message. The chat's agent parser reads exactly
// these phrases (local engine) and JSON lines (cloud provider) back out of answers.
const QString& localActionBlock();
const QString& cloudActionBlock();

// The synthesis hint of a question that asks for every occurrence in its focus files.
const QString& enumerateHint();

// The glossary blocks (currency, product names and HS codes, finance terms, contract elements)
// whose trigger words the lower-cased question contains, in that order, joined by line feeds;
// empty when none applies.
QString domainLexicon(const QString& question);

// Names the dominant language of a text, or nothing.
using Recognizer = std::optional<QString> (*)(const QString& text);

// The language to answer in: the recognizer's language when it is one of the nine, else zhHans
// when the text holds a CJK ideograph (U+4E00…U+9EFF), else `fallback`.
AppLanguage detectQueryLanguage(const QString& question, AppLanguage fallback,
                                Recognizer recognizer = &LanguageRecognizer::dominantLanguage);

// The synthesis hint when several files are read together: the names numbered from 1.
QString crossDocumentHint(const QStringList& fileNames);

// The user message of a workspace answer: "Context:" with the header, the tree, the packed
// notes, "Skill: " with a non-empty hint, and "Query: " with the query, empty parts left out,
// joined by blank lines.
QString ragUser(const QString& query, const QString& header, const QString& context, const QString& tree,
                const std::optional<QString>& synthesizer = std::nullopt);

}  // namespace PlivetPrompts
