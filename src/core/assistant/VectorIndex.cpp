/*
 * Builds the text that gets embedded for an entry, hashes it to a fixed-width fingerprint, and
 * moves a workspace's embeddings between disk and a Cache map. read yields a whole Cache or
 * nothing, while save passes on only finite records that keeps accepts. The file format is left to
 * EmbeddingFile and the copies in memory to EmbeddingCache.
 */
#include "assistant/VectorIndex.h"

#include "assistant/EmbeddingCache.h"
#include "assistant/EmbeddingFile.h"
#include "assistant/FileStamp.h"
#include "assistant/WorkplaceMemory.h"
#include "foundation/Text.h"
#include "tagging/WorkspaceStoreFile.h"
#include "vault/VaultPaths.h"

#include <QFileInfo>

#include <vector>

namespace VectorIndex {

QString embeddingText(const WorkplaceMemory::Entry& entry, int limit)
{
    return embeddingText(entry.title, entry.tags, Text::graphemePrefix(entry.text, limit));
}

QString embeddingText(const QString& title, const QStringList& tags, const QString& body)
{
    QStringList head{title};
    head += tags;
    return head.join(QLatin1Char(' ')) + QLatin1Char('\n') + body;
}

quint64 fingerprintValue(const QString& text)
{
    quint64 h = 0xcbf29ce484222325ull;
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        // Where char is signed, a byte such as 0xE3 would be sign-extended without the cast and
        // change the upper bits of h as well.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Padded with zeros, so 255 gives 00000000000000ff.
QString fingerprintText(quint64 value) { return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0')); }

QString fingerprint(const QString& text) { return fingerprintText(fingerprintValue(text)); }

QString filePath(const QString& root) { return WorkspaceStoreFile::hiddenPath(root, QStringLiteral("embeddings.json")); }

std::optional<Cache> read(const QString& root)
{
    const auto stamp = FileStamp::of(filePath(root), false);
    if (!stamp || !stamp->regular || !WorkspaceStoreFile::hiddenFolderInsideRoot(root)) return std::nullopt;
    Cache cache;
    const auto status = EmbeddingFile::read(filePath(root), [&](const EmbeddingFile::RecordView& r) {
        cache.insert(r.key, Record{r.hash, r.dim, QVector<float>(r.vector.cbegin(), r.vector.cend())});
    });
    // Records inserted before the decoding failed are dropped with the cache, so no caller sees
    // half a file.
    if (status != EmbeddingFile::Status::decoded) return std::nullopt;
    return cache;
}

bool keeps(const QString& root, const QString& key, const QSet<QString>& liveKeys)
{
    if (liveKeys.contains(key)) return true;
    const QFileInfo note(VaultPaths::join(root, key));
    // exists follows links and is false for a dangling one, hence the second test: such a note
    // still counts as present.
    return note.exists() || note.isSymLink();
}

void save(const Cache& cache, const QString& root, const QSet<QString>& liveKeys)
{
    std::vector<EmbeddingFile::Member> members;
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        const Record& r = it.value();
        if (!EmbeddingFile::isFinite(r.vector.constData(), r.vector.size()) || !keeps(root, it.key(), liveKeys)) continue;
        members.push_back(EmbeddingFile::Member{it.key(), r.hash, r.dim, r.vector.constData(), r.vector.size()});
    }
    EmbeddingFile::writeCache(root, members, std::nullopt, std::nullopt);
}

void waitForWrites() { EmbeddingCache::shared().waitForWrites(); }

void clearCaches() { EmbeddingCache::shared().clear(); }

}  // namespace VectorIndex
