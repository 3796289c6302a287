#include "assistant/EmbeddingCache.h"

#include "assistant/CosineKernel.h"
#include "assistant/EmbeddingFile.h"
#include "assistant/EntryDigest.h"
#include "assistant/FileStamp.h"
#include "assistant/VectorIndex.h"
#include "assistant/WorkplaceMemory.h"
#include "foundation/ParallelFor.h"
#include "tagging/WorkspaceStoreFile.h"


#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr qsizetype kBlockFloats = qsizetype(1) << 20;  // 4 MiB of components
constexpr qsizetype kPositionsPerTask = 2048;

// Vectors live in large blocks that are never resized. A row is replaced in place only while no
// pending write shares its block; otherwise the new vector goes after the others.
struct Block {
    std::unique_ptr<float[]> data;
    qsizetype capacity = 0;
};

struct Row {
    QString key;
    QString hash;                    // as stored
    quint64 hashValue = 0;           // the hash read as a fingerprint, when it is one
    bool hashIsFingerprint = false;  // 16 lower-case hexadecimal digits
    qint64 dim = 0;                  // the stored "dim", which need not be the length
    qint32 length = 0;
    qint32 block = -1;
    qsizetype offset = 0;
    bool finite = true;
    double norm = 0;

    // A record that counts as an embedding.
    bool usable() const { return length > 0 && finite; }
};

std::atomic<quint32> generations{0};

bool readFingerprint(const QString& hash, quint64& value)
{
    if (hash.size() != 16) return false;
    value = 0;
    for (QChar c : hash) {
        const char16_t u = c.unicode();
        value <<= 4;
        if (u >= '0' && u <= '9') {
            value |= quint64(u - '0');
        } else if (u >= 'a' && u <= 'f') {
            value |= quint64(u - 'a' + 10);
        } else {
            return false;
        }
    }
    return true;
}

double normOf(const float* v, qsizetype n) { return std::sqrt(CosineKernel::dot()(v, v, size_t(n))); }

quint64 fingerprintOf(const WorkplaceMemory::Entry& entry)
{
    if (entry.digest && entry.digest->describes(entry)) return entry.digest->fingerprint;
    return VectorIndex::fingerprintValue(VectorIndex::embeddingText(entry, 1600));
}

}  // namespace

struct EmbeddingCache::State {
    // What one position's cosine needs: no member, 0 (another length) or a vector and its norm.
    struct Target {
        const float* vector = nullptr;
        double norm = 0;
        qint8 kind = -1;  // -1 no member, 0 zero, 1 cosine
    };
    // Where each entry of a list stands in the cache. The walk of a list found all fresh is kept
    // and used again while the list (held here, so its data cannot change), the cache and the
    // question's length stay the same: a warm question then only computes cosines.
    struct Walk {
        QList<WorkplaceMemory::Entry> entries;
        quint64 version = 0;
        qsizetype dim = -1;
        SimilarityScores::Rows rowOfPosition;
        SimilarityScores::Rows lastPositionOfRow;
        std::vector<Target> targets;
        qsizetype members = 0;

        bool holds(const QList<WorkplaceMemory::Entry>& list, quint64 v, qsizetype d) const
        {
            return list.constData() == entries.constData() && list.size() == entries.size() && v == version && d == dim;
        }
    };

    std::mutex lock;
    QString root;
    std::vector<Row> rows;
    QHash<QString, qint32> rowOfKey;
    std::vector<std::shared_ptr<Block>> blocks;
    qsizetype lastUsed = 0;     // components used in the last block
    qsizetype garbage = 0;      // components of replaced vectors
    quint32 generation = 0;     // changes whenever row numbers change
    quint64 version = 0;        // changes with every change of a row or a vector
    std::optional<Walk> lastWalk;
    bool loaded = false;
    std::optional<FileStamp> stamp;        // the file as last read or written; none: absent
    std::optional<FileStamp> undecodable;  // a file that did not decode
    bool writing = false;
    bool pending = false;
    QSet<QString> liveKeys;

    QString path() const { return VectorIndex::filePath(root); }
    const float* data(const Row& r) const { return blocks[size_t(r.block)]->data.get() + r.offset; }

    void reset()
    {
        rows.clear();
        rowOfKey.clear();
        blocks.clear();
        lastUsed = 0;
        garbage = 0;
        generation = ++generations;
        ++version;
        lastWalk.reset();
    }

    void place(Row& r, const float* v, qsizetype n)
    {
        if (n == 0) {
            garbage += r.length;
            r.block = -1;
            r.offset = 0;
            r.length = 0;
            return;
        }
        if (r.block >= 0 && r.length == n && blocks[size_t(r.block)].use_count() == 1) {
            std::memcpy(blocks[size_t(r.block)]->data.get() + r.offset, v, size_t(n) * sizeof(float));
            return;
        }
        garbage += r.block >= 0 ? r.length : 0;
        if (blocks.empty() || lastUsed + n > blocks.back()->capacity) {
            auto b = std::make_shared<Block>();
            b->capacity = std::max(kBlockFloats, n);
            b->data.reset(new float[size_t(b->capacity)]);
            blocks.push_back(std::move(b));
            lastUsed = 0;
        }
        r.block = qint32(blocks.size() - 1);
        r.offset = lastUsed;
        r.length = qint32(n);
        if (n > 0) std::memcpy(blocks.back()->data.get() + lastUsed, v, size_t(n) * sizeof(float));
        lastUsed += n;
    }

    void upsert(const QString& key, const QString& hash, qint64 dim, const float* v, qsizetype n)
    {
        qint32 index = rowOfKey.value(key, -1);
        if (index < 0) {
            index = qint32(rows.size());
            rows.push_back(Row{});
            rows.back().key = key;
            rowOfKey.insert(key, index);
        }
        ++version;
        Row& r = rows[size_t(index)];
        r.hash = hash;
        r.hashIsFingerprint = readFingerprint(hash, r.hashValue);
        r.dim = dim;
        r.finite = EmbeddingFile::isFinite(v, n);
        place(r, v, n);
        r.norm = r.finite && n > 0 ? normOf(v, n) : 0;
    }

    // After many replaced vectors, the live ones copied together; row numbers stay.
    void compactIfWasteful()
    {
        qsizetype live = 0;
        for (const Row& r : rows) live += r.length;
        if (garbage <= live || garbage < kBlockFloats) return;
        ++version;
        std::vector<std::shared_ptr<Block>> old;
        old.swap(blocks);
        lastUsed = 0;
        garbage = 0;
        for (Row& r : rows) {
            if (r.block < 0) continue;
            const float* v = old[size_t(r.block)]->data.get() + r.offset;
            r.block = -1;
            place(r, v, r.length);
        }
    }

    void reload(const std::optional<FileStamp>& current)
    {
        reset();
        loaded = true;
        stamp = current;
        undecodable.reset();
        if (!current || !current->regular || current->link || !WorkspaceStoreFile::hiddenFolderInsideRoot(root)) return;
        const auto status = EmbeddingFile::read(path(), [&](const EmbeddingFile::RecordView& r) {
            upsert(r.key, r.hash, r.dim, r.vector.data(), qsizetype(r.vector.size()));
        });
        if (status != EmbeddingFile::Status::decoded) {
            reset();
            if (status == EmbeddingFile::Status::undecodable) undecodable = current;
        }
    }

    // The file is read again when it is not the one this process last read or wrote. While a
    // write is under way the memory is newer than any file.
    void refresh()
    {
        if (loaded && (writing || pending)) return;
        const auto current = FileStamp::of(path(), false);
        if (!loaded || current != stamp) reload(current);
    }

    qint32 rowFor(const WorkplaceMemory::Entry& entry) const
    {
        const EntryDigest* d = entry.digest.get();
        if (d) {
            const quint64 hint = d->rowHint.load(std::memory_order_relaxed);
            const quint32 row = quint32(hint);
            if (quint32(hint >> 32) == generation && row < rows.size() && rows[row].key == entry.relativePath)
                return qint32(row);
        }
        const qint32 row = rowOfKey.value(entry.relativePath, -1);
        if (d && row >= 0) d->rowHint.store((quint64(generation) << 32) | quint32(row), std::memory_order_relaxed);
        return row;
    }

    std::vector<qint32> rowsOf(const QList<WorkplaceMemory::Entry>& entries) const
    {
        std::vector<qint32> out(size_t(entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i) out[size_t(i)] = rowFor(entries[i]);
        return out;
    }

    Walk walk(const QList<WorkplaceMemory::Entry>& entries, std::vector<qint32> rowOfPosition, qsizetype dim) const
    {
        Walk w;
        w.entries = entries;
        w.version = version;
        w.dim = dim;
        auto last = std::make_shared<std::vector<qint32>>(rows.size(), -1);
        w.targets.resize(rowOfPosition.size());
        for (size_t i = 0; i < rowOfPosition.size(); ++i) {
            const qint32 index = rowOfPosition[i];
            if (index < 0) continue;
            (*last)[size_t(index)] = qint32(i);
            const Row& r = rows[size_t(index)];
            if (!r.usable()) continue;
            w.targets[i] = r.length == dim ? Target{data(r), r.norm, 1} : Target{nullptr, 0, 0};
        }
        for (size_t i = 0; i < rowOfPosition.size(); ++i) {
            const qint32 index = rowOfPosition[i];
            if (index >= 0 && (*last)[size_t(index)] == qint32(i) && w.targets[i].kind >= 0) ++w.members;
        }
        w.rowOfPosition = std::make_shared<const std::vector<qint32>>(std::move(rowOfPosition));
        w.lastPositionOfRow = std::move(last);
        return w;
    }

    SimilarityScores scoresOf(const Walk& w, const QVector<float>& question, QThreadPool& pool) const
    {
        SimilarityScores out;
        const qsizetype count = qsizetype(w.targets.size());
        out.m_similarity.assign(size_t(count), std::numeric_limits<double>::quiet_NaN());
        out.m_rowOfPosition = w.rowOfPosition;
        out.m_lastPositionOfRow = w.lastPositionOfRow;
        out.m_rowOfKey = rowOfKey;
        out.m_members = w.members;

        const qsizetype n = question.size();
        const CosineKernel::Dot dot = CosineKernel::dot();
        const double questionNorm = normOf(question.constData(), n);
        parallelFor(pool, (count + kPositionsPerTask - 1) / kPositionsPerTask, [&](qsizetype task) {
            const qsizetype end = std::min(count, (task + 1) * kPositionsPerTask);
            for (qsizetype i = task * kPositionsPerTask; i < end; ++i) {
                const Target& t = w.targets[size_t(i)];
                if (t.kind < 0) continue;
                double s = 0;
                if (t.kind > 0) {
                    const double denominator = questionNorm * t.norm;
                    if (denominator != 0) s = dot(question.constData(), t.vector, size_t(n)) / denominator;
                }
                out.m_similarity[size_t(i)] = s;
            }
        });
        return out;
    }
};

EmbeddingCache::EmbeddingCache() { m_writer.setMaxThreadCount(1); }

EmbeddingCache& EmbeddingCache::shared()
{
    static EmbeddingCache* cache = new EmbeddingCache;  // its writer may outlive other statics
    return *cache;
}

std::shared_ptr<EmbeddingCache::State> EmbeddingCache::stateOf(const QString& root)
{
    std::lock_guard guard(m_lock);
    auto& state = m_states[root];
    if (!state) {
        state = std::make_shared<State>();
        state->root = root;
    }
    return state;
}

EmbeddingCache::Prepared EmbeddingCache::prepare(const QString& root, const QList<WorkplaceMemory::Entry>& entries,
                                                 const QVector<float>& question, qsizetype limit)
{
    const auto s = stateOf(root);
    std::lock_guard guard(s->lock);
    s->refresh();
    Prepared prepared;
    if (s->lastWalk && s->lastWalk->holds(entries, s->version, question.size())) {
        prepared.scores = s->scoresOf(*s->lastWalk, question, m_scoringPool);
        return prepared;
    }
    std::vector<qint32> rows = s->rowsOf(entries);
    const qint64 n = question.size();
    for (qsizetype i = 0; i < entries.size() && prepared.missing.size() < limit; ++i) {
        const WorkplaceMemory::Entry& entry = entries[i];
        const quint64 fingerprint = fingerprintOf(entry);
        const qint32 index = rows[size_t(i)];
        if (index >= 0) {
            const Row& r = s->rows[size_t(index)];
            if (r.hashIsFingerprint && r.hashValue == fingerprint && r.usable() && r.dim == n) continue;
        }
        prepared.missing.append({entry.relativePath, VectorIndex::embeddingText(entry, 1600), fingerprint});
    }
    if (prepared.missing.isEmpty()) {
        s->lastWalk = s->walk(entries, std::move(rows), question.size());
        prepared.scores = s->scoresOf(*s->lastWalk, question, m_scoringPool);
    }
    return prepared;
}

SimilarityScores EmbeddingCache::complete(const QString& root, const QList<WorkplaceMemory::Entry>& entries,
                                          const QVector<float>& question, const QList<Embedded>& embedded)
{
    const auto s = stateOf(root);
    std::lock_guard guard(s->lock);
    for (const Embedded& e : embedded) {
        if (e.vector.isEmpty() || !EmbeddingFile::isFinite(e.vector.constData(), e.vector.size())) continue;
        s->upsert(e.key, VectorIndex::fingerprintText(e.fingerprint), e.vector.size(), e.vector.constData(),
                  e.vector.size());
    }
    s->compactIfWasteful();
    return s->scoresOf(s->walk(entries, s->rowsOf(entries), question.size()), question, m_scoringPool);
}

void EmbeddingCache::scheduleSave(const QString& root, const QSet<QString>& liveKeys)
{
    const auto s = stateOf(root);
    std::lock_guard guard(s->lock);
    if (s->rows.empty()) return;  // an empty cache is not written
    s->pending = true;
    s->liveKeys = liveKeys;
    if (s->writing) return;
    s->writing = true;
    m_writer.start([this, s] { writeLoop(s); });
}

void EmbeddingCache::writeLoop(std::shared_ptr<State> s)
{
    for (;;) {
        std::vector<Row> rows;
        std::vector<std::shared_ptr<Block>> blocks;
        QSet<QString> liveKeys;
        std::optional<FileStamp> known;
        std::optional<FileStamp> undecodable;
        {
            std::lock_guard guard(s->lock);
            if (!s->pending) {
                s->writing = false;
                return;
            }
            s->pending = false;
            rows = s->rows;
            blocks = s->blocks;  // shares the blocks: no vector in them changes while shared
            liveKeys = s->liveKeys;
            known = s->stamp;
            undecodable = s->undecodable;
        }
        std::vector<EmbeddingFile::Member> members;
        members.reserve(rows.size());
        for (const Row& r : rows) {
            if (!r.finite || !VectorIndex::keeps(s->root, r.key, liveKeys)) continue;
            const float* data = r.block >= 0 ? blocks[size_t(r.block)]->data.get() + r.offset : nullptr;
            members.push_back(EmbeddingFile::Member{r.key, r.hash, r.dim, data, r.length});
        }
        const bool wrote = EmbeddingFile::writeCache(s->root, members, known, undecodable);
        std::lock_guard guard(s->lock);
        if (wrote) {
            s->stamp = FileStamp::of(s->path(), false);
            s->undecodable.reset();
        }
    }
}

void EmbeddingCache::waitForWrites() { m_writer.waitForDone(); }

void EmbeddingCache::clear()
{
    waitForWrites();
    std::lock_guard guard(m_lock);
    m_states.clear();
}
