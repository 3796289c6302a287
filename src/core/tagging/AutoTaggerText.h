#pragma once

#include "platform/WordTagger.h"
#include "tagging/TagCandidate.h"
#include "tagging/TagCategory.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Tags from text: candidate terms (nouns and names from the word tagger, runs of one script as word
// fragments), merged, weighed by the current tag-weight snapshot and ranked. The snapshot is read
// from TagWeightBox::shared(), one locked copy per operation. Stateless; any thread.
namespace AutoTagger {

// The candidates of the first `scanCharacterLimit` characters of `text`, one per lower-cased term,
// in no particular order. Every recognised language of the text adds its own tagger pass.
QList<TagCandidate> candidates(const QString& text, const WordTagger& tagger = WordTagger::system());

// The accepted matches of the script patterns (Han, Hiragana, Katakana, Hangul, Cyrillic, Arabic,
// Thai, Latin), pattern by pattern, each in text order; at most 300 matches are looked at per pattern.
QStringList scriptTokens(const QString& text);

// True when the line reads as a noun phrase: nouns and names make at least 70 % of its words.
bool isNounishLine(const QString& line, const WordTagger& tagger = WordTagger::system());

// Merges (text, category) pairs by lower-cased text: the first spelling stays, each pair counts
// once, and a later category replaces the stored one only when it weighs strictly more.
QList<TagCandidate> aggregated(const QList<QPair<QString, TagCategory>>& pairs);

// The final tags, best first: candidates below the occurrence threshold (the override, else the
// snapshot's minimum; at least 1) are dropped, scores are word-rule factor × count × category
// weight, ties go to the higher count, then to the text in code-point order; the tag normaliser
// cleans the list and applies the snapshot's cap per file.
QStringList ranked(const QList<TagCandidate>& candidates, std::optional<int> minOccurrencesOverride = std::nullopt);

// A default worksheet name ("Sheet1", "Hoja 2", "工作表3" …) or an empty one.
bool isGenericSheetName(const QString& name);

// Spreadsheet and comma-separated files, by extension, else by content type.
bool isSpreadsheetFile(const QString& path);

// The file's name stem made readable: a leading "<8 hex digits>_" of stored originals is dropped,
// "_" and "-" become blanks.
QString fallbackNameStem(const QString& path);

}  // namespace AutoTagger
