#pragma once

#include "dreams/ChaosMatrix.h"
#include "dreams/DreamRecord.h"
#include "dreams/DreamSourceTag.h"
#include "dreams/DreamTrigger.h"
#include "l10n/AppLanguage.h"
#include "vault/TagStat.h"
#include "vault/VaultFile.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class DreamRandom;
struct DreamContext;

// The model-free half of dreaming: which tags may be ingredients, two ways of picking three of
// them, the template weaver whose every sentence comes from the string tables, and the archive
// file (DreamWeaverArchive.cpp). Stateless; main thread.
namespace DreamWeaver {

// Photo, file and screenshot words and image types; never ingredients (exact match).
const QSet<QString>& skip();

// A name that may be an ingredient: trimmed, at least two characters, not skipped (as is or
// lower-cased), and either 2 to 8 CJK ideographs or a capitalised Latin word of 3 to 21 letters,
// digits, "+" or "-" holding a vowel (y counts).
bool isDreamWorthy(const QString& name);

// Up to three ingredients drawn at random from the worthy tags (only from those with
// ideographs when there are at least three of them), no two equal ignoring case, filled up from
// the files' own tags in file order.
QList<DreamSourceTag> pickIngredients(const QList<TagStat>& tags, const QList<VaultFile>& files, DreamRandom& random);

// One triple of positions with the mean cosine distance of its three pairs.
struct ScoredTriple {
    int i = 0, j = 0, k = 0;
    double score = 0;
    bool operator==(const ScoredTriple&) const = default;
};
// Every triple i < j < k in lexicographic order, then sorted by score, largest first (stable).
QList<ScoredTriple> scoredTriples(const QList<QVector<float>>& vectors);

// Three ingredients far apart in meaning: among the 16 most frequent worthy tags (more than
// five needed), one of the five most distant triples by the local server's embeddings, in
// order of falling count. None on any failure; never throws. `files` is not consulted.
QCoro::Task<std::optional<QList<DreamSourceTag>>> pickIngredientsNarrow(QList<TagStat> tags, QList<VaultFile> files,
                                                                        std::shared_ptr<DreamRandom> random);

// Exactly three: the first three, or padded with the fallback names of `lang` (no check for
// duplicates).
QList<DreamSourceTag> padded(const QList<DreamSourceTag>& tags, AppLanguage lang);

struct Story {
    QString title;
    QString story;
    QString spark;
    bool operator==(const Story&) const = default;
};
// The title, the four sentences (opening, rule, tone, closing) and the spark of a style. The
// sentences run on with nothing between them, except in a script, one line each.
Story story(const ChaosMatrix& matrix, const QString& a, const QString& b, const QString& c, const QString& riddle,
            AppLanguage lang);

// The story with a mention sentence appended, directly, for every name it does not contain
// (case-sensitive; names appended earlier count as contained).
QString ensureMentions(QString story, const QStringList& names, AppLanguage lang);

// A new record of `matrix` woven now: id, time, trigger and the style ids filled in.
DreamRecord newRecord(const ChaosMatrix& matrix, DreamTrigger trigger, const DreamContext& context);

// A whole dream from the templates in `lang`: title cut to 42 characters, spark to 80, one
// riddle, source "local". Never fails.
DreamRecord weave(const QList<DreamSourceTag>& tags, DreamTrigger trigger, AppLanguage lang,
                  const DreamContext& context);

// The archive file's name: the title with / \ : * ? " < > | as spaces, runs of white space as
// one space, trimmed (the untitled text when nothing is left), in the pattern of `lang`.
QString filename(const QString& title, AppLanguage lang);
// The archive text: front matter, title, style line, story, spark line and hashtags joined by
// "\n" without a final line break. The four style labels follow the interface language `ui`;
// the source and trigger labels and the spark line follow `lang`.
QString markdown(const DreamRecord& dream, AppLanguage lang, AppLanguage ui);
// The same with the current interface language of the shared language store.
QString markdown(const DreamRecord& dream, AppLanguage lang);

}  // namespace DreamWeaver
