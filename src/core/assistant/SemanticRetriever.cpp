/*
 * Scores workspace entries by their similarity to a question and merges those scores with lexical
 * hits. The first scores overload embeds the question and passes the vector to the second, which
 * prepares the cache on a pool thread, embeds missing entries batch by batch, completes the scores
 * on the pool and schedules a save. blend is a separate, synchronous step over the result. The
 * embedding cache is shared by all calls, and disabledForSession is set here on failure but read
 * by neither overload.
 */
#include "assistant/SemanticRetriever.h"

#include "assistant/EmbeddingCache.h"
#include "assistant/EmbeddingFile.h"
#include "assistant/WorkplaceMemory.h"
#include "engines/AIServiceManager.h"

#include <QCoro/QCoroFuture>

#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace SemanticRetriever {

namespace {

// With batches of 32, 240 entries take at most 8 engine calls, the last one for 16.
constexpr qsizetype kMissingPerQuestion = 240;
constexpr qsizetype kBatch = 32;

// One call for up to 32 missing entries: their vectors, or none when the call failed or gave
// another number of vectors than texts.
struct Batch {
    QList<EmbeddingCache::Missing> items;
    std::optional<QList<QVector<float>>> vectors;
};

// Takes the items by value because a coroutine outlives the caller's expression. An exception ends
// here and shows only as absent vectors.
QCoro::Task<Batch> embedBatch(QList<EmbeddingCache::Missing> items)
{
    QStringList texts;
    for (const EmbeddingCache::Missing& m : items) texts.append(m.text);
    Batch batch;
    batch.items = std::move(items);
    try {
        QList<QVector<float>> vectors = co_await AIServiceManager::shared().generateEmbeddings(texts);
        // Vectors are matched to items by position, so a reply of another length cannot be
        // assigned: 31 vectors for 32 texts count as a failed call.
        if (vectors.size() == texts.size()) batch.vectors = std::move(vectors);
    } catch (...) {
    }
    co_return batch;
}

QSet<QString> keysOf(const QList<WorkplaceMemory::Entry>& entries)
{
    QSet<QString> keys;
    keys.reserve(entries.size());
    for (const WorkplaceMemory::Entry& e : entries) keys.insert(e.relativePath);
    return keys;
}

}  // namespace

QThreadPool& scoringPool() { return EmbeddingCache::shared().scoringPool(); }

QCoro::Task<std::optional<Scores>> scores(QString question, QList<WorkplaceMemory::Entry> entries, QString root,
                                          CancelToken cancel)
{
    if (cancel.isCancelled()) co_return std::nullopt;
    QVector<float> vector;
    bool failed = false;
    try {
        vector = co_await AIServiceManager::shared().generateEmbedding(question);
    } catch (...) {
        failed = true;
    }
    // Tested before the failure check, so a call that broke off because of a stop does not switch
    // embeddings off.
    if (cancel.isCancelled()) co_return std::nullopt;
    if (failed || vector.isEmpty() || !EmbeddingFile::isFinite(vector.constData(), vector.size())) {
        disabledForSession = true;
        co_return std::nullopt;
    }
    co_return co_await scores(std::move(vector), std::move(entries), std::move(root), std::move(cancel));
}

QCoro::Task<std::optional<Scores>> scores(QVector<float> q, QList<WorkplaceMemory::Entry> entries, QString root,
                                          CancelToken cancel)
{
    // An unusable vector passed in directly gives nothing but leaves the session's embeddings
    // switched on.
    if (q.isEmpty() || !EmbeddingFile::isFinite(q.constData(), q.size())) co_return std::nullopt;
    // Futures and arguments are named locals: GCC 12 destroys a temporary inside a co_await
    // expression twice.
    EmbeddingCache& cache = EmbeddingCache::shared();
    // The lambda owns copies of root, entries and q because it runs on another thread and all
    // three are needed again below.
    QFuture<EmbeddingCache::Prepared> preparing = QtConcurrent::run(&cache.scoringPool(), [&cache, root, entries, q] {
        return cache.prepare(root, entries, q, kMissingPerQuestion);
    });
    const EmbeddingCache::Prepared prepared = co_await preparing;
    // Scores that are already complete end the work here, with no engine call and no save.
    if (prepared.scores) co_return prepared.scores;

    QList<EmbeddingCache::Embedded> embedded;
    QList<EmbeddingCache::Missing> items;
    Batch batch;
    bool stopped = false;
    bool failed = false;
    // Setting either flag ends the loop at the next test; batches embedded before that stay in the
    // list.
    for (qsizetype first = 0; first < prepared.missing.size() && !stopped && !failed; first += kBatch) {
        if (cancel.isCancelled()) {
            stopped = true;
            continue;
        }
        items = prepared.missing.mid(first, kBatch);
        batch = co_await embedBatch(items);
        if (!batch.vectors) {
            // A call that fails after a stop is the stop's doing.
            stopped = cancel.isCancelled();
            failed = !stopped;
            continue;
        }
        // embedBatch has checked that there are as many vectors as items, so the index is valid in
        // both.
        for (qsizetype i = 0; i < batch.items.size(); ++i)
            embedded.append({batch.items[i].key, batch.items[i].fingerprint, batch.vectors->at(i)});
        // The vectors of a call that ended after a stop are kept: they were paid for.
        stopped = cancel.isCancelled();
    }
    if (failed) disabledForSession = true;

    // The new vectors reach the cache through this call alone, so it runs even after a stop or a
    // failure, and before the save is scheduled.
    QFuture<Scores> completing = QtConcurrent::run(&cache.scoringPool(), [&cache, root, entries, q, embedded] {
        return cache.complete(root, entries, q, embedded);
    });
    const Scores result = co_await completing;
    // A failed call writes too: the records of notes that are gone leave the file then as well.
    if (!embedded.isEmpty() || failed) cache.scheduleSave(root, keysOf(entries));
    // Only a stop withholds the result; after a failed batch the question is still scored with
    // what was embedded.
    if (stopped) co_return std::nullopt;
    co_return result;
}

// Lexical scores 10 and 5 become 1 and 0.5. If the first entry also has similarity 0.5 it reaches
// 1.45, and an entry found only by meaning at 0.6 enters with 0.54, ahead of the second.
QList<PlivetSkills::RankedHit> blend(const QList<PlivetSkills::RankedHit>& lexical,
                                     const QList<WorkplaceMemory::Entry>& entries, const Scores& semantic)
{
    // Lexical keys in hit order, each with its best score.
    QStringList keys;
    QHash<QString, double> lexicalScore;
    for (const PlivetSkills::RankedHit& h : lexical) {
        // A hit without a positive score leaves its key unrecorded, so the entry can still be
        // rescued by meaning below.
        if (h.score <= 0) continue;
        const QString& key = h.entry.relativePath;
        const auto it = lexicalScore.find(key);
        if (it == lexicalScore.end()) {
            keys.append(key);
            lexicalScore.insert(key, h.score);
        } else {
            it.value() = std::max(it.value(), h.score);
        }
    }
    // Starting at 1 keeps weak scores from being scaled up: a best score of 0.5 stays 0.5.
    double normaliser = 1;
    for (const QString& key : std::as_const(keys)) normaliser = std::max(normaliser, lexicalScore.value(key));
    if (keys.isEmpty()) normaliser = 1;

    // The entry of a key is the last one with that key.
    auto positionOf = [&](const QString& key) -> qsizetype {
        const qsizetype known = semantic.lastPosition(key);
        if (known >= 0) return known;
        // Reached for keys without an embedding, which the scores cannot locate.
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            if (entries[i].relativePath == key) return i;
        }
        return -1;
    };

    struct Item {
        qsizetype position;  // -1: no entry has the key
        double score;
    };
    QList<Item> combined;
    for (const QString& key : std::as_const(keys)) {
        double s = lexicalScore.value(key);
        if (normaliser > 1) s /= normaliser;
        // A negative similarity adds nothing, so it never pulls a lexical hit down.
        if (const auto sim = semantic.of(key); sim && *sim >= 0) s += 0.9 * *sim;
        combined.append({positionOf(key), s});
    }

    QList<std::pair<qsizetype, double>> rescued;
    for (qsizetype i = 0; i < semantic.size(); ++i) {
        const auto sim = semantic.at(i);
        // Walks positions of the list the scores were computed for, which is why entries must be
        // that same list. Taking only the last position of a key rescues a repeated key once.
        if (!sim || *sim < 0.42 || !semantic.isLastOfKey(i) || lexicalScore.contains(entries[i].relativePath)) continue;
        rescued.append({i, *sim});
    }
    std::stable_sort(rescued.begin(), rescued.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // The lowest rescued score is 0.9 × 0.42 = 0.378, so the 0.12 cut below never removes one.
    for (qsizetype k = 0; k < std::min<qsizetype>(5, rescued.size()); ++k)
        combined.append({rescued[k].first, 0.9 * rescued[k].second});

    // On equal scores lexical hits stay ahead of rescued ones, since they were appended first.
    std::stable_sort(combined.begin(), combined.end(), [](const Item& a, const Item& b) { return a.score > b.score; });
    QList<PlivetSkills::RankedHit> out;
    for (const Item& item : std::as_const(combined)) {
        if (item.score < 0.12 || item.position < 0) continue;
        out.append({entries[item.position], item.score});
    }
    // This fallback keeps the raw scores and is not cut to 8.
    if (out.isEmpty()) return lexical;
    return out.mid(0, 8);
}

}  // namespace SemanticRetriever
