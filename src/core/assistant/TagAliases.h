#pragma once

#include "assistant/FeatureInterner.h"

#include <QString>
#include <QStringList>

#include <vector>

class PlivetLexicon;

// What the lexicon answers for a tag, kept per lexicon revision: the entries of a workspace share
// few tags, and retrieval asks for each of them on every question.
namespace TagAliases {

// PlivetLexicon::aliases of the tag; the tag alone without a lexicon.
QStringList of(const QString& tag, const PlivetLexicon* lexicon);
// Those aliases lower-cased, as sorted ids.
std::vector<FeatureInterner::Id> loweredIds(const QString& tag, const PlivetLexicon* lexicon);
void clear();

}  // namespace TagAliases
