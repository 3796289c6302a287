#pragma once

#include "assistant/SimilarityScores.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QVector>

#include <memory>
#include <mutex>
#include <optional>

namespace WorkplaceMemory {
struct Entry;
}

// The embeddings caches of the workspaces in memory: per workspace one float32 matrix with the
// norms of its rows, read from ".plivet/embeddings.json" only when that file's stamp changed since
// this process last read or wrote it, and written back in the background (the newest state
// wins). All calls may come from any thread; one workspace's cache is used by one call at a time.
class EmbeddingCache {
public:
    static EmbeddingCache& shared();

    // An entry whose record is not fresh: its key, its embedding text and that text's fingerprint.
    struct Missing {
        QString key;
        QString text;
        quint64 fingerprint = 0;
    };
    // A vector the engine returned for a missing entry.
    struct Embedded {
        QString key;
        quint64 fingerprint = 0;
        QVector<float> vector;
    };
    struct Prepared {
        QList<Missing> missing;                 // at most `limit`, in entry order
        std::optional<SimilarityScores> scores; // when nothing is missing
    };

    // Brings the workspace's cache up to date with its file, then finds the entries whose record
    // is missing, of another fingerprint or dimension, empty or not finite, until `limit` are
    // found. With none, the similarities are computed at once.
    Prepared prepare(const QString& root, const QList<WorkplaceMemory::Entry>& entries, const QVector<float>& question,
                     qsizetype limit);
    // Stores the vectors (an empty or non-finite one is no embedding and is not stored), then
    // gives the similarities of every entry that has a record.
    SimilarityScores complete(const QString& root, const QList<WorkplaceMemory::Entry>& entries,
                              const QVector<float>& question, const QList<Embedded>& embedded);
    // Writes the cache in the background, keeping the live keys and every key whose note exists;
    // an empty cache is not written.
    void scheduleSave(const QString& root, const QSet<QString>& liveKeys);
    void waitForWrites();
    // Forgets every workspace's cache (after the pending writes).
    void clear();

    // The threads similarities are computed on.
    QThreadPool& scoringPool() { return m_scoringPool; }

    struct State;

private:
    EmbeddingCache();
    std::shared_ptr<State> stateOf(const QString& root);
    void writeLoop(std::shared_ptr<State> state);

    std::mutex m_lock;
    QHash<QString, std::shared_ptr<State>> m_states;
    QThreadPool m_scoringPool;
    QThreadPool m_writer;
};
