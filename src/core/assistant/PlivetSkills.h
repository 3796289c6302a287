#pragma once

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "l10n/AppLanguage.h"
#include "vault/TagStat.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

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
// nothing when ".plivet" is a link out of the workspace. Failures are not reported; the previous
// file then stays.
void persist(const Tree& tree, const QString& root);

// --- Synthesis kinds (PlivetSkillsSynthesis.cpp) ----------------------------------------------

// The shape of answer a workspace question asks for.
enum class SynthesizeKind { summary, timeline, compare, contradictions, extract, draft };

// The kind whose keywords the lower-cased question contains, lists tested in the order draft,
// summary, timeline, compare, contradictions, extract; none for a plain question.
std::optional<SynthesizeKind> synthesizerKind(const QString& question);
// How the model should shape an answer of the question's kind; none without a kind. An
// extraction hint is followed by the question's domain glossary, when it has one.
std::optional<QString> synthesizerHint(const QString& question);

}  // namespace PlivetSkills
