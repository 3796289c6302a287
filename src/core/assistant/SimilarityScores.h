#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace WorkplaceMemory {
struct Entry;
}

// The cosine similarity of the question to each entry that has an embedding: by the entry's
// position in the list it was computed for, or by entry key. Entries sharing a key share one
// record and one similarity.
class SimilarityScores {
public:
    SimilarityScores() = default;
    // Scores given by key, for the entries of `entries` (keys no entry has are left out).
    static SimilarityScores fromMap(const QList<WorkplaceMemory::Entry>& entries, const QHash<QString, double>& byKey);

    // Entries of the list it was computed for.
    qsizetype size() const { return qsizetype(m_similarity.size()); }
    // None for an entry without an embedding.
    std::optional<double> at(qsizetype position) const;
    std::optional<double> of(const QString& key) const;
    // The last position of an entry with this key that has a record, or -1.
    qsizetype lastPosition(const QString& key) const;
    // Whether the position is the last of its key among those with a record (so that walking
    // these positions meets every key once).
    bool isLastOfKey(qsizetype position) const;
    // No entry has an embedding.
    bool isEmpty() const { return m_members == 0; }
    // Keys with a similarity.
    qsizetype memberCount() const { return m_members; }
    // As a map from key to similarity, for the list the scores were computed for.
    QHash<QString, double> toMap(const QList<WorkplaceMemory::Entry>& entries) const;

private:
    friend class EmbeddingCache;

    using Rows = std::shared_ptr<const std::vector<qint32>>;

    std::vector<double> m_similarity;  // by position; NaN where there is none
    Rows m_rowOfPosition;              // -1 where the key has no record
    Rows m_lastPositionOfRow;
    QHash<QString, qint32> m_rowOfKey;  // shared with the cache it came from
    qsizetype m_members = 0;
};
