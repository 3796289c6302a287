#pragma once

#include "assistant/AskCitation.h"
#include "assistant/AskNextStep.h"
#include "assistant/AskOption.h"
#include "assistant/AskResult.h"
#include "assistant/RankedHit.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "l10n/AppLanguage.h"
#include "vault/TagStat.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class PlivetLexicon;

// What the assistant knows how to do with the workspace beyond answering from documents.
namespace PlivetSkills {

// One branch of the tag tree: a category ("tag." + category) with its tags as children, or one
// tag with its file count.
struct Branch {
    QString canonicalId;              // "canonical_id"
    QString displayTag;               // "display_tag"
    QMap<QString, QString> aliases;   // "multilingual_aliases": language code -> alias
    qint64 fileCount = 0;             // "file_count"; a category's is the sum over its tags
    QList<Branch> children;           // "children"; empty for a tag

    Json::Object toJson() const;
    // Every member is required.
    static std::optional<Branch> fromJson(const QJsonValue& value);
    // Written out: a defaulted comparison cannot see through the recursive list.
    bool operator==(const Branch& other) const;
};

// The two-level summary of the workspace's tags written to ".plivet/plivet.json".
struct Tree {
    qint64 version = 1;       // "version"
    QString generatedAt;      // "generatedAt": ISO 8601 in UTC, "2026-03-01T09:30:00Z"
    QList<Branch> branches;   // "branches", one per category in category order

    Json::Object toJson() const;
    static std::optional<Tree> fromJson(const QByteArray& bytes);
    bool operator==(const Tree&) const = default;
};

// One branch per category (the middle piece of a tag's canonical id, "topic" when it has none),
// categories in ascending order, tags by count (ties in input order). The language does not
// change the result.
Tree extractTree(const QList<TagStat>& stats, const PlivetLexicon& lexicon, AppLanguage locale,
                 const Clock& clock = Clock::system());
// Writes "<root>/.plivet/plivet.json" (pretty, keys sorted, atomically, creating the folder);
// nothing when ".plivet" is a link out of the workspace or the workspace gate keeps the root
// closed. Failures are not reported; the previous
// file then stays.
void persist(const Tree& tree, const QString& root);
// The tree as prompt text: "plivet_tree:", then the first 12 categories with their first 6 tags,
// one per line, cut to `limit` lines in all.
QString packTree(const Tree& tree, int limit);

// --- Synthesis kinds (PlivetSkillsSynthesis.cpp) ----------------------------------------------

// The shape of answer a workspace question asks for.
enum class SynthesizeKind { summary, timeline, compare, contradictions, extract, draft };

// The kind whose keywords the lower-cased question contains, lists tested in the order draft,
// summary, timeline, compare, contradictions, extract; none for a plain question.
std::optional<SynthesizeKind> synthesizerKind(const QString& question);
// How the model should shape an answer of the question's kind; none without a kind. An
// extraction hint is followed by the question's domain glossary, when it has one.
std::optional<QString> synthesizerHint(const QString& question);

// --- Lexical retrieval (PlivetSkillsRetrieval.cpp) ---------------------------------------------

// The entries that share most with the question, best first: at most 8 with a score above 0, or,
// when none scores, the first three entries at 0. Equal scores keep the entries' order.
QList<RankedHit> retrieve(const QString& question, const QList<WorkplaceMemory::Entry>& entries,
                          const PlivetLexicon* lexicon);
// The score of one entry for the trimmed question, its tokens and years.
double score(const QString& question, const QSet<QString>& tokens, const QStringList& years,
             const WorkplaceMemory::Entry& entry, const PlivetLexicon* lexicon);
// The years 1900-2099 standing alone in the text, in order, repeats kept.
QStringList years(const QString& text);
// No hits, or none above 0.
bool isWeak(const QList<RankedHit>& hits);
// Stand-ins for a question that found nothing: the newest pictures by capture time, then the
// newest files by id, each at score 1.
QList<RankedHit> recentSample(const QList<WorkplaceMemory::Entry>& entries, int limit);
// The question asks for a complete list of names, authors or references.
bool exhaustiveIntent(const QString& question);
// A short question of no synthesis kind that matched more than five entries.
bool shouldClarify(const QString& question, const QList<RankedHit>& hits);
// The first five hits as choices, label and query their titles.
QList<AskOption> clarifyOptions(const QList<RankedHit>& hits);
// One citation per hit with a file id, anchored at its capture date, camera or first tags.
QList<AskCitation> citations(const QList<RankedHit>& hits);
// Writing the hits' common tags (at most 8, none with ":") into their files: one step, or none
// when no hit has a file id.
QList<AskNextStep> defaultNextSteps(const QList<RankedHit>& hits, AppLanguage language);

// --- Finding files (PlivetSkillsFindFiles.cpp) ---------------------------------------------------

// The search terms of a request to find files; none when the question is no such request or
// names nothing to look for.
std::optional<QStringList> findFilesTerms(const QString& question);
// Every entry whose tags, title or stored path match a term, best first.
QList<RankedHit> findFileMatches(const QStringList& terms, const QList<WorkplaceMemory::Entry>& entries,
                                 const PlivetLexicon* lexicon);
// The text around the first term found in the entry's text.
std::optional<QString> findFileSnippet(const WorkplaceMemory::Entry& entry, const QStringList& terms);
// "- title · folder · tags: a, b · 「snippet」", the parts that apply.
QString findFileLine(const RankedHit& hit, const QStringList& terms, const QString& tagsLabel);

// --- Answers without a model (PlivetSkillsLocalSynthesis.cpp) -----------------------------------

// A Markdown table of the question's synthesis kind over the hits; none without a kind, without
// hits, or for a draft.
std::optional<QString> localSynthesize(const QList<RankedHit>& hits, const QString& question);

// --- The answer envelope (PlivetSkillsEnvelope.cpp; the records are in AnswerEnvelope.h) -------

// Trimmed; when that starts with a code fence, its first line goes and the text is cut before the
// last fence left; trimmed again. Model output is read through this wherever it may come fenced.
QString stripCodeFences(const QString& text);
// From the first "{" through the last "}" when both stand in that order, else the whole text;
// as UTF-8.
QByteArray extractJSON(const QString& text);
// The reply's envelope as a result, citations completed from the hits; none when the reply holds
// no readable envelope, or one of mode "answer" with neither answer nor options.
std::optional<AskResult> parseEnvelope(const QString& reply, const QList<RankedHit>& hits, AppLanguage language);
// One citation per "[source: path -> anchor]" marker (also 来源, 來源, 出典), in text order, the
// file id of the first hit stored at, ending with or titled by the path. A marker with an empty
// path cites nothing.
QList<AskCitation> citationsFromMarkdown(const QString& answer, const QList<RankedHit>& hits);
// The citations of an answer written without an envelope: those of its markers, else those of
// the hits whose stored path, note or name it mentions, in hit order; else none.
QList<AskCitation> citationsNamedIn(const QString& answer, const QList<RankedHit>& hits);

}  // namespace PlivetSkills
