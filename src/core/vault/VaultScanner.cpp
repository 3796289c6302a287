#include "vault/VaultScanner.h"

#include "extract/DocumentExtractor.h"
#include "foundation/AtomicFile.h"
#include "foundation/MadeStamp.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "foundation/WrittenBytes.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/FileStates.h"
#include "vault/LastMade.h"
#include "vault/VaultPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace VaultScanner {

namespace {

bool isAsciiHexDigit(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether the patch would leave the note as it is, told from its bytes: no hosted path to
// write, no "hosted_path:" at all, or the first one reads the quoted path already. The patch
// looks for that key's first occurrence followed by a quoted value, and the quoted path is one,
// so it would find this line and leave it. An ASCII key found in the bytes is found at the same
// place in their UTF-8 decoding; bytes that do not decode are left as they are anyway.
bool readsHostedPath(const QByteArray& bytes, const QString& hostedRelative)
{
    const QString hosted = VaultPaths::storedAssetRelative(hostedRelative);
    if (hosted.isEmpty()) return true;
    static const QByteArray key = QByteArrayLiteral("hosted_path:");
    const qsizetype at = bytes.indexOf(key);
    if (at < 0) return true;
    const QByteArray line = key + ' ' + CompanionNote::quoted(hosted).toUtf8();
    return QByteArrayView(bytes).sliced(at).startsWith(line);
}

}  // namespace

QString hashPrefix8(const QString& contentHash) { return hexDigitsLowered(contentHash).left(8); }

std::optional<QString> filenameHash8(const QString& nameOrPath)
{
    const QString last = VaultPaths::lastPathComponent(nameOrPath);
    if (last.size() < 9 || last[8] != u'_') return std::nullopt;
    for (qsizetype i = 0; i < 8; ++i) {
        if (!isAsciiHexDigit(last[i])) return std::nullopt;
    }
    return last.left(8).toLower();
}

QString withoutHashPrefix(const QString& nameOrPath)
{
    const QString last = VaultPaths::lastPathComponent(nameOrPath);
    return filenameHash8(last) ? last.mid(9) : last;
}

QList<VaultTreeNode::Ptr> buildTree(const QList<VaultFile>& files)
{
    static const QString ungrouped = QStringLiteral("未分组");
    QHash<QString, VaultTreeNode::Ptr> years;
    for (const VaultFile& file : files) {
        const QStringList parts = file.filePath.split(u'/', Qt::SkipEmptyParts);
        const QString rootLabel = !parts.isEmpty() && (parts[0] == QLatin1String("vault") || parts[0] == QLatin1String("files"))
                                      ? parts[0]
                                      : QStringLiteral("vault");
        const QString year = parts.size() >= 2 ? parts[1] : ungrouped;
        const QString month = parts.size() >= 3 ? parts[2] : QStringLiteral("00");

        VaultTreeNode::Ptr& yearNode = years[year];
        if (!yearNode) yearNode = VaultTreeNode::make(QStringLiteral("y-") + year, year, rootLabel + u'/' + year);

        const QString monthId = QStringLiteral("m-") + year + u'-' + month;
        VaultTreeNode::Ptr monthNode;
        for (const VaultTreeNode::Ptr& child : std::as_const(yearNode->children)) {
            if (child->id() == monthId) {
                monthNode = child;
                break;
            }
        }
        if (!monthNode) {
            monthNode = VaultTreeNode::make(monthId, month, rootLabel + u'/' + year + u'/' + month);
            yearNode->children.append(monthNode);
        }
        monthNode->children.append(VaultTreeNode::make(QStringLiteral("f-") + QString::number(file.id),
                                                       withoutHashPrefix(file.filename), file.filePath, {}, file));
    }
    QList<VaultTreeNode::Ptr> out = years.values();
    std::sort(out.begin(), out.end(), [](const VaultTreeNode::Ptr& a, const VaultTreeNode::Ptr& b) {
        return Text::compareCodePoints(a->name(), b->name()) > 0;
    });
    return out;
}

QString catalogPath(const QString& root) { return VaultPaths::join(root, QStringLiteral(".plivet/catalog.json")); }

namespace {

// The fields a catalog record holds; a record's date and display forms are none of them.
bool sameCatalogRecord(const VaultFile& a, const VaultFile& b)
{
    return a.id == b.id && a.filename == b.filename && a.filePath == b.filePath && a.tags == b.tags &&
           a.contentHash == b.contentHash && a.markdownPath == b.markdownPath && a.originalPath == b.originalPath &&
           a.byteSize == b.byteSize && a.width == b.width && a.height == b.height && a.tagLanguages == b.tagLanguages;
}

QByteArray catalogBytes(const QList<VaultFile>& files, qint64 nextFileId)
{
    VaultCatalog catalog;
    catalog.files.reserve(files.size());
    for (const VaultFile& f : files) catalog.files.append(catalogRecord(f));
    catalog.nextFileId = nextFileId;
    catalog.nextFileId = catalog.nextFreeId();
    return catalog.encoded();
}

// The catalog of some records: its bytes until they are written, then only what tells them.
struct MadeCatalog {
    std::optional<QByteArray> bytes;
    AtomicFile::Written written;
    // The digest of the records it was made from, once worked out for a stamp.
    QByteArray inputs;
};

MadeCatalog madeCatalog(const QList<VaultFile>& files, qint64 nextFileId)
{
    MadeCatalog out{catalogBytes(files, nextFileId), {}};
    out.written = AtomicFile::writtenOf(*out.bytes);
    return out;
}

LastMade<MadeCatalog>& lastCatalog()
{
    static LastMade<MadeCatalog> last(sameCatalogRecord);
    return last;
}

// The catalog's inputs: every field sameCatalogRecord compares, and the next id.
QByteArray catalogInputs(const QList<VaultFile>& files, qint64 nextFileId)
{
    // Another output version for the same records: change the version here.
    MadeStamp::Inputs in("catalog 1");
    in.add(nextFileId);
    in.add(qint64(files.size()));
    const auto optional = [&](const std::optional<qint64>& n) {
        in.add(qint64(n.has_value()));
        in.add(n.value_or(0));
    };
    for (const VaultFile& f : files) {
        in.add(f.id);
        in.add(f.filename);
        in.add(f.filePath);
        in.add(qint64(f.tags.size()));
        for (const QString& t : f.tags) in.add(t);
        in.add(f.contentHash);
        in.add(f.markdownPath);
        in.add(qint64(f.originalPath.has_value()));
        in.add(f.originalPath.value_or(QString()));
        in.add(f.byteSize);
        optional(f.width);
        optional(f.height);
        in.add(qint64(f.tagLanguages.size()));
        for (auto it = f.tagLanguages.cbegin(); it != f.tagLanguages.cend(); ++it) {
            in.add(it.key());
            in.add(it.value());
        }
    }
    return in.digest();
}

QByteArray stampOf(const AtomicFile::Written& written)
{
    return QByteArray::number(written.size) + ' ' + written.digest;
}

// What the catalog file says it was made from these records with, as the bytes it then held.
std::optional<AtomicFile::Written> stampedCatalog(const QString& root, const QByteArray& inputs)
{
    const std::optional<QByteArray> made = MadeStamp::made(catalogPath(root), inputs);
    const qsizetype space = made ? made->indexOf(' ') : -1;
    if (space < 0) return std::nullopt;
    bool ok = false;
    const qint64 size = made->left(space).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return AtomicFile::Written{size, made->mid(space + 1)};
}

// The catalog of these records, kept for the next call with them. With a root whose catalog was
// stamped as made from the same records, that stamp stands for the bytes (checked against the
// file before the write is left out).
std::shared_ptr<const MadeCatalog> catalogFor(const QList<VaultFile>& files, qint64 nextFileId, const QString& root)
{
    return lastCatalog().get(files, quint64(nextFileId), [&] {
        if (root.isEmpty() || !Shortcuts::on(Shortcuts::unchangedWrites)) return madeCatalog(files, nextFileId);
        QByteArray inputs = catalogInputs(files, nextFileId);
        if (std::optional<AtomicFile::Written> stamped = stampedCatalog(root, inputs))
            return MadeCatalog{std::nullopt, std::move(*stamped), std::move(inputs)};
        MadeCatalog made = madeCatalog(files, nextFileId);
        made.inputs = std::move(inputs);
        return made;
    });
}

// For the next process that finds these records: what it would make is in the file.
void stampCatalog(const QString& path, const MadeCatalog& made, const QList<VaultFile>& files, qint64 nextFileId)
{
    MadeStamp::keep(path, made.inputs.isEmpty() ? catalogInputs(files, nextFileId) : made.inputs, stampOf(made.written));
}

// The same catalog once its bytes are in the file.
std::shared_ptr<const MadeCatalog> writtenCatalog(const MadeCatalog& made)
{
    return std::make_shared<const MadeCatalog>(MadeCatalog{std::nullopt, made.written, made.inputs});
}

}  // namespace

void prepareCatalog(const QList<VaultFile>& files, qint64 nextFileId, const QString& root)
{
    const std::shared_ptr<const MadeCatalog> made = catalogFor(files, nextFileId, root);
    // Bytes the file holds already need not be held until the write finds them there.
    if (!root.isEmpty() && made->bytes && AtomicFile::stillHolds(catalogPath(root), made->written)) {
        stampCatalog(catalogPath(root), *made, files, nextFileId);
        lastCatalog().replace(made, writtenCatalog(*made));
    }
}

bool persistCatalog(const QString& root, const QList<VaultFile>& files, qint64 nextFileId, QString* error)
{
    const QString path = catalogPath(root);
    std::shared_ptr<const MadeCatalog> made = catalogFor(files, nextFileId, root);
    // Written before: the file is left alone while it holds those bytes, else they are made again.
    if (!made->bytes && !AtomicFile::stillHolds(path, made->written)) {
        MadeCatalog again = madeCatalog(files, nextFileId);
        again.inputs = made->inputs;
        made = std::make_shared<const MadeCatalog>(std::move(again));
    }
    if (made->bytes) {
        if (!AtomicFile::writeIfChanged(path, *made->bytes, error)) return false;
        stampCatalog(path, *made, files, nextFileId);
        // The catalog's bytes are many megabytes over a large workspace; what tells them is enough.
        lastCatalog().replace(made, writtenCatalog(*made));
    }
    // Let go before the states are encoded, the other large text of this write.
    made.reset();
    // What is known of the files' bytes goes beside it; without it a file is only hashed again.
    FileStates::persist(root, files);
    return true;
}

CatalogFile catalogRecord(const VaultFile& f)
{
    CatalogFile r;
    r.id = f.id;
    r.filename = f.filename;
    r.filePath = f.filePath;
    r.path = f.filePath;
    r.tags = f.tags;
    r.fileHash = f.contentHash;
    r.markdownPath = f.markdownPath;
    r.originalPath = f.originalPath;
    r.byteSize = f.byteSize;
    r.width = f.width;
    r.height = f.height;
    if (!f.tagLanguages.isEmpty()) r.tagLanguages = f.tagLanguages;
    return r;
}

bool persistProgress(const QString& root, const VaultCatalog& before, const QList<VaultFile>& recorded, qint64 nextFileId)
{
    QSet<qint64> ids;
    ids.reserve(recorded.size());
    for (const VaultFile& f : recorded) ids.insert(f.id);
    VaultCatalog progress;
    progress.files.reserve(before.files.size() + recorded.size());
    for (const CatalogFile& r : before.files)
        if (!ids.contains(r.id)) progress.files.append(r);
    // After the records not reached yet, so that where both name one path or hash the new one wins.
    for (const VaultFile& f : recorded) progress.files.append(catalogRecord(f));
    progress.nextFileId = std::max(nextFileId, before.nextFreeId());
    progress.nextFileId = progress.nextFreeId();
    return writeCatalog(progress, root);
}

bool writeCatalog(const VaultCatalog& catalog, const QString& root, QString* error)
{
    if (catalog.version == 1) return AtomicFile::writeIfChanged(catalogPath(root), catalog.encoded(), error);
    VaultCatalog out = catalog;
    out.version = 1;
    return AtomicFile::writeIfChanged(catalogPath(root), out.encoded(), error);
}

VaultCatalog readCatalog(const QString& root, bool* movedAside)
{
    const QString path = catalogPath(root);
    if (movedAside) *movedAside = false;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return {};
    if (const std::optional<QByteArray> bytes = AtomicFile::read(path)) {
        if (std::optional<VaultCatalog> catalog = VaultCatalog::fromJson(*bytes)) return std::move(*catalog);
    }
    // A catalog that is there but cannot be read or decoded is kept aside, so the next write
    // does not destroy it.
    const bool moved = !AtomicFile::moveAside(path).isEmpty();
    if (movedAside) *movedAside = moved;
    return {};
}

void persistBinding(const QString& root, qint64 fileId, const QString& filename, const QString& hostedRelative,
                    const QStringList& tags, const QString& extractedText)
{
    const QString path = VaultPaths::join(root, VaultPaths::markdownRelative(fileId, filename));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString body = AutoTagger::markdownBody(VaultPaths::deletingPathExtension(filename), tags, extractedText);
    AtomicFile::writeIfChanged(path, CompanionNote::noteText(fileId, filename, hostedRelative, tags, body).toUtf8(), nullptr, false);
}

std::optional<QStringList> tagsFromMarkdown(const QString& notePath)
{
    const std::optional<QByteArray> bytes = AtomicFile::read(notePath);
    if (!bytes) return std::nullopt;
    return tagsFromNoteBytes(*bytes);
}

std::optional<QStringList> tagsFromNoteBytes(const QByteArray& bytes)
{
    const std::optional<QString> text = DocumentExtractor::decodeUtf8(bytes);
    if (!text) return std::nullopt;
    return CompanionNote::tagsFromText(*text);
}

void patchMarkdownHostedPath(const QString& root, const QString& markdownRelative, const QString& hostedRelative)
{
    patchNoteHostedPath(root, markdownRelative, AtomicFile::read(VaultPaths::join(root, markdownRelative)), hostedRelative);
}

bool leavesNoteAsItIs(const QByteArray& bytes, const QString& hostedRelative)
{
    if (Shortcuts::on(Shortcuts::hostedPathCheck) && readsHostedPath(bytes, hostedRelative)) return true;
    const std::optional<QString> text = DocumentExtractor::decodeUtf8(bytes);
    return !text || !CompanionNote::patchedHostedPath(*text, hostedRelative);
}

std::optional<QByteArray> patchNoteHostedPath(const QString& root, const QString& markdownRelative,
                                              const std::optional<QByteArray>& bytes, const QString& hostedRelative)
{
    if (!bytes) return std::nullopt;
    if (Shortcuts::on(Shortcuts::hostedPathCheck) && readsHostedPath(*bytes, hostedRelative)) return bytes;
    const std::optional<QString> text = DocumentExtractor::decodeUtf8(*bytes);
    if (!text) return bytes;
    const std::optional<QString> patched = CompanionNote::patchedHostedPath(*text, hostedRelative);
    if (!patched) return bytes;
    const QByteArray out = patched->toUtf8();
    // A patch that could not be written leaves the note as it was.
    if (!AtomicFile::write(VaultPaths::join(root, markdownRelative), out, nullptr, false)) return std::nullopt;
    return out;
}

}  // namespace VaultScanner
