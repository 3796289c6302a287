#include "ingest/VaultConsolidator.h"

#include "extract/EXIFManager.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "ingest/FileCopy.h"
#include "ingest/FolderEntries.h"
#include "tagging/AutoTagger.h"
#include "vault/LocalCalendar.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"
#include "vault/VaultWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unicode/uchar.h>

namespace VaultConsolidator {

namespace {

using FolderEntries::Kind;
using FolderEntries::kindOf;
using FolderEntries::visibleNames;

bool hasIWorkExtension(const QString& path)
{
    return AutoTagger::iWorkExtensions().contains(VaultPaths::pathExtension(path).toLower());
}

// Hidden entries that only hold a file manager's view settings: they may go with their folder.
bool isDisposableHidden(const QString& folder, const QString& name)
{
    if (name != QLatin1String(".DS_Store") && name != QLatin1String(".directory")) return false;
    return kindOf(folder + u'/' + name) == Kind::file;
}

void collectTree(const QString& folder, QStringList& out);

// One entry: an iWork package or a file (not a zip) is an original; a plain folder is walked.
void collectEntry(const QString& path, QStringList& out)
{
    switch (kindOf(path)) {
    case Kind::folder:
        if (hasIWorkExtension(path)) out.append(path);
        else if (!VaultScanner::isPackage(path)) collectTree(path, out);
        break;
    case Kind::file:
        if (!AutoTagger::isZIP(path)) out.append(path);
        break;
    default:
        break;  // links, special files, vanished entries
    }
}

void collectTree(const QString& folder, QStringList& out)
{
    for (const QString& name : visibleNames(folder)) collectEntry(folder + u'/' + name, out);
}

void indexTree(const QString& folder, const QString& root, QHash<QString, QString>& index)
{
    for (const QString& name : visibleNames(folder)) {
        const QString path = folder + u'/' + name;
        const Kind kind = kindOf(path);
        if (kind == Kind::folder && !hasIWorkExtension(path) && !VaultScanner::isPackage(path)) {
            indexTree(path, root, index);
            continue;
        }
        if (kind != Kind::folder && kind != Kind::file) continue;
        if (const std::optional<QString> hash = VaultScanner::sha256File(path))
            index.insert(hash->toLower(), VaultScanner::relativePath(root, path));
    }
}

bool isAllNumeric(const QString& text)
{
    if (text.isEmpty()) return false;
    for (const QString& grapheme : Text::graphemes(text)) {
        const char32_t first = grapheme.at(0).isHighSurrogate() && grapheme.size() > 1
                                   ? QChar::surrogateToUcs4(grapheme.at(0), grapheme.at(1))
                                   : grapheme.at(0).unicode();
        if (u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_NUMERIC_TYPE) == U_NT_NONE) return false;
    }
    return true;
}

std::optional<int> wholeNumber(const QString& text)
{
    QStringView digits(text);
    if (digits.startsWith(u'+')) digits = digits.mid(1);
    if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

void remember(const QStringList& tags, const QString& hash, QHash<QString, QStringList>& into)
{
    if (tags.isEmpty() || hash.isEmpty()) return;
    QStringList& entry = into[hash.toLower()];
    entry = AutoTagger::uniqued(entry + tags);
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The ingest's words for a file that could not be put in place, with the whole path.
QString cannotStore(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot store %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

// Moves without replacing anything at the destination; across file systems, a copy and then
// the removal of the source (a copy whose source could not be removed stays). The system's
// reason when it fails.
std::optional<QString> moveOriginal(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return std::nullopt;
    const int renameError = errno;
    if (renameError == EEXIST) return systemReason(renameError);
    errno = 0;
    if (!FileCopy::copyItem(from, to)) return systemReason(renameError != EXDEV || errno == 0 ? renameError : errno);
    errno = 0;
    if (!FileCopy::removeItem(from)) return systemReason(errno != 0 ? errno : renameError);
    return std::nullopt;
}

// Why a file cannot be read, as the system says it.
QString readFailure(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    return systemReason(EIO);
}

// Notes live in "workplace" or the older ".plivet/markdowns"; a catalog path elsewhere is not
// followed to patch a file.
std::optional<QString> trustedNotePath(const std::optional<QString>& catalogPath)
{
    if (!catalogPath) return std::nullopt;
    const QString rel = VaultPaths::storedAssetRelative(*catalogPath);
    if (rel.startsWith(QLatin1String("workplace/")) || rel.startsWith(QLatin1String(".plivet/markdowns/"))) return rel;
    return std::nullopt;
}

QString pendingTagsPath(const QString& root) { return root + QStringLiteral("/.plivet/folder-tags.json"); }

// {"<hash>": {"tags": [...], "hosted_path": "vault/..."}}; the path once the original is placed.
bool writePendingFolderTags(const QString& root, const PendingTags& pending, QString* error)
{
    QJsonObject o;
    const QHash<QString, QStringList>& tags = pending.tagsByHash();
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it) {
        QJsonObject entry{{QStringLiteral("tags"), QJsonArray::fromStringList(*it)}};
        const QString path = pending.hostedPaths().value(it.key());
        if (!path.isEmpty()) entry.insert(QStringLiteral("hosted_path"), path);
        o.insert(it.key(), entry);
    }
    return AtomicFile::write(pendingTagsPath(root), QJsonDocument(o).toJson(QJsonDocument::Compact), error);
}

// Catalog positions by one key, each key's in catalog order: the first record that matches is
// found without walking the whole catalog for every original tidied.
class RecordIndex {
public:
    void add(const QString& key, qsizetype at) { m_at[key].insert(at); }
    void remove(const QString& key, qsizetype at)
    {
        const auto it = m_at.find(key);
        if (it == m_at.end()) return;
        it->erase(at);
        if (it->empty()) m_at.erase(it);
    }
    std::optional<qsizetype> first(const QString& key) const
    {
        const auto it = m_at.constFind(key);
        if (it == m_at.constEnd()) return std::nullopt;
        return *it->begin();
    }

private:
    QHash<QString, std::set<qsizetype>> m_at;
};

class Consolidation {
public:
    Consolidation(QString root, const Clock& clock)
        : m_root(std::move(root)), m_bounds(VaultWalk::boundaries(m_root, QStringLiteral("vault"))), m_clock(clock)
    {
    }

    Result run()
    {
        m_pending = pendingFolderTags(m_root);
        const QStringList originals = collectLooseOriginals(m_root);
        if (originals.isEmpty()) return result();
        readCatalog();
        const QString vault = m_root + QStringLiteral("/vault");
        if (QFileInfo(vault).isDir()) indexTree(vault, m_root, m_index);
        QHash<QString, QStringList> found;
        for (const QString& original : originals) {
            const QString relative = VaultScanner::relativePath(m_root, original);
            if (relative.startsWith(QLatin1String("vault/"))) continue;
            const std::optional<QString> digest = VaultScanner::sha256File(original);
            if (!digest) {
                fail(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(original), readFailure(original)));
                continue;
            }
            m_digests.insert(original, digest->toLower());
            remember(folderTags(relative), digest->toLower(), found);
        }
        // Every folder tag is on disk before the first original leaves its folder: a run that
        // stops halfway must not lose the tags of the files already moved. Where they cannot be
        // kept, the originals they belong to stay where they are.
        const PendingTags before = m_pending;
        m_pending.add(found);
        if (m_pending.tagsByHash() != before.tagsByHash()) {
            QString error;
            if (!writePendingFolderTags(m_root, m_pending, &error)) {
                fail(cannotStore(pendingTagsPath(m_root), error));
                for (auto it = found.constBegin(); it != found.constEnd(); ++it)
                    if (before.tagsByHash().value(it.key()) != m_pending.tagsByHash().value(it.key())) m_unkept.insert(it.key());
            }
        }
        for (const QString& original : originals) place(original);
        // And where each went, which still names the record once keywords have changed its bytes.
        const QHash<QString, QString> pathsBefore = m_pending.hostedPaths();
        m_pending.add({}, m_placed);
        if (m_pending.hostedPaths() != pathsBefore) {
            QString error;
            if (!writePendingFolderTags(m_root, m_pending, &error)) fail(cannotStore(pendingTagsPath(m_root), error));
        }
        if (m_catalogUsable) VaultScanner::writeCatalog(m_catalog, m_root);
        pruneLeftoverFolders();
        return result();
    }

private:
    void readCatalog()
    {
        const QString path = VaultScanner::catalogPath(m_root);
        if (kindOf(path) == Kind::none) return;
        const std::optional<QByteArray> bytes = AtomicFile::read(path);
        std::optional<VaultCatalog> catalog = bytes ? VaultCatalog::fromJson(*bytes) : std::nullopt;
        if (catalog) m_catalog = std::move(*catalog);
        else m_catalogUsable = false;
        for (qsizetype at = 0; at < m_catalog.files.size(); ++at) indexRecord(at);
    }

    void indexRecord(qsizetype at)
    {
        const CatalogFile& record = m_catalog.files.at(at);
        if (record.fileHash) m_byHash.add(record.fileHash->toLower(), at);
        m_byPath.add(storedPathOf(record), at);
    }

    void unindexRecord(qsizetype at)
    {
        const CatalogFile& record = m_catalog.files.at(at);
        if (record.fileHash) m_byHash.remove(record.fileHash->toLower(), at);
        m_byPath.remove(storedPathOf(record), at);
    }

    static QString storedPathOf(const CatalogFile& record)
    {
        return VaultPaths::storedAssetRelative(record.filePath ? *record.filePath : record.path.value_or(QString()));
    }

    Result result() const
    {
        Result out;
        out.tagsByHash = m_pending.tagsByHash();
        out.hostedPaths = m_pending.hostedPaths();
        out.moved = m_moved;
        out.failure = m_failure;
        return out;
    }

    void fail(const QString& failure)
    {
        if (!m_failure) m_failure = failure;
    }

    // The stored path of an original whose content has folder tags.
    void placed(const QString& hash, const QString& storedRelative)
    {
        if (m_pending.tagsByHash().contains(hash)) m_placed.insert(hash, storedRelative);
    }

    void place(const QString& original)
    {
        const QString relative = VaultScanner::relativePath(m_root, original);
        const auto digest = m_digests.constFind(original);
        if (digest == m_digests.constEnd()) return;
        const QString hash = *digest;
        if (m_unkept.contains(hash)) return;
        const QFileInfo info(original);
        const qint64 size = info.exists() ? info.size() : 0;

        if (const auto stored = m_index.constFind(hash); stored != m_index.constEnd()) {
            alreadyStored(original, relative, hash, size, *stored);
            return;
        }
        const QDateTime date = placementDate(original, relative, m_clock);
        QString destinationRelative =
            VaultPaths::vaultRelative(hash, VaultPaths::lastPathComponent(original), date, m_clock);
        QString destination = VaultPaths::join(m_root, destinationRelative);
        if (kindOf(destination) != Kind::none) {
            const std::optional<QString> there = VaultScanner::sha256File(destination);
            if (there && there->toLower() == hash) {
                alreadyStored(original, relative, hash, size, destinationRelative);
                return;
            }
            destination = VaultPaths::uniqueURL(QFileInfo(destination).path(), VaultPaths::lastPathComponent(destination),
                                                m_clock);
            destinationRelative = VaultScanner::relativePath(m_root, destination);
        }
        // The month folder must really lie in this workspace (or in the vault the user linked to),
        // not at the end of another link: checked on the part that exists before anything is
        // created, and again once it is made.
        const QString folder = QFileInfo(destination).path();
        QString existing = folder;
        while (kindOf(existing) == Kind::none && existing.size() > m_root.size()) existing = QFileInfo(existing).path();
        if (!VaultWalk::isInsideAny(VaultWalk::resolved(existing), m_bounds)) return;
        try {
            FolderEntries::makeFolder(folder);
        } catch (const FileError& e) {
            fail(e.detail());
            return;
        }
        if (!VaultWalk::isInsideAny(VaultWalk::resolved(folder), m_bounds)) return;
        if (const std::optional<QString> reason = moveOriginal(original, destination)) {
            fail(cannotStore(original, *reason));
            return;
        }
        updateRecord(relative, hash, size, destinationRelative);
        m_index.insert(hash, destinationRelative);
        pointNote(hash, destinationRelative);
        VaultScanner::prepareOpenableCopy(destination);
        placed(hash, destinationRelative);
        ++m_moved;
    }

    void alreadyStored(const QString& original, const QString& relative, const QString& hash, qint64 size,
                       const QString& storedRelative)
    {
        const QString stored = VaultPaths::join(m_root, storedRelative);
        updateRecord(relative, hash, size, storedRelative);
        pointNote(hash, storedRelative);
        VaultScanner::prepareOpenableCopy(stored);
        placed(hash, storedRelative);
        if (QDir::cleanPath(original) == QDir::cleanPath(stored)) return;
        // To the trash, as every other copy of stored content goes: a wrong match stays recoverable.
        if (VaultScanner::discardCopy(original)) ++m_moved;
    }

    void updateRecord(const QString& relative, const QString& hash, qint64 size, const QString& newRelative)
    {
        if (!m_catalogUsable) return;
        // The first record in the catalog that holds this content or was at this path.
        std::optional<qsizetype> at = hash.isEmpty() ? std::nullopt : m_byHash.first(hash);
        if (const std::optional<qsizetype> byPath = m_byPath.first(relative); byPath && (!at || *byPath < *at))
            at = byPath;
        if (!at) return;
        unindexRecord(*at);
        CatalogFile& record = m_catalog.files[*at];
        record.filePath = newRelative;
        record.path = newRelative;
        record.filename = VaultPaths::lastPathComponent(newRelative);
        record.fileHash = hash;
        record.byteSize = size;
        if (!record.originalPath) record.originalPath = relative;
        indexRecord(*at);
    }

    void pointNote(const QString& hash, const QString& hostedRelative) const
    {
        if (!m_catalogUsable) return;
        const std::optional<qsizetype> at = m_byHash.first(hash);
        if (!at) return;
        const CatalogFile& record = m_catalog.files.at(*at);
        const QString note = VaultPaths::resolveMarkdownRelative(m_root, record.id, record.filename,
                                                                 trustedNotePath(record.markdownPath));
        VaultScanner::patchMarkdownHostedPath(m_root, note, hostedRelative);
    }

    void pruneLeftoverFolders() const
    {
        for (const QString& name : visibleNames(m_root)) {
            if (VaultPaths::reservedTopLevelFolders().contains(name)) continue;
            const QString path = m_root + u'/' + name;
            if (kindOf(path) == Kind::folder && !hasIWorkExtension(path) && !VaultScanner::isPackage(path))
                pruneEmptyTree(path);
        }
    }

    static void pruneEmptyTree(const QString& folder)
    {
        // An unreadable folder lists nothing; its second listing below fails too and keeps it.
        for (const QString& name : visibleNames(folder)) {
            const QString path = folder + u'/' + name;
            if (kindOf(path) == Kind::folder && !hasIWorkExtension(path) && !VaultScanner::isPackage(path))
                pruneEmptyTree(path);
        }
        const std::optional<QStringList> left = FolderEntries::names(folder);
        if (!left) return;
        for (const QString& name : *left)
            if (!isDisposableHidden(folder, name)) return;  // visible items, or hidden user data
        for (const QString& name : *left) QFile::remove(folder + u'/' + name);
        QDir().rmdir(folder);
    }

    const QString m_root;
    const QStringList m_bounds;  // where originals may be placed: the root, a linked vault
    const Clock& m_clock;
    VaultCatalog m_catalog;
    bool m_catalogUsable = true;
    RecordIndex m_byHash;  // lower-case content hash -> records
    RecordIndex m_byPath;  // stored path, as the workspace-relative form -> records
    QHash<QString, QString> m_index;  // lower-case hash -> stored relative path under "vault"
    QHash<QString, QString> m_digests;  // original -> lower-case hash
    PendingTags m_pending;                // this run's folder tags and those of runs not yet settled
    QSet<QString> m_unkept;               // content whose tags could not be put on disk: it stays
    QHash<QString, QString> m_placed;     // lower-case hash -> stored path, for tagged content
    int m_moved = 0;
    std::optional<QString> m_failure;
};

}  // namespace

void PendingTags::add(const QHash<QString, QStringList>& tagsByHash, const QHash<QString, QString>& hostedPaths)
{
    for (auto it = tagsByHash.constBegin(); it != tagsByHash.constEnd(); ++it) {
        if (it->isEmpty()) continue;
        QStringList& entry = m_tags[it.key().toLower()];
        entry = AutoTagger::uniqued(entry + *it);
    }
    for (auto it = hostedPaths.constBegin(); it != hostedPaths.constEnd(); ++it) {
        const QString hash = it.key().toLower();
        const QString path = VaultPaths::storedAssetRelative(*it);
        if (!m_tags.contains(hash) || path.isEmpty()) continue;
        if (const auto was = m_paths.constFind(hash); was != m_paths.constEnd()) m_hashAt.remove(*was);
        m_paths.insert(hash, path);
        m_hashAt.insert(path, hash);
    }
}

QStringList PendingTags::tagsFor(const QString& filePath, const QString& contentHash) const
{
    QStringList out = m_tags.value(contentHash.toLower());
    const auto at = m_hashAt.constFind(VaultPaths::storedAssetRelative(filePath));
    if (at != m_hashAt.constEnd() && *at != contentHash.toLower()) out += m_tags.value(*at);
    return out;
}

PendingTags pendingFolderTags(const QString& root)
{
    PendingTags out;
    const std::optional<QByteArray> bytes = AtomicFile::read(pendingTagsPath(VaultWalk::resolved(root)), 64ll * 1024 * 1024);
    if (!bytes) return out;
    const QJsonObject o = QJsonDocument::fromJson(*bytes).object();
    QHash<QString, QStringList> tags;
    QHash<QString, QString> paths;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        // An entry is its tags alone where an earlier version wrote it.
        const QJsonArray list = it->isArray() ? it->toArray() : it->toObject().value(QStringLiteral("tags")).toArray();
        QStringList entry;
        for (const QJsonValue& v : list)
            if (v.isString() && !v.toString().isEmpty()) entry.append(v.toString());
        if (entry.isEmpty()) continue;
        tags.insert(it.key(), entry);
        const QJsonValue path = it->toObject().value(QStringLiteral("hosted_path"));
        if (path.isString()) paths.insert(it.key(), path.toString());
    }
    out.add(tags, paths);
    return out;
}

void settleFolderTags(const QString& root, const PendingTags& pending, const QList<VaultFile>& saved)
{
    const QString resolved = VaultWalk::resolved(root);
    if (pending.isEmpty()) {
        if (kindOf(pendingTagsPath(resolved)) != Kind::none) QFile::remove(pendingTagsPath(resolved));
        return;
    }
    QMultiHash<QString, const VaultFile*> byHash;
    QHash<QString, const VaultFile*> byPath;
    for (const VaultFile& f : saved) {
        if (!f.contentHash.isEmpty()) byHash.insert(f.contentHash.toLower(), &f);
        byPath.insert(VaultPaths::storedAssetRelative(f.filePath), &f);
    }
    // Applying the tags would change nothing of the record.
    const auto holds = [](const VaultFile& f, const QStringList& tags) {
        return AutoTagger::uniqued(f.tags + tags) == AutoTagger::uniqued(f.tags);
    };
    QHash<QString, QStringList> leftTags;
    QHash<QString, QString> leftPaths;
    const QHash<QString, QStringList>& all = pending.tagsByHash();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        const QString path = pending.hostedPaths().value(it.key());
        QList<const VaultFile*> records = byHash.values(it.key());
        if (const VaultFile* at = path.isEmpty() ? nullptr : byPath.value(path)) records.append(at);
        if (records.isEmpty()) {
            // No file left to carry them: what is still loose is tagged again when it is tidied.
            if (path.isEmpty() || kindOf(VaultPaths::join(resolved, path)) == Kind::none) continue;
        } else if (std::any_of(records.cbegin(), records.cend(), [&](const VaultFile* f) { return holds(*f, *it); })) {
            continue;
        }
        leftTags.insert(it.key(), *it);
        if (!path.isEmpty()) leftPaths.insert(it.key(), path);
    }
    if (leftTags.isEmpty()) {
        QFile::remove(pendingTagsPath(resolved));
        return;
    }
    if (leftTags == all && leftPaths == pending.hostedPaths()) return;
    PendingTags left;
    left.add(leftTags, leftPaths);
    writePendingFolderTags(resolved, left, nullptr);
}

QStringList collectLooseOriginals(const QString& resolvedRoot)
{
    QStringList out;
    for (const QString& name : visibleNames(resolvedRoot)) {
        if (VaultPaths::reservedTopLevelFolders().contains(name)) continue;
        collectEntry(resolvedRoot + u'/' + name, out);
    }
    // With no link followed every path is already its resolved form; each appears once.
    return out;
}

std::optional<QDateTime> dateFromManagedPath(const QString& relative, const Clock& clock)
{
    const QStringList pieces = relative.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() < 3) return std::nullopt;
    if (pieces[0] != QLatin1String("files") && pieces[0] != QLatin1String("vault")) return std::nullopt;
    if (pieces[1].size() != 4) return std::nullopt;
    const std::optional<int> year = wholeNumber(pieces[1]);
    const std::optional<int> month = wholeNumber(pieces[2]);
    if (!year || *year < 1990 || *year > 2100 || !month || *month < 1 || *month > 12) return std::nullopt;
    return LocalCalendar::startOfDay(QDate(*year, *month, 15), clock.timeZone());
}

QStringList folderTags(const QString& relative)
{
    const QStringList pieces = relative.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() < 2) return {};
    const QString& top = pieces.first();
    static const QSet<QString> excluded{QStringLiteral("files"), QStringLiteral("vault"), QStringLiteral("dreams"),
                                        QStringLiteral("summaries")};
    if (excluded.contains(top) || AutoTagger::isRejected(top) || isAllNumeric(top)) return {};
    return {top};
}

QDateTime placementDate(const QString& path, const QString& relative, const Clock& clock)
{
    if (const std::optional<QDateTime> captured = EXIFManager::parseDate(EXIFManager::read(path).capturedAt))
        return *captured;
    if (const std::optional<QDateTime> managed = dateFromManagedPath(relative, clock)) return *managed;
    // A copy made here is born when it was copied (the system cannot carry a creation time
    // over, while copies keep the modification time): the earlier of the two is the nearest to
    // when the content was made.
    const QFileInfo info(path);
    const QDateTime born = info.birthTime();
    const QDateTime modified = info.lastModified();
    if (born.isValid() && (!modified.isValid() || born <= modified)) return born;
    if (modified.isValid()) return modified;
    return clock.now();
}

Result consolidate(const QString& root, const Clock& clock)
{
    const QString resolvedRoot = VaultWalk::resolved(root);
    if (resolvedRoot.isEmpty()) return {};
    return Consolidation(resolvedRoot, clock).run();
}

}  // namespace VaultConsolidator
