// Loading entries, and the memo that spares the question road from reading unchanged notes and
// picture metadata on every question.
#include "assistant/WorkplaceMemory.h"

#include "assistant/EntryDigest.h"
#include "assistant/FileStamp.h"
#include "assistant/TagAliases.h"
#include "foundation/AtomicFile.h"
#include "foundation/ParallelFor.h"
#include "foundation/Text.h"
#include "extract/DocumentExtractor.h"
#include "extract/EXIFManager.h"
#include "tagging/AutoTagger.h"
#include "tagging/PlivetLexicon.h"
#include "vault/VaultFile.h"
#include "vault/VaultPaths.h"
#include "vault/VaultWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <mutex>

namespace WorkplaceMemory {

namespace {

// Loads an unused item survives; a question over another scope comes back within a few.
constexpr quint64 kLoadsKept = 8;
constexpr qsizetype kFilesPerTask = 64;

// What one file's note and stored file gave, valid while both stamps stay the same.
struct Read {
    std::optional<FileStamp> note;    // none: missing, outside the workspace or not a regular file
    std::optional<FileStamp> stored;
    QString text;
    std::optional<QString> exifCaptured;
    std::optional<QString> exifCamera;
    bool isImage = false;
    QString embeddingBody;                       // the text's first 1600 characters
    std::vector<FeatureInterner::Id> untagged;   // features of all but the tags
};

// The entry as the lexicon of one revision widens its tags.
struct Tagged {
    quint64 revision = 0;
    std::shared_ptr<const Read> read;  // the reading it was made from
    Entry entry;
};

struct Item {
    std::shared_ptr<const Read> read;
    std::shared_ptr<const Tagged> tagged;
    quint64 lastLoad = 0;
};

struct Key {
    QString root;
    VaultFile file;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0)
{
    const VaultFile& f = key.file;
    return qHashMulti(seed, key.root, f.id, f.filename, f.filePath, f.markdownPath, f.physicalURL, f.tags);
}

// The list the last load of a workspace gave, handed out again while nothing changed: callers
// that keep derived data per list (the embeddings cache does) then find it still valid.
struct LastLoad {
    QList<VaultFile> files;
    quint64 revision = 0;
    std::vector<std::shared_ptr<const Tagged>> tagged;  // held, so that no other takes its address
    QList<Entry> entries;
};

struct Memo {
    std::mutex lock;
    QHash<Key, Item> items;
    QHash<QString, LastLoad> last;
    quint64 loads = 0;
};

Memo& memo()
{
    static Memo* m = new Memo;
    return *m;
}

// Where a file may resolve: inside the workspace, or inside one of its managed top-level folders
// wherever that folder lives (a vault kept on another disk).
class Boundaries {
public:
    explicit Boundaries(const QString& root)
    {
        const QString resolvedRoot = VaultWalk::resolved(root);
        if (!resolvedRoot.isEmpty()) m_folders.append(resolvedRoot);
        for (const QString& top : VaultPaths::reservedTopLevelFolders()) {
            const QString resolved = VaultWalk::resolved(QDir(root).filePath(top));
            if (!resolved.isEmpty() && !VaultWalk::isInside(resolved, resolvedRoot)) m_folders.append(resolved);
        }
    }
    bool contain(const QString& resolvedPath) const
    {
        return std::any_of(m_folders.cbegin(), m_folders.cend(),
                           [&](const QString& f) { return VaultWalk::isInside(resolvedPath, f); });
    }
    // Folders resolved once per load: a workspace has few.
    void admitFolder(const QString& folder)
    {
        if (!m_folderInside.contains(folder)) m_folderInside.insert(folder, contain(VaultWalk::resolved(folder)));
    }
    bool folderInside(const QString& folder) const { return m_folderInside.value(folder, false); }

private:
    QStringList m_folders;
    QHash<QString, bool> m_folderInside;
};

QString folderOf(const QString& path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/')))); }

QString notePath(const QString& root, const VaultFile& f) { return VaultPaths::join(root, f.markdownPath); }
QString storedPath(const VaultFile& f) { return QDir::cleanPath(f.physicalURL); }

// The stamp of a regular file that resolves inside the boundaries; none for anything else.
std::optional<FileStamp> stampInside(const QString& path, const Boundaries& bounds)
{
    const auto stamp = FileStamp::of(path, true);
    if (!stamp || !stamp->regular) return std::nullopt;
    const bool inside = stamp->link ? bounds.contain(VaultWalk::resolved(path)) : bounds.folderInside(folderOf(path));
    if (!inside) return std::nullopt;
    return stamp;
}

std::shared_ptr<const Read> readFile(const QString& root, const VaultFile& f, std::optional<FileStamp> note,
                                     std::optional<FileStamp> stored)
{
    auto r = std::make_shared<Read>();
    r->note = note;
    r->stored = stored;
    if (note) {
        // Stamped before reading: a change while reading shows as a new stamp next time.
        if (const auto bytes = AtomicFile::read(notePath(root, f))) {
            if (const auto text = DocumentExtractor::decodeUtf8(*bytes)) r->text = strippedNote(*text);
        }
    }
    const QString path = storedPath(f);
    // A stored file that reads as missing is judged by its name alone, as a missing file is.
    r->isImage = stored ? AutoTagger::isImage(path) : AutoTagger::imageExtensions().contains(AutoTagger::pathExtension(path));
    if (r->isImage && stored) {
        const EXIFInfo exif = EXIFManager::read(path);
        r->exifCaptured = exif.capturedAt;
        r->exifCamera = exif.camera;
    }
    r->embeddingBody = Text::graphemePrefix(r->text, 1600);

    Entry untaggedEntry;
    untaggedEntry.title = titleOf(f.filename);
    untaggedEntry.vaultPath = f.filePath;
    untaggedEntry.text = r->text;
    untaggedEntry.exifCaptured = r->exifCaptured;
    untaggedEntry.exifCamera = r->exifCamera;
    r->untagged = EntryDigest::untaggedFeatures(untaggedEntry);
    return r;
}

QStringList widenedTags(const QStringList& tags, const PlivetLexicon* lexicon)
{
    QStringList all = tags;
    if (lexicon) {
        for (const QString& tag : tags) all += TagAliases::of(tag, lexicon);
    }
    // First spelling first: the order is ours to choose, and this one is stable.
    QStringList out;
    QSet<QString> seen;
    for (const QString& tag : std::as_const(all)) {
        if (!seen.contains(tag)) {
            seen.insert(tag);
            out.append(tag);
        }
    }
    return out;
}

std::shared_ptr<const Tagged> tag(const VaultFile& f, const std::shared_ptr<const Read>& read, const PlivetLexicon* lexicon)
{
    auto t = std::make_shared<Tagged>();
    t->revision = lexicon ? lexicon->revision() : 0;
    t->read = read;
    Entry& e = t->entry;
    e.fileID = f.id;
    e.title = titleOf(f.filename);
    e.relativePath = f.markdownPath;
    e.vaultPath = f.filePath;
    e.tags = widenedTags(f.tags, lexicon);
    e.text = read->text;
    e.exifCaptured = read->exifCaptured;
    e.exifCamera = read->exifCamera;
    e.digest = EntryDigest::make(e, read->untagged, read->embeddingBody);
    return t;
}

}  // namespace

QList<Entry> load(const QString& root, const QList<VaultFile>& files, const PlivetLexicon* lexicon)
{
    if (files.isEmpty()) return {};
    Memo& m = memo();
    std::vector<Item> items(size_t(files.size()));
    {
        std::lock_guard guard(m.lock);
        for (qsizetype i = 0; i < files.size(); ++i) items[size_t(i)] = m.items.value(Key{root, files[i]});
    }

    Boundaries bounds(root);
    for (const VaultFile& f : files) {
        bounds.admitFolder(folderOf(notePath(root, f)));
        bounds.admitFolder(folderOf(storedPath(f)));
    }

    const quint64 revision = lexicon ? lexicon->revision() : 0;
    parallelFor(*QThreadPool::globalInstance(), (files.size() + kFilesPerTask - 1) / kFilesPerTask, [&](qsizetype task) {
        for (qsizetype i = task * kFilesPerTask; i < std::min(files.size(), (task + 1) * kFilesPerTask); ++i) {
            const VaultFile& f = files[i];
            Item& item = items[size_t(i)];
            const auto note = stampInside(notePath(root, f), bounds);
            const auto stored = stampInside(storedPath(f), bounds);
            if (!item.read || item.read->note != note || item.read->stored != stored) item.read = readFile(root, f, note, stored);
            if (!item.tagged || item.tagged->revision != revision || item.tagged->read != item.read)
                item.tagged = tag(f, item.read, lexicon);
        }
    });

    std::lock_guard guard(m.lock);
    const quint64 now = ++m.loads;
    for (qsizetype i = 0; i < files.size(); ++i) {
        Item& item = items[size_t(i)];
        item.lastLoad = now;
        m.items.insert(Key{root, files[i]}, item);
    }
    m.items.removeIf([now](const auto& it) { return it.value().lastLoad + kLoadsKept < now; });

    LastLoad& last = m.last[root];
    const bool same = last.revision == revision && last.tagged.size() == items.size() &&
                      std::equal(items.cbegin(), items.cend(), last.tagged.cbegin(),
                                 [](const Item& item, const auto& tagged) { return item.tagged == tagged; }) &&
                      ((files.constData() == last.files.constData() && files.size() == last.files.size()) || files == last.files);
    if (same) return last.entries;
    last.files = files;
    last.revision = revision;
    last.tagged.clear();
    last.entries.clear();
    last.entries.reserve(files.size());
    for (const Item& item : items) {
        last.tagged.push_back(item.tagged);
        last.entries.append(item.tagged->entry);
    }
    return last.entries;
}

std::optional<bool> knownImage(const QString& root, const VaultFile& file)
{
    Memo& m = memo();
    std::lock_guard guard(m.lock);
    const auto it = m.items.constFind(Key{root, file});
    if (it == m.items.cend() || !it->read) return std::nullopt;
    return it->read->isImage;
}

bool resolvesInside(const QString& root, const QString& path)
{
    const auto stamp = FileStamp::of(path, true);
    return stamp && stamp->regular && Boundaries(root).contain(VaultWalk::resolved(path));
}

void clearCaches()
{
    {
        Memo& m = memo();
        std::lock_guard guard(m.lock);
        m.items.clear();
        m.last.clear();
    }
    TagAliases::clear();
    EntryDigest::clearTagFeatures();
}

}  // namespace WorkplaceMemory
