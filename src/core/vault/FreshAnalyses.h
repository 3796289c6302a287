#pragma once

#include "extract/AutoTaggerAnalysis.h"
#include "l10n/AppLanguage.h"
#include "tagging/TagWeightSnapshot.h"

#include <QString>

// Analyses an ingest made of files that came out without tags, for the rescan that follows it: the
// scan and the repairs analyse every untagged file, and for one stored a moment before that is the
// same work on the same bytes (a photograph's face and text search, a fifth of a second). A kept
// analysis stands in only for the file at the same path while it still holds the bytes it was made
// from (the file's digest is taken again, a small part of an analysis), in the same interface
// language and under the same tag weights; anything else analyses the file anew. Without the
// freshAnalyses shortcut nothing is kept. Any thread.
namespace FreshAnalyses {

// Keeps `analysis` of the file at `path` made from bytes of digest `contentHash` (taken again here,
// after the analysis, and kept only when it agrees), in `language` and under `weights`. Only an
// analysis without tags or label terms waiting for a translation is kept: the rescan asks for no
// other, and one such term could be translated meanwhile.
void keep(const QString& path, const QString& contentHash, AppLanguage language, const TagWeightSnapshot& weights,
          const AutoTagger::Analysis& analysis);

// The analysis of the file at `path` in the interface language: the kept one while it holds,
// else a new one (AutoTagger::analyze).
AutoTagger::Analysis of(const QString& path);

// A mark of what is kept so far; forget(mark) drops those analyses and keeps the ones kept later.
quint64 mark();
void forget(quint64 mark);

}  // namespace FreshAnalyses
