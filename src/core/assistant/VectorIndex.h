#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace WorkplaceMemory {
struct Entry;
}

// The text of an entry that is embedded, its fingerprint, and the workspace's embeddings cache
// ".plivet/embeddings.json": one compact JSON object from entry key (the entry's companion note,
// workspace-relative) to {"hash", "dim", "vector"}.
namespace VectorIndex {

// One cached embedding.
struct Record {
    QString hash;          // "hash": fingerprint of the embedded text
    qint64 dim = 0;        // "dim"
    QVector<float> vector; // "vector"

    bool operator==(const Record&) const = default;
};
using Cache = QMap<QString, Record>;

// The title and the tags joined by spaces, a line feed, then the first `limit` characters of the
// text.
QString embeddingText(const WorkplaceMemory::Entry& entry, int limit);
// The same with the body already cut.
QString embeddingText(const QString& title, const QStringList& tags, const QString& body);
// 64-bit FNV-1a over the UTF-8 bytes, as 16 lower-case hexadecimal digits.
QString fingerprint(const QString& text);
quint64 fingerprintValue(const QString& text);
QString fingerprintText(quint64 value);

// "<root>/.plivet/embeddings.json".
QString filePath(const QString& root);
// The cache file's records; none when it is missing, not a regular file inside the workspace, or
// does not decode (every record needs all three keys; a component beyond the float range reads
// as infinite, which makes the record no embedding).
std::optional<Cache> read(const QString& root);
// Writes the members whose key is live, and those whose note still exists under the root (a
// question over part of the workspace keeps the rest's embeddings); records with a non-finite
// component are left out. Compact, atomically, in the hidden folder when it lies inside the root.
// A file there that does not decode is moved aside first. Failures are not reported.
void save(const Cache& cache, const QString& root, const QSet<QString>& liveKeys);
// Whether saving keeps the record of `key`: it is live, or its note exists under the root.
bool keeps(const QString& root, const QString& key, const QSet<QString>& liveKeys);

// Blocks until the cache writes that scoring started in the background are on disk.
void waitForWrites();
// Forgets the caches held in memory (after the pending writes); the files stay.
void clearCaches();

}  // namespace VectorIndex
