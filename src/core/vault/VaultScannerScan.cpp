// The workspace scan: the walk, catalog matching, ids, tags and notes of every stored file.
#include "vault/VaultScanner.h"

#include "extract/AutoTaggerAnalysis.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/ParallelFor.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/FileStates.h"
#include "vault/FreshAnalyses.h"
#include "vault/ScanMemo.h"
#include "vault/ScanSurvey.h"
#include "vault/VaultPaths.h"
#include "vault/VaultServices.h"
#include "vault/VaultWalk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <dirent.h>

namespace VaultScanner {

namespace {

const QStringList& scanFolders()
{
    static const QStringList folders{QStringLiteral("vault"), QStringLiteral("files"), QStringLiteral("conversations")};
    return folders;
}

QString storedPathOf(const CatalogFile& entry)
{
    if (entry.filePath) return VaultPaths::storedAssetRelative(*entry.filePath);
    if (entry.path) return VaultPaths::storedAssetRelative(*entry.path);
    return {};
}

// Notes live in "workplace" or in the older ".plivet/markdowns"; a catalog path elsewhere is not
// trusted, so no scan step reads or patches a file outside those folders on its word.
std::optional<QString> trustedNotePath(const std::optional<QString>& catalogPath)
{
    if (!catalogPath) return std::nullopt;
    const QString rel = VaultPaths::storedAssetRelative(*catalogPath);
    if (rel.startsWith(QLatin1String("workplace/")) || rel.startsWith(QLatin1String(".plivet/markdowns/"))) return rel;
    return std::nullopt;
}

// A stored digest this long is kept even when the bytes changed since (keywords written back).
bool hasFullHash(const CatalogFile& entry)
{
    return entry.fileHash && hexDigitsLowered(*entry.fileHash).size() >= 16;
}

// The catalog's records looked up by stored path and by hash; the catalog must outlive it.
class CatalogIndex {
public:
    explicit CatalogIndex(const VaultCatalog& catalog)
    {
        m_byRelative.reserve(catalog.files.size());
        for (const CatalogFile& entry : catalog.files) {
            const QString rel = storedPathOf(entry);
            if (!rel.isEmpty()) m_byRelative.insert(rel, &entry);
            if (entry.fileHash && !entry.fileHash->isEmpty()) {
                const QString key = entry.fileHash->toLower();
                const auto at = m_hashPosition.constFind(key);
                if (at != m_hashPosition.constEnd()) {
                    m_byHash[*at].second = &entry;
                } else {
                    m_hashPosition.insert(key, m_byHash.size());
                    m_byHash.emplace_back(key, &entry);
                }
            }
        }
        // Prefix matches need at least eight digits on both sides, so a candidate shares the
        // first eight digits of the cleaned hash; bucket the table by them, keeping its order.
        for (std::size_t i = 0; i < m_byHash.size(); ++i) {
            const QString cleaned = hexDigitsLowered(m_byHash[i].first);
            if (cleaned.size() >= 8) m_byPrefix.emplace_back(prefixOf(cleaned), i);
        }
        // By prefix, and within one in the table's order (the sort is stable).
        std::stable_sort(m_byPrefix.begin(), m_byPrefix.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // The record stored at this path when it keeps a full hash: the record then keeps that hash
    // whatever the bytes hash to now, so they need not be read.
    const CatalogFile* byPathWithFullHash(const QString& rel, const QSet<qint64>& claimed) const
    {
        const auto byPath = m_byRelative.constFind(rel);
        if (byPath == m_byRelative.constEnd() || claimed.contains((*byPath)->id)) return nullptr;
        return hasFullHash(**byPath) ? *byPath : nullptr;
    }

    // The record a file belongs to, if any. A record already claimed by another file of this
    // scan is not handed out again, so two files never share an id. `byPath`: whether it is the
    // record of the file's stored path (else one of its hash, whose own file was looked for).
    const CatalogFile* match(const QString& rel, const QString& hash, const QString& root, const QSet<qint64>& claimed,
                             bool& byPath) const
    {
        byPath = false;
        if (const auto at = m_byRelative.constFind(rel); at != m_byRelative.constEnd() && !claimed.contains((*at)->id)) {
            byPath = true;
            return *at;
        }

        const QString cleaned = hexDigitsLowered(hash);
        if (cleaned.isEmpty()) return nullptr;
        const CatalogFile* candidate = nullptr;
        if (const auto exact = m_hashPosition.constFind(cleaned); exact != m_hashPosition.constEnd()) {
            candidate = m_byHash[*exact].second;
        } else if (cleaned.size() >= 8) {
            const quint32 prefix = prefixOf(cleaned);
            auto at = std::lower_bound(m_byPrefix.cbegin(), m_byPrefix.cend(), prefix,
                                       [](const auto& e, quint32 p) { return e.first < p; });
            for (; at != m_byPrefix.cend() && at->first == prefix; ++at) {
                if (hashesMatch(m_byHash[at->second].first, cleaned)) {
                    candidate = m_byHash[at->second].second;
                    break;
                }
            }
        }
        if (!candidate || claimed.contains(candidate->id)) return nullptr;
        const QString own = storedPathOf(*candidate);
        if (own.isEmpty()) return candidate;
        // Its own file is still there: this one is a second copy. Gone: this is it, moved.
        if (QFileInfo::exists(VaultPaths::join(root, own))) return nullptr;
        return candidate;
    }

private:
    // The first eight digits of a cleaned hash (lower-case hex) as a number.
    static quint32 prefixOf(const QString& cleaned) { return cleaned.left(8).toUInt(nullptr, 16); }

    QHash<QString, const CatalogFile*> m_byRelative;
    std::vector<std::pair<QString, const CatalogFile*>> m_byHash;
    QHash<QString, std::size_t> m_hashPosition;
    std::vector<std::pair<quint32, std::size_t>> m_byPrefix;  // positions in m_byHash, by prefix
};

}  // namespace

// The catalog as read, with what the scan looks up in it; kept between scans by the memo.
struct CatalogReading {
    explicit CatalogReading(VaultCatalog read)
        : catalog(withSharedPaths(std::move(read))), index(catalog)
    {
        ids.reserve(catalog.files.size());
        notePaths.reserve(static_cast<std::size_t>(catalog.files.size()));
        for (const CatalogFile& entry : catalog.files) {
            ids.insert(entry.id);
            notePaths.push_back(trustedNotePath(entry.markdownPath));
        }
    }
    // The note path a record of the catalog names, when it may be trusted.
    const std::optional<QString>& notePath(const CatalogFile& entry) const
    {
        return notePaths[static_cast<std::size_t>(&entry - catalog.files.constData())];
    }
    const VaultCatalog catalog;
    const CatalogIndex index;  // points into `catalog`
    // A record's two stored paths are mostly the same text: held once then, as long as the memo keeps it.
    static VaultCatalog withSharedPaths(VaultCatalog c)
    {
        for (CatalogFile& entry : c.files)
            if (entry.path && entry.filePath && *entry.path == *entry.filePath) entry.path = entry.filePath;
        return c;
    }
    QSet<qint64> ids;
    std::vector<std::optional<QString>> notePaths;  // aligned with the catalog's records
};

namespace {

// What the companion notes on disk say: which id each binds to which stored path. A note is
// written before the catalog names its id, so after a crash (or with a damaged catalog) the
// notes are the record of ids already spent and of the files they belong to.
class NoteBindings {
public:
    // The notes of each note folder, each looked at once (links followed), in the listing's order.
    static std::vector<ScanMemo::Survey::Listed> list(const QString& root)
    {
        std::vector<ScanMemo::Survey::Listed> out;
        for (const QString& folder : {QStringLiteral("workplace"), QStringLiteral(".plivet/markdowns")}) {
            ScanMemo::Survey::Listed& listed = out.emplace_back();
            listed.folder = folder;
            // Before any note is looked at: the identities taken are at least this recent.
            listed.readAtNs = ScanMemo::nowNs();
            const QString dir = VaultPaths::join(root, folder) + u'/';
            listed.names = noteNames(dir);
            listed.notes.resize(static_cast<std::size_t>(listed.names.size()));
            const auto look = [&](qsizetype i) {
                ScanMemo::Survey::Listed::Note& n = listed.notes[static_cast<std::size_t>(i)];
                n.identity = ScanMemo::identityOf(dir + listed.names[i], &n.regular);
            };
            forEachIndependent(listed.names.size(), look);
        }
        return out;
    }

    // Reads the listed notes. `keep`: the bytes of each note read are kept for the scan's later
    // steps. `before`: what the last scan read, when there is a memo; `memo` takes what this one read.
    NoteBindings(const QString& root, const std::vector<ScanMemo::Survey::Listed>& listing, bool keep,
                 const ScanMemo::Memo* before, ScanMemo::Memo* memo)
    {
        const bool pooled = Shortcuts::on(Shortcuts::pool);
        ScanMemo::Taken<ScanMemo::Note> taken(before ? &before->notes : nullptr);
        for (const ScanMemo::Survey::Listed& listed : listing) {
            const QString& folder = listed.folder;
            const QString dir = VaultPaths::join(root, folder);
            const QStringList& names = listed.names;
            // Read and parsed on the pool a window at a time (a window bounds the bytes held at
            // once), taken in in the listing's order.
            const qsizetype window = pooled ? 256 : 1;
            for (qsizetype start = 0; start < names.size(); start += window) {
                const qsizetype count = std::min(window, names.size() - start);
                std::vector<Read> reads(static_cast<std::size_t>(count));
                const auto readOne = [&](qsizetype k) {
                    Read& r = reads[static_cast<std::size_t>(k)];
                    const ScanMemo::Survey::Listed::Note& seen = listed.notes[static_cast<std::size_t>(start + k)];
                    r.regular = seen.regular;
                    if (!r.regular) return;
                    r.path = dir + u'/' + names[start + k];
                    read(r, seen.identity, listed.readAtNs, before, memo != nullptr);
                    r.notePath = folder + u'/' + names[start + k];
                };
                forEachIndependent(count, readOne);
                for (qsizetype k = 0; k < count; ++k) {
                    Read& r = reads[static_cast<std::size_t>(k)];
                    if (!r.regular) continue;
                    if (r.again) {
                        taken.again(r.path);
                    } else if (r.reading) {
                        taken.fresh(r.path, std::move(*r.reading));
                    }
                    take(std::move(r), keep);
                }
            }
        }
        if (memo) memo->notes = std::move(taken).table();
    }

    struct Binding {
        qint64 id = 0;
        QString notePath;  // relative to the root
    };

    // The notes that bind some id to the file at `rel`, lowest id first.
    QList<Binding> boundTo(const QString& rel) const
    {
        QList<Binding> out = m_byHosted.value(rel);
        std::sort(out.begin(), out.end(), [](const Binding& a, const Binding& b) { return a.id < b.id; });
        return out;
    }
    const QSet<qint64>& ids() const { return m_ids; }
    qint64 maxId() const { return m_maxId; }
    // The bytes read, by path below the root; taken once.
    QHash<QString, QByteArray> takeBytes() { return std::move(m_bytes); }

private:
    // Longer notes are read again when needed rather than held.
    static constexpr qsizetype kKeptNoteBytes = 1024 * 1024;

    // The names of a folder's notes ("file_*.md", in any case; the files among them are told when
    // they are read), ordered as QDir orders by name.
    static QStringList noteNames(const QString& dir)
    {
        QStringList names;
        DIR* handle = ::opendir(QFile::encodeName(dir).constData());
        if (!handle) return names;
        while (const dirent* entry = ::readdir(handle)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name.size() >= 8 && name.startsWith(QLatin1String("file_"), Qt::CaseInsensitive) &&
                name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
                names.append(name);
        }
        ::closedir(handle);
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
        return names;
    }

    struct Read {
        QString path;
        QString notePath;  // below the root
        bool regular = false;  // a file (links followed): no other entry is a note
        std::optional<QByteArray> bytes;
        CompanionNote::FrontMatter front;
        QString hosted;  // the stored path the front matter names
        std::optional<ScanMemo::Reading<ScanMemo::Note>> reading;  // for the memo
        bool again = false;  // the last scan's reading, taken as it was
    };

    // Reads the note at `out.path`, whose identity the listing took at `readAt` or later (before
    // the bytes: a change while they are read then shows as another identity next time).
    // `remember`: the reading is kept for the memo (notes short enough to be kept only).
    static void read(Read& out, const std::optional<ScanMemo::FileIdentity>& identity, qint64 readAt,
                     const ScanMemo::Memo* before, bool remember)
    {
        const QString& path = out.path;
        const auto hostedOf = [&out] {
            if (out.front.sourceFileId && *out.front.sourceFileId > 0 && out.front.hostedPath)
                out.hosted = VaultPaths::storedAssetRelative(*out.front.hostedPath);
        };
        if (remember) {
            if (const auto* known = ScanMemo::reusable(before ? &before->notes : nullptr, path, identity)) {
                out.bytes = known->value.bytes;
                out.front = known->value.front;
                out.again = true;
                hostedOf();
                return;
            }
        }
        out.bytes = AtomicFile::read(path, 64ll * 1024 * 1024);
        // The front matter is at the start; a long body need not be decoded for it.
        if (out.bytes) out.front = CompanionNote::readBinding(QString::fromUtf8(out.bytes->left(256 * 1024)));
        if (remember && identity && out.bytes && out.bytes->size() <= kKeptNoteBytes)
            out.reading = ScanMemo::Reading<ScanMemo::Note>{*identity, readAt, {*out.bytes, out.front}};
        hostedOf();
    }

    void take(Read r, bool keep)
    {
        if (!r.bytes) return;
        if (keep && r.bytes->size() <= kKeptNoteBytes) m_bytes.insert(r.notePath, std::move(*r.bytes));
        const CompanionNote::FrontMatter& front = r.front;
        if (!front.sourceFileId || *front.sourceFileId <= 0) return;
        const qint64 id = *front.sourceFileId;
        m_maxId = std::max(m_maxId, id);
        m_ids.insert(id);
        if (r.hosted.isEmpty()) return;
        m_byHosted[r.hosted].append(Binding{id, std::move(r.notePath)});
    }

    QHash<QString, QList<Binding>> m_byHosted;
    QHash<QString, QByteArray> m_bytes;
    QSet<qint64> m_ids;
    qint64 m_maxId = 0;
};

struct ScanState {
    const QString& root;
    AppLanguage language;
    const VaultServices& services;
    const CatalogReading& catalog;
    const CatalogIndex& index;
    const NoteBindings& notes;
    QSet<qint64> catalogIds;
    qint64 nextId;
    QSet<qint64> usedIds;
    QSet<qint64> claimed;
    QSet<QString> unfruitful;
    bool keepNotes = false;
    // The notes' bytes as they stand now, for those read and not written since.
    QHash<QString, QByteArray> noteBytes;
    quint64 writes = 0;  // files the scan has written so far (notes, keywords, permissions)
    // The last scan's memo when its records were made from this catalog reading, in this time zone.
    const ScanMemo::Memo* recordsBefore = nullptr;
    // What is known of the stored files' bytes (FileStates), as the scan started.
    std::shared_ptr<const FileStates::Table> states;
};

std::optional<QByteArray> noteBytes(const QString& rel, const QString& root, const QHash<QString, QByteArray>& known)
{
    const auto at = known.constFind(rel);
    if (at != known.constEnd()) return *at;
    return AtomicFile::read(VaultPaths::join(root, rel));
}

std::optional<QStringList> noteTags(const QString& rel, const QString& root, const QHash<QString, QByteArray>& known)
{
    const std::optional<QByteArray> bytes = noteBytes(rel, root, known);
    return bytes ? tagsFromNoteBytes(*bytes) : std::nullopt;
}

// The id a note already binds to this file, when the catalog does not know it: written by an
// ingest or a scan that did not reach its catalog write, or recorded in a catalog since lost.
std::optional<NoteBindings::Binding> recoveredBinding(const QString& rel, const ScanState& s)
{
    for (const NoteBindings::Binding& b : s.notes.boundTo(rel)) {
        if (s.claimed.contains(b.id) || s.catalogIds.contains(b.id)) continue;
        return b;
    }
    return std::nullopt;
}

// `changed`: the bytes are no longer those the stored digest was kept for.
QString recordHash(const CatalogFile* match, const QString& hash, bool changed)
{
    const std::optional<QString> stored = match ? match->fileHash : std::nullopt;
    if (match && hasFullHash(*match) && !changed) return *stored;
    if (!hash.isEmpty()) return hash;
    return stored.value_or(QString());
}

// What the scan settles for a file from the catalog and the notes' bindings alone, one file
// after another in walk order: its record, its id and its digest.
struct Planned {
    const CatalogFile* match = nullptr;  // in the scan's catalog
    std::optional<NoteBindings::Binding> recovered;
    qint64 id = 0;
    QString hash;  // empty when the record keeps its stored digest
    QString rel;   // the stored path
    bool byPath = false;  // matched by the stored path
    // What was known of the file's bytes before, and whether they are another content now: the
    // record then takes the new digest, and its text and found tags are made again.
    std::optional<FileStates::State> state;
    bool changed = false;
};

// Whether the bytes of a file matched by its stored path are new content. Its digest is compared
// with the one its bytes had when last looked at; with nothing known of them, with the stored one,
// except for a file we write keywords into, whose bytes differ from the digest it was stored by.
bool contentChanged(const Planned& p, const QString& path)
{
    if (!p.match || !p.byPath || p.hash.isEmpty() || !hasFullHash(*p.match)) return false;
    const QString now = hexDigitsLowered(p.hash);
    if (p.state && !p.state->digest.isEmpty()) return now != p.state->digest;
    return !takesKeywords(path) && now != hexDigitsLowered(*p.match->fileHash);
}

// `hash` is the file's digest when it was worked out ahead, on the pool; `identity` its identity
// (FileStates::identityOf), taken before.
Planned plan(const VaultWalk::Item& item, QString rel, std::optional<QString> hash,
             const std::optional<ScanMemo::FileIdentity>& identity, ScanState& s)
{
    Planned p;
    p.rel = std::move(rel);
    const CatalogFile* known = s.index.byPathWithFullHash(p.rel, s.claimed);
    if (known) p.state = FileStates::of(*s.states, p.rel, known->id, item.path);
    if (known && Shortcuts::on(Shortcuts::storedHash) && FileStates::unchanged(p.state, identity)) {
        p.match = known;
        p.byPath = true;
    } else {
        p.hash = hash ? *hash : sha256File(item.path).value_or(QString());
        p.match = s.index.match(p.rel, p.hash, s.root, s.claimed, p.byPath);
        if (p.match != known) p.state.reset();
        if (p.match && !known) p.state = FileStates::of(*s.states, p.rel, p.match->id, item.path);
        p.changed = contentChanged(p, item.path);
    }
    if (!p.match) p.recovered = recoveredBinding(p.rel, s);
    // The catalog's own text when it says the same: one copy held, by the records and by the catalog.
    if (p.match && p.match->filePath && *p.match->filePath == p.rel) p.rel = *p.match->filePath;
    if (p.match) {
        p.id = p.match->id;
    } else if (p.recovered) {
        p.id = p.recovered->id;
    } else {
        p.id = s.nextId;
        while (s.usedIds.contains(p.id)) ++p.id;
        s.nextId = p.id + 1;
        s.usedIds.insert(p.id);
    }
    s.claimed.insert(p.id);
    return p;
}

// Whether the scan holds the bytes of the note at this path: it read them from there, or wrote them.
bool holdsNote(const QString& notePath, const ScanState& s)
{
    return Shortcuts::on(Shortcuts::knownNotes) && s.noteBytes.contains(notePath);
}

// `held`: set when it is a note the scan holds, so no other file was looked for.
QString notePathOf(const Planned& p, const ScanState& s, const QString& filename, bool* held = nullptr)
{
    if (held) *held = false;
    if (p.recovered) return p.recovered->notePath;
    static const std::optional<QString> none;
    const std::optional<QString>& named = p.match ? s.catalog.notePath(*p.match) : none;
    // A note the scan holds is there.
    if (named && holdsNote(*named, s)) {
        if (held) *held = true;
        return *named;
    }
    return VaultPaths::resolveMarkdownRelative(s.root, p.id, filename, named);
}

QStringList catalogTags(const Planned& p)
{
    if (!p.match || !p.match->tags) return {};
    const QStringList& stored = *p.match->tags;
    // The stored list itself (shared, not copied) while every tag reads as it is.
    qsizetype same = 0;
    while (same < stored.size()) {
        const QString& t = stored[same];
        if (t.isEmpty() || Text::trimmedWhitespaceAndNewlines(t).size() != t.size()) break;
        ++same;
    }
    if (same == stored.size()) return stored;
    QStringList tags = stored.mid(0, same);
    for (qsizetype i = same; i < stored.size(); ++i) {
        const QString trimmed = Text::trimmedWhitespaceAndNewlines(stored[i]);
        if (!trimmed.isEmpty()) tags.append(trimmed);
    }
    return tags;
}

// The tags of a file's note and, when it has none, the file's analysis, read ahead on the pool
// for a file the catalog gives no tags. Used only while the note it read is still the one the
// file's turn finds: at the same path, and not written since by a file before it.
struct ReadAhead {
    QString notePath;
    QStringList noteTags;
    std::optional<AutoTagger::Analysis> analysis;
};

ReadAhead readAhead(const VaultWalk::Item& item, const Planned& p, const ScanState& s)
{
    ReadAhead out;
    out.notePath = notePathOf(p, s, VaultPaths::lastPathComponent(item.path));
    out.noteTags = noteTags(out.notePath, s.root, s.noteBytes).value_or(QStringList());
    if (out.noteTags.isEmpty()) out.analysis = FreshAnalyses::of(item.path);
    return out;
}

// What the walk found of a file: its size and time.
struct Found {
    qint64 size = 0;
    QDateTime date;
};

Found foundOf(const VaultWalk::Item& item)
{
    Found out;
    out.size = item.isFile() ? item.size() : 0;
    // An instant: the readers of a record's date convert it to the zone they show it in.
    const QDateTime modified = item.lastModifiedUtc();
    out.date = modified.isValid() ? modified : QDateTime::currentDateTime();
    return out;
}

// The record of a file from what the walk and the plan know.
VaultFile recordOf(const VaultWalk::Item& item, const Planned& p, const Found& found, const QString& notePath,
                   QStringList tags, QMap<QString, QString> languages)
{
    VaultFile f = VaultFile::located(p.id, item.path, p.rel, notePath);
    if (p.match && p.match->filename == f.filename) f.filename = p.match->filename;
    f.tags = std::move(tags);
    f.contentHash = recordHash(p.match, p.hash, p.changed);
    f.byteSize = p.match && p.match->byteSize && !p.changed ? *p.match->byteSize : found.size;
    if (p.match) {
        f.width = p.match->width;
        f.height = p.match->height;
        f.originalPath = p.match->originalPath;
    }
    f.createdAt = found.date;
    f.tagLanguages = std::move(languages);
    return f;
}

QMap<QString, QString> catalogLanguages(const Planned& p)
{
    return p.match && p.match->tagLanguages ? *p.match->tagLanguages : QMap<QString, QString>();
}

// The tags without those an earlier analysis found (told apart in any case); all of them when
// nothing is known of what it found.
QStringList withoutFound(const QStringList& tags, const std::optional<QStringList>& found)
{
    if (!found || found->isEmpty()) return tags;
    QSet<QString> foundKeys;
    for (const QString& t : *found) foundKeys.insert(Text::trimmedWhitespaceAndNewlines(t).toLower());
    QStringList out;
    for (const QString& t : tags)
        if (!foundKeys.contains(Text::trimmedWhitespaceAndNewlines(t).toLower())) out.append(t);
    return out;
}

// A file the catalog gives tags needs no analysis and writes nothing at its turn when its note is
// there and reads right, so its whole record can be made ahead, on the pool. It holds while the
// scan has written nothing since it was made; else the file's turn works it out again.
struct Prepared {
    std::optional<VaultFile> record;  // none: the file's turn works it out
    std::optional<QByteArray> note;   // the note's bytes as they stand
    bool openable = false;            // its permissions need no change
    std::optional<qsizetype> remembered;  // the last scan's record, as it was: where it stood then
    bool held = false;                // its note is one the scan holds
    quint64 writes = 0;               // the scan's writes when it was made
};

// The record the last scan made of this file when everything it was made from is as it was then.
const ScanMemo::Record* rememberedRecord(const VaultWalk::Item& item, const Planned& p, const QString& notePath,
                                         const std::optional<ScanMemo::FileIdentity>& identity, const ScanState& s)
{
    // A file without a modification time is dated by the clock at each scan.
    if (!s.recordsBefore || !identity || !item.hasModified()) return nullptr;
    const auto at = s.recordsBefore->records.constFind(item.path);
    if (at == s.recordsBefore->records.constEnd() || !(at->identity == *identity)) return nullptr;
    const ScanMemo::Record& r = at->value;
    if (r.position < 0 || r.position >= s.recordsBefore->files.size()) return nullptr;
    const VaultFile& f = s.recordsBefore->files.at(r.position);
    if (r.match != p.match || r.hash != p.hash || f.id != p.id || f.filePath != p.rel || f.markdownPath != notePath)
        return nullptr;
    return &r;
}

Prepared prepare(const VaultWalk::Item& item, const Planned& p, QStringList tags, const ScanState& s)
{
    Prepared out;
    out.writes = s.writes;
    const QString notePath = notePathOf(p, s, VaultPaths::lastPathComponent(item.path), &out.held);
    out.note = noteBytes(notePath, s.root, s.noteBytes);
    // A missing note is written at the file's turn; one out of date is patched then.
    if (!out.note || !leavesNoteAsItIs(*out.note, p.rel) ||
        !(out.held || holdsNote(notePath, s) || QFileInfo::exists(VaultPaths::join(s.root, notePath))))
        return out;
    // Nothing of this scan changes a file's mode before its turn.
    const ScanMemo::FileLook& look = item.look;
    out.openable = isOpenableCopy(look.found, look.link, look.mode);
    // Size and time are the file's identity's; the rest is the plan's and the note path.
    if (const ScanMemo::Record* known = rememberedRecord(item, p, notePath, look.identity, s)) {
        out.record = s.recordsBefore->files.at(known->position);
        out.remembered = known->position;
        return out;
    }
    out.record = recordOf(item, p, foundOf(item), notePath, std::move(tags), catalogLanguages(p));
    return out;
}

// The record, with the notes and keywords it writes, in walk order. `written` holds the notes
// the files before it wrote.
// `foundNow` takes the tags an analysis of the file found, when it was analysed.
VaultFile finish(const VaultWalk::Item& item, const Planned& p, QStringList tags, std::optional<ReadAhead> ahead,
                 ScanState& s, QSet<QString>& written, std::optional<QStringList>& foundNow)
{
    const QString& url = item.path;
    const QString filename = VaultPaths::lastPathComponent(url);
    const QString& rel = p.rel;
    const qint64 id = p.id;
    const Found found = foundOf(item);

    QString notePath = notePathOf(p, s, filename);
    if (ahead && (ahead->notePath != notePath || written.contains(notePath))) ahead.reset();

    bool analysedInVain = false;
    QMap<QString, QString> languages = catalogLanguages(p);
    if (p.changed) {
        // New content under the same id: what its analysis found before gives way to what it
        // finds now; the tags the user or the folders gave stay, and the note takes the new text.
        const AutoTagger::Analysis analysis = FreshAnalyses::of(url);
        if (!analysis.pendingVisionTerms.isEmpty())
            s.services.enqueueVisionTerms(analysis.pendingVisionTerms, s.language, {id});
        tags = AutoTagger::uniqued(withoutFound(tags, p.state ? p.state->found : std::nullopt) + analysis.tags);
        const QMap<QString, QString> fresh = tagLanguages(analysis.tags, analysis.languageCode);
        QMap<QString, QString> kept;
        for (const QString& t : std::as_const(tags)) {
            if (fresh.contains(t)) kept.insert(t, fresh.value(t));
            else if (languages.contains(t)) kept.insert(t, languages.value(t));
        }
        languages = std::move(kept);
        foundNow = analysis.tags;
        analysedInVain = tags.isEmpty() && analysis.extractedText.isEmpty();
        if (!tags.isEmpty() || QFileInfo::exists(VaultPaths::join(s.root, notePath))) {
            const QString body = AutoTagger::markdownBody(VaultPaths::deletingPathExtension(filename), tags, analysis.extractedText);
            AtomicFile::write(VaultPaths::join(s.root, notePath), CompanionNote::noteText(id, filename, rel, tags, body).toUtf8());
            ++s.writes;
            written.insert(notePath);
            s.noteBytes.remove(notePath);
        }
        if (takesKeywords(url) && !tags.isEmpty()) s.services.writeKeywords(tags, url);
    }
    if (tags.isEmpty() && !p.changed)
        tags = ahead ? ahead->noteTags : noteTags(notePath, s.root, s.noteBytes).value_or(QStringList());
    if (tags.isEmpty() && !p.changed) {
        const AutoTagger::Analysis analysis = ahead && ahead->analysis ? std::move(*ahead->analysis) : FreshAnalyses::of(url);
        if (!analysis.pendingVisionTerms.isEmpty())
            s.services.enqueueVisionTerms(analysis.pendingVisionTerms, s.language, {id});
        tags = analysis.tags;
        foundNow = analysis.tags;
        analysedInVain = tags.isEmpty() && analysis.extractedText.isEmpty();
        if (!tags.isEmpty()) {
            languages = tagLanguages(tags, analysis.languageCode);
            persistBinding(s.root, id, filename, rel, tags, analysis.extractedText);
            ++s.writes;
            written.insert(VaultPaths::markdownRelative(id, filename));
            s.noteBytes.remove(VaultPaths::markdownRelative(id, filename));
            if (takesKeywords(url)) s.services.writeKeywords(tags, url);
        }
    }

    const std::optional<QByteArray> before = noteBytes(notePath, s.root, s.noteBytes);
    const std::optional<QByteArray> note = patchNoteHostedPath(s.root, notePath, before, rel);
    if (note != before) ++s.writes;
    if (note && s.keepNotes) {
        s.noteBytes.insert(notePath, *note);
    } else {
        s.noteBytes.remove(notePath);
    }
    written.insert(notePath);

    if (!tags.isEmpty() && !QFileInfo::exists(VaultPaths::join(s.root, notePath))) {
        persistBinding(s.root, id, filename, rel, tags, s.services.extractText(url));
        ++s.writes;
        s.noteBytes.remove(notePath);
        notePath = VaultPaths::markdownRelative(id, filename);
        written.insert(notePath);
        s.noteBytes.remove(notePath);
    }

    if (!isOpenableCopy(url)) {
        prepareOpenableCopy(url);
        ++s.writes;
    }

    VaultFile f = recordOf(item, p, found, notePath, std::move(tags), std::move(languages));
    if (analysedInVain && !f.contentHash.isEmpty()) s.unfruitful.insert(f.contentHash);
    return f;
}

// The same for a file whose record was made ahead and still holds.
VaultFile finishPrepared(const VaultWalk::Item& item, Prepared& ready, ScanState& s, QSet<QString>& written)
{
    VaultFile& f = *ready.record;
    if (ready.note && s.keepNotes) {
        s.noteBytes.insert(f.markdownPath, std::move(*ready.note));
    } else {
        s.noteBytes.remove(f.markdownPath);
    }
    written.insert(f.markdownPath);
    if (!ready.openable) {
        prepareOpenableCopy(item.path);
        ++s.writes;
    }
    return std::move(f);
}

// Every entry the walk of each top-level folder visits, up to the first folder that cannot be
// read (`failure` then names it); false then.
bool walkFolders(const QString& root, std::vector<ScanMemo::Survey::Walked>& walks, QString& failure)
{
    for (const QString& folder : scanFolders()) {
        ScanMemo::Survey::Walked& w = walks.emplace_back();
        w.boundaries = VaultWalk::boundaries(root, folder);
        if (w.boundaries.isEmpty()) {
            walks.pop_back();
            break;
        }
        // Before the walk looks at any file: the identities it sees are at least this recent.
        w.readAtNs = ScanMemo::nowNs();
        // Records left out for a folder that could not be read would lose their ids and tags.
        if (!VaultWalk::walk(VaultPaths::join(root, folder), w.boundaries,
                             [&](const VaultWalk::Item& item) { w.entries.append(item); }, &failure))
            return false;
    }
    return true;
}

// Whether a regular file is one a scan recorded (so no archive) whose bytes are still those it
// had then: its identity is the one that scan took, settled when it was taken.
bool recordedBefore(const VaultWalk::Item& item, const QString& rel, const FileStates::Table* states)
{
    if (!states || !item.isFile() || !Shortcuts::on(Shortcuts::storedHash)) return false;
    const auto at = states->constFind(rel);
    return at != states->constEnd() && at->identity && item.look.identity && *at->identity == *item.look.identity &&
           ScanMemo::settledBefore(*at->identity, at->readAtNs);
}

// The files one folder's walk records, in walk order: files, packages and iWork documents, no
// archives, each place once (`taken`: the resolved places recorded before), with their stored
// paths. The archive tests are taken from `before` where they hold, and kept in `archives` when
// there is a memo; a file whose bytes are those a scan recorded is no archive (`states`).
void recordedOf(const QString& root, const ScanMemo::Survey::Walked& w, QSet<QString>& taken, QList<VaultWalk::Item>& items,
                std::vector<QString>& rels, std::vector<qint64>& readAts, const ScanMemo::Memo* before,
                ScanMemo::Taken<bool>* archives, const FileStates::Table* states)
{
    const QList<VaultWalk::Item>& walked = w.entries;
    const qint64 readAt = w.readAtNs;
    // The archive test opens each file: done on the pool when it may be, taken in walk order.
    std::vector<char> archive(static_cast<std::size_t>(walked.size()));
    std::vector<std::optional<ScanMemo::Reading<bool>>> readings(archives ? archive.size() : 0);
    std::vector<char> again(readings.size());
    std::vector<QString> walkedRels(archive.size());
    const auto test = [&](qsizetype i) {
        const auto at = static_cast<std::size_t>(i);
        const QString& path = walked[i].path;
        walkedRels[at] = relativePath(root, path);
        if (recordedBefore(walked[i], walkedRels[at], states)) {
            archive[at] = AutoTagger::pathExtension(path) == QLatin1String("zip");
            return;
        }
        if (!archives) {
            archive[at] = AutoTagger::isZIP(path);
            return;
        }
        const std::optional<ScanMemo::FileIdentity>& identity = walked[i].look.identity;
        if (const auto* known = ScanMemo::reusable(before ? &before->archives : nullptr, path, identity)) {
            archive[at] = known->value;
            again[at] = 1;
            return;
        }
        archive[at] = AutoTagger::isZIP(path);
        if (identity) readings[at] = ScanMemo::Reading<bool>{*identity, readAt, archive[at] != 0};
    };
    forEachIndependent(walked.size(), test);
    for (qsizetype i = 0; i < walked.size(); ++i) {
        const VaultWalk::Item& item = walked[i];
        if (archives) {
            if (again[static_cast<std::size_t>(i)]) {
                archives->again(item.path);
            } else if (auto& reading = readings[static_cast<std::size_t>(i)]) {
                archives->fresh(item.path, std::move(*reading));
            }
        }
        if (archive[static_cast<std::size_t>(i)]) continue;
        const bool recorded = item.isFile() || isPackage(item.path) ||
                              AutoTagger::iWorkExtensions().contains(AutoTagger::pathExtension(item.path));
        if (!recorded) continue;
        if (taken.contains(item.resolved)) continue;
        taken.insert(item.resolved);
        items.append(item);
        rels.push_back(std::move(walkedRels[static_cast<std::size_t>(i)]));
        readAts.push_back(readAt);
    }
}

// The catalog as the last scan read it while the file is the one it read, else read now
// (`rebuilt`: it could not be read and was moved aside); `memo` takes the reading. The survey
// has the catalog's identity, taken before it is read.
std::shared_ptr<const CatalogReading> readCatalogOnce(const QString& root, bool& rebuilt, const ScanMemo::Survey& survey,
                                                      const ScanMemo::Memo* before, ScanMemo::Memo* memo)
{
    rebuilt = false;
    qint64 readAt = 0;
    std::optional<ScanMemo::FileIdentity> identity;
    if (memo) {
        readAt = survey.catalogReadAtNs;
        identity = survey.catalog;
        if (const auto* known = ScanMemo::reusable(before ? &before->catalog : nullptr, identity)) {
            memo->catalog = *known;
            return known->value;
        }
    }
    auto out = std::make_shared<const CatalogReading>(readCatalog(root, &rebuilt));
    // Records come only from a catalog that decoded; an empty one is cheap to read again.
    if (identity && !out->catalog.files.isEmpty()) memo->catalog = ScanMemo::Reading<std::shared_ptr<const CatalogReading>>{*identity, readAt, out};
    return out;
}

// What the scan knows of the recorded files' bytes, for the next scans in this process and beyond
// (FileStates). The keywords it wrote into files since it looked at them are taken in.
void keepStates(const QString& root, const QList<VaultWalk::Item>& items, const std::vector<Planned>& plans,
                std::vector<FileStates::State>& states, const std::vector<qint64>& readAts)
{
    auto table = std::make_shared<FileStates::Table>();
    table->reserve(items.size());
    QStringList paths;
    paths.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        table->insert(plans[at].rel, std::move(states[at]));
        paths.append(items[i].path);
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Planned& p = plans[static_cast<std::size_t>(i)];
        if (std::optional<FileStates::State> merged = FileStates::of(*table, p.rel, p.id, items[i].path))
            (*table)[p.rel] = std::move(*merged);
    }
    if (!readAts.empty()) FileStates::forgetWrites(paths, *std::min_element(readAts.begin(), readAts.end()));
    FileStates::adopt(root, std::move(table));
}

// The scan's saves of its progress: one at every `saveEvery` files recorded, when a record without
// a catalog match or a write has come since the last one (a rescan that finds what its catalog
// says saves nothing).
class ProgressSaves {
public:
    explicit ProgressSaves(const ScanProgress& progress) : m_progress(progress), m_next(progress.saveEvery) {}
    // How many files a window starting at `start` may take: it ends where the next save is due.
    qsizetype room(qsizetype start) const
    {
        return m_progress.saveEvery > 0 ? m_next - start : std::numeric_limits<qsizetype>::max();
    }
    void recorded(bool matched)
    {
        if (!matched) m_fresh = true;
    }
    void windowDone(const QString& root, const VaultCatalog& before, const QList<VaultFile>& files, qint64 nextId,
                    quint64 writes)
    {
        if (m_progress.saveEvery <= 0 || files.size() < m_next) return;
        m_next += m_progress.saveEvery;
        if (!m_fresh && writes == m_writes) return;
        m_fresh = false;
        m_writes = writes;
        persistProgress(root, before, files, nextId);
        if (m_progress.saved) m_progress.saved(files.size());
    }

private:
    const ScanProgress& m_progress;
    qsizetype m_next;
    bool m_fresh = false;
    quint64 m_writes = 0;
};

// What a scan leaves behind.
struct Leftovers {
    std::optional<ScanMemo::Survey> survey;
    QList<VaultWalk::Item> items;
    QSet<QString> taken;
    std::vector<Planned> plans;
    std::optional<NoteBindings> notes;
    std::shared_ptr<const CatalogReading> catalog;
    std::shared_ptr<const ScanMemo::Memo> memo;
    QSet<qint64> claimed;
    QSet<qint64> usedIds;
    QSet<QString> written;
    QHash<QString, QByteArray> noteBytes;
};

}  // namespace

ScanResult scan(const QString& root, AppLanguage language, const VaultServices& services, const ScanProgress& progress)
{
    // What the last scan of this root read, and what this one reads, when the memo is on.
    const std::shared_ptr<const ScanMemo::Memo> before = ScanMemo::last(root);
    const std::shared_ptr<ScanMemo::Memo> memo = Shortcuts::on(Shortcuts::scanMemo) ? std::make_shared<ScanMemo::Memo>() : nullptr;
    const bool pooled = Shortcuts::on(Shortcuts::pool);
    const bool keepNotes = Shortcuts::on(Shortcuts::noteReuse);
    // First what is there: the folders are walked while the notes are listed, each entry looked
    // at once, and then the catalog looked at; nothing is read yet.
    ScanMemo::Survey survey;
    survey.keepNotes = keepNotes;
    std::optional<QString> failure;
    // What is known of the stored files' bytes, read beside the walk.
    std::shared_ptr<const FileStates::Table> known;
    const auto surveyOne = [&](qsizetype k) {
        if (k == 1) {
            survey.notes = NoteBindings::list(root);
            return;
        }
        if (k == 2) {
            known = FileStates::current(root);
            return;
        }
        QString unreadable;
        if (!walkFolders(root, survey.walks, unreadable)) {
            failure = unreadable;
            return;
        }
        survey.catalogReadAtNs = ScanMemo::nowNs();
        survey.catalog = ScanMemo::identityOf(catalogPath(root));
    };
    forEachIndependent(3, surveyOne);
    if (failure) throw FileError(QStringLiteral("Cannot read the folder ") + *failure);
    if (memo) survey.zone = ScanMemo::zoneNow();
    // Like `git status`: when everything is as the last scan that wrote nothing found it, so is
    // its result.
    const bool whole = memo && Shortcuts::on(Shortcuts::wholeScan);
    if (whole && before && before->whole && ScanMemo::unchangedSince(before->whole->survey, survey)) {
        ScanResult same = before->whole->result;
        if (pooled) QThreadPool::globalInstance()->start([left = std::make_shared<ScanMemo::Survey>(std::move(survey))] {});
        return same;
    }

    QList<VaultWalk::Item> items;
    std::vector<QString> rels;  // the stored path of each item
    std::vector<qint64> readAts;  // of each item: the moment before the walk looked at it
    QSet<QString> taken;
    ScanResult result;
    // Then the notes are read while the walked entries are tested for archives and the catalog
    // read: none of the three writes what another reads (a catalog that cannot be read is moved
    // aside, but only once the walk has gone through, so a walk that fails leaves it where it is).
    std::shared_ptr<const CatalogReading> reading;
    std::optional<NoteBindings> bound;
    const auto readOne = [&](qsizetype k) {
        if (k == 1) {
            bound.emplace(root, survey.notes, keepNotes, before.get(), memo.get());
            return;
        }
        ScanMemo::Taken<bool> archives(before ? &before->archives : nullptr);
        for (const ScanMemo::Survey::Walked& w : survey.walks)
            recordedOf(root, w, taken, items, rels, readAts, before.get(), memo ? &archives : nullptr, known.get());
        if (memo) memo->archives = std::move(archives).table();
        reading = readCatalogOnce(root, result.catalogRebuilt, survey, before.get(), memo.get());
    };
    forEachIndependent(2, readOne);
    NoteBindings& notes = *bound;
    const VaultCatalog& catalog = reading->catalog;
    const CatalogIndex& index = reading->index;
    // No new id is one a note binds, whether or not the catalog still names it.
    const qint64 above = notes.maxId() < std::numeric_limits<qint64>::max() ? notes.maxId() + 1 : notes.maxId();
    ScanState state{root, language, services, *reading, index, notes, reading->ids, std::max(catalog.nextFreeId(), above), {}, {}, {}};
    state.keepNotes = keepNotes;
    state.noteBytes = notes.takeBytes();
    state.usedIds = state.catalogIds + notes.ids();
    state.states = std::move(known);
    if (memo) {
        memo->recordsFrom = reading;
        memo->zone = ScanMemo::zoneNow();
        if (before && before->recordsFrom == reading && before->zone == memo->zone) state.recordsBefore = before.get();
    }

    // The stored paths, and the digests the matching will need, worked out in parallel; one
    // large file still streams on one thread.
    std::vector<std::optional<QString>> hashes(static_cast<std::size_t>(items.size()));
    // Each file's identity, taken before its bytes are read: a change while they are read shows next time.
    std::vector<std::optional<ScanMemo::FileIdentity>> identities(static_cast<std::size_t>(items.size()));
    const auto identify = [&](qsizetype i) {
        const VaultWalk::Item& item = items.at(i);
        identities[static_cast<std::size_t>(i)] = FileStates::identityOf(item.path, item.look.identity, !item.isFile());
    };
    if (pooled) {
        parallelFor(*QThreadPool::globalInstance(), items.size(), [&](qsizetype i) {
            const VaultWalk::Item& item = items.at(i);
            const QString& rel = rels[static_cast<std::size_t>(i)];
            identify(i);
            if (const CatalogFile* known = Shortcuts::on(Shortcuts::storedHash) ? index.byPathWithFullHash(rel, {}) : nullptr;
                known && FileStates::unchanged(FileStates::of(*state.states, rel, known->id, item.path),
                                               identities[static_cast<std::size_t>(i)]))
                return;
            hashes[static_cast<std::size_t>(i)] = sha256File(item.path).value_or(QString());
        });
    } else {
        for (qsizetype i = 0; i < items.size(); ++i) identify(i);
    }

    // Ids and matches depend only on the catalog and on the files before, never on what the scan
    // writes; they are settled first.
    std::vector<Planned> plans;
    plans.reserve(static_cast<std::size_t>(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        plans.push_back(plan(items[i], std::move(rels[static_cast<std::size_t>(i)]),
                             std::move(hashes[static_cast<std::size_t>(i)]), identities[static_cast<std::size_t>(i)], state));

    // Then the files in windows: what a window's files read (notes, analyses of untagged files,
    // whole records of tagged ones) read ahead on the pool, its records and writes one after
    // another. A window bounds what is held in memory at once.
    const bool ahead = pooled && Shortcuts::on(Shortcuts::recordAhead);
    const qsizetype analyses = pooled ? std::max(16, 4 * QThreadPool::globalInstance()->maxThreadCount()) : 1;
    const qsizetype window = ahead ? std::max<qsizetype>(256, analyses) : analyses;
    QSet<QString> written;
    // Whether this scan read nothing its survey does not show and wrote nothing (see ScanMemo::Whole).
    bool surveyed = whole && !result.catalogRebuilt;
    ScanMemo::Taken<ScanMemo::Record> records(state.recordsBefore ? &state.recordsBefore->records : nullptr);
    result.files.reserve(items.size());
    // What the scan knows of each file's bytes now, aligned with `items`.
    std::vector<FileStates::State> states(static_cast<std::size_t>(items.size()));
    ProgressSaves saves(progress);
    for (qsizetype start = 0, count = 0; start < items.size(); start += count) {
        // At most `analyses` files without catalog tags in a window, whose analyses may be large.
        qsizetype untagged = 0;
        const qsizetype room = std::min(window, saves.room(start));
        for (count = 0; start + count < items.size() && count < room && untagged < analyses; ++count) {
            const Planned& p = plans[static_cast<std::size_t>(start + count)];
            if (!p.match || !p.match->tags || p.match->tags->isEmpty() || p.changed) ++untagged;
        }
        std::vector<QStringList> tags(static_cast<std::size_t>(count));
        std::vector<std::optional<ReadAhead>> readAheads(static_cast<std::size_t>(count));
        std::vector<Prepared> prepared(static_cast<std::size_t>(count));
        const auto readWindow = [&](qsizetype k) {
            const auto at = static_cast<std::size_t>(k);
            const Planned& p = plans[static_cast<std::size_t>(start + k)];
            tags[at] = catalogTags(p);
            if (!pooled || p.changed) return;
            if (tags[at].isEmpty()) {
                readAheads[at] = readAhead(items[start + k], p, state);
            } else if (ahead) {
                prepared[at] = prepare(items[start + k], p, tags[at], state);
            }
        };
        forEachIndependent(count, readWindow);
        for (qsizetype k = 0; k < count; ++k) {
            const auto at = static_cast<std::size_t>(k);
            const VaultWalk::Item& item = items[start + k];
            const Planned& planned = plans[static_cast<std::size_t>(start + k)];
            std::optional<QStringList> found = planned.state ? planned.state->found : std::nullopt;
            Prepared& ready = prepared[at];
            saves.recorded(plans[static_cast<std::size_t>(start + k)].match != nullptr);
            if (ready.record && ready.writes == state.writes) {
                surveyed = surveyed && ready.held && plans[static_cast<std::size_t>(start + k)].byPath && item.isFile() &&
                           item.hasModified();
                const std::optional<ScanMemo::FileIdentity>& identity = item.look.identity;
                const qsizetype position = result.files.size();
                if (memo && ready.remembered == position) {
                    records.again(item.path);
                } else if (memo && identity) {
                    const Planned& p = plans[static_cast<std::size_t>(start + k)];
                    records.fresh(item.path, ScanMemo::Reading<ScanMemo::Record>{*identity, 0, {position, p.match, p.hash}});
                }
                result.files.append(finishPrepared(item, ready, state, written));
            } else {
                surveyed = false;
                result.files.append(finish(item, plans[static_cast<std::size_t>(start + k)], std::move(tags[at]),
                                           std::move(readAheads[at]), state, written, found));
            }
            FileStates::State& now = states[static_cast<std::size_t>(start + k)];
            now.id = planned.id;
            now.identity = identities[static_cast<std::size_t>(start + k)];
            now.readAtNs = readAts[static_cast<std::size_t>(start + k)];
            now.digest = !planned.hash.isEmpty() ? hexDigitsLowered(planned.hash)
                         : planned.state        ? planned.state->digest
                                                : QString();
            // The earlier reading of the same bytes still holds: kept, so that a rescan that
            // finds every file as it was leaves the state file as it was.
            if (const std::optional<FileStates::State>& was = planned.state;
                was && was->identity && now.identity && *was->identity == *now.identity && was->digest == now.digest &&
                ScanMemo::settledBefore(*was->identity, was->readAtNs))
                now.readAtNs = was->readAtNs;
            now.found = std::move(found);
            now.edited = planned.changed || (planned.state && planned.state->edited);
            // A type holds while the identity does, an analysis that found no text while the bytes do.
            if (const std::optional<FileStates::State>& was = planned.state) {
                if (now.identity && was->identity == now.identity) now.type = was->type;
                if (!now.digest.isEmpty() && was->digest == now.digest) now.textless = was->textless;
            }
        }
        saves.windowDone(root, catalog, result.files, state.nextId, state.writes);
    }
    if (memo) {
        memo->records = std::move(records).table();
        memo->files = result.files;
    }
    keepStates(root, items, plans, states, readAts);
    bool removing = false;
    result.collapsedNames = collapseDuplicateContent(root, result.files, &removing);
    // The collapse rewrites and removes notes of the copies it took in.
    if (result.collapsedNames.isEmpty()) result.notes = std::move(state.noteBytes);
    result.nextFileId = state.nextId;
    result.unfruitful = std::move(state.unfruitful);
    std::optional<ScanMemo::Survey> unkept;
    if (surveyed && !removing && state.writes == 0) {
        memo->whole = std::make_shared<const ScanMemo::Whole>(ScanMemo::Whole{std::move(survey), result});
    } else {
        unkept = std::move(survey);
    }
    if (memo) ScanMemo::keep(root, memo);
    if (pooled) {
        // What only this scan needed is let go on the pool once its result is made.
        auto* left = new Leftovers{std::move(unkept), std::move(items), std::move(taken),       std::move(plans),        std::move(bound),
                                   std::move(reading), before,              std::move(state.claimed), std::move(state.usedIds),
                                   std::move(written), std::move(state.noteBytes)};
        QThreadPool::globalInstance()->start([left] { delete left; });
    }
    return result;
}

}  // namespace VaultScanner
