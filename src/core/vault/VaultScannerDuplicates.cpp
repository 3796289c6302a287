// One stored copy per content: finding the stored file of a digest, collapsing duplicate records.
#include "vault/VaultScanner.h"

#include "foundation/Text.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/FileStates.h"
#include "vault/VaultPaths.h"
#include "vault/VaultWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <functional>
#include <vector>

namespace VaultScanner {

namespace {

std::optional<QString> namePrefix(const VaultFile& f)
{
    if (std::optional<QString> p = filenameHash8(f.filename)) return p;
    return filenameHash8(f.filePath);
}

bool isCopy(const VaultFile& f)
{
    return isFinderCopyName(withoutHashPrefix(f.filename)) || isFinderCopyName(f.filename);
}

// Record positions by key, in record order. Most keys belong to one record, so a key's list is
// made only once a second record shares it.
class Groups {
public:
    explicit Groups(qsizetype expected) { m_first.reserve(expected); }
    void add(const QString& key, qsizetype position)
    {
        qsizetype& first = m_first[key];  // one more than the first record's position; 0: none yet
        if (first == 0) {
            first = position + 1;
            return;
        }
        QList<qsizetype>& group = m_shared[key];
        if (group.isEmpty()) group.append(first - 1);
        group.append(position);
    }
    // The groups of two or more records, in the order of their keys.
    std::vector<const QList<qsizetype>*> inKeyOrder() const
    {
        std::vector<std::pair<QString, const QList<qsizetype>*>> keyed;
        for (auto it = m_shared.cbegin(); it != m_shared.cend(); ++it) keyed.emplace_back(it.key(), &it.value());
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<const QList<qsizetype>*> out;
        out.reserve(keyed.size());
        for (const auto& [key, positions] : keyed) out.push_back(positions);
        return out;
    }

private:
    QHash<QString, qsizetype> m_first;
    QHash<QString, QList<qsizetype>> m_shared;
};

bool isNotePath(const QString& markdownPath)
{
    const QString rel = VaultPaths::storedAssetRelative(markdownPath);
    return rel.startsWith(QLatin1String("workplace/")) || rel.startsWith(QLatin1String(".plivet/markdowns/"));
}

}  // namespace

bool discardCopy(const QString& path)
{
    // The desktop trash lives in the user's data folder, which the trash call does not create.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (QFile::moveToTrash(path)) return true;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

namespace {

// Each stored file or package under the root's "vault" whose name begins with eight hex digits,
// with those digits, in walk order.
void walkHashNamedFiles(const QString& root, const std::function<void(const QString& path, const QString& prefix)>& visit)
{
    const QString vault = QStringLiteral("vault");
    const QStringList boundaries = VaultWalk::boundaries(root, vault);
    if (boundaries.isEmpty()) return;
    VaultWalk::walk(VaultPaths::join(root, vault), boundaries, [&](const VaultWalk::Item& item) {
        if (!item.isFile() && !isPackage(item.path)) return;
        if (const std::optional<QString> prefix = filenameHash8(VaultPaths::lastPathComponent(item.path))) visit(item.path, *prefix);
    });
}

}  // namespace

QSet<QString> storedHashPrefixes(const QString& root)
{
    // A file edited since it was stored no longer holds the content its name was made from.
    const QSet<QString> edited = FileStates::editedFiles(root);
    QSet<QString> prefixes;
    walkHashNamedFiles(root, [&](const QString& path, const QString& prefix) {
        if (!edited.contains(path)) prefixes.insert(prefix);
    });
    return prefixes;
}

std::optional<QString> findFile(const QString& root, const QString& contentHash)
{
    const QString prefix = hashPrefix8(contentHash);
    if (prefix.size() != 8) return std::nullopt;
    const QSet<QString> edited = FileStates::editedFiles(root);
    std::optional<QString> found;
    std::optional<QString> fallback;
    walkHashNamedFiles(root, [&](const QString& path, const QString& named) {
        if (found || named != prefix) return;
        const std::optional<QString> hash = sha256File(path);
        if (hash && hashesMatch(*hash, contentHash)) {
            found = path;
            return;
        }
        if (!fallback && !edited.contains(path)) fallback = path;
    });
    return found ? found : fallback;
}

QStringList collapseDuplicateContent(const QString& root, QList<VaultFile>& files, bool* triedRemoving)
{
    if (triedRemoving) *triedRemoving = false;
    // The stored originals' folder may be a link the user made (a bigger disk).
    const QStringList boundaries = VaultWalk::boundaries(root, QStringLiteral("vault"));
    const QString vaultFolder = boundaries.isEmpty() ? QString() : VaultWalk::resolved(VaultPaths::join(root, QStringLiteral("vault")));

    Groups byHash(files.size());
    Groups byPrefix(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Read through const access: the list may be shared (the scan's memo holds it), and is
        // copied only when a record is written.
        QString used = hexDigitsLowered(files.at(i).contentHash);
        if (used.size() != 64) {
            // Only files inside the workspace are read; a link out of it is never followed.
            const QString url = files.at(i).physicalURL;
            if (VaultWalk::isInsideAny(VaultWalk::resolved(url), boundaries)) {
                if (const std::optional<QString> digest = sha256File(url)) {
                    files[i].contentHash = digest->toLower();
                    used = files.at(i).contentHash;
                }
            }
        }
        if (used.size() >= 16) byHash.add(used, i);
        if (const std::optional<QString> prefix = namePrefix(files.at(i))) byPrefix.add(*prefix, i);
    }

    std::vector<bool> kept(files.size(), true);
    QHash<qsizetype, QStringList> mergedTags;
    QStringList names;

    // `sameContentOnly`: a shared name prefix alone is no proof of one content (camera names
    // such as 20240501_a.jpg start with eight digits too), so such a group only takes in
    // records whose hashes agree with the winner's.
    const auto collapseGroup = [&](const QList<qsizetype>& positions, bool sameContentOnly) {
        QList<qsizetype> live;
        for (const qsizetype p : positions)
            if (kept[p]) live.append(p);
        if (live.size() < 2) return;
        std::stable_sort(live.begin(), live.end(), [&](qsizetype x, qsizetype y) {
            const VaultFile& a = files[x];
            const VaultFile& b = files[y];
            const bool copyA = isCopy(a);
            const bool copyB = isCopy(b);
            if (copyA != copyB) return !copyA;
            if (a.id == b.id) return Text::graphemeCount(a.filename) < Text::graphemeCount(b.filename);
            return a.id < b.id;
        });
        const qsizetype winner = live.first();
        QStringList merged = files[winner].tags;
        const QString winnerNote = VaultPaths::join(root, files[winner].markdownPath);
        for (qsizetype k = 1; k < live.size(); ++k) {
            const qsizetype r = live[k];
            const VaultFile& other = files[r];
            if (sameContentOnly && !hashesMatch(other.contentHash, files[winner].contentHash)) continue;
            // Only stored originals are ever removed.
            if (!VaultWalk::isInside(VaultWalk::resolved(other.physicalURL), vaultFolder)) continue;
            if (triedRemoving) *triedRemoving = true;
            if (!discardCopy(other.physicalURL)) continue;
            merged = AutoTagger::uniqued(merged + other.tags);
            kept[r] = false;
            names.append(withoutHashPrefix(other.filename));
            const QString note = VaultPaths::join(root, other.markdownPath);
            if (note != winnerNote && isNotePath(other.markdownPath)) QFile::remove(note);
        }
        if (merged != files[winner].tags) mergedTags.insert(winner, merged);
    };
    // Groups in the order of their keys, so they are visited in one fixed order; a single record
    // has nothing to collapse.
    for (const QList<qsizetype>* positions : byHash.inKeyOrder()) collapseGroup(*positions, false);
    for (const QList<qsizetype>* positions : byPrefix.inKeyOrder()) collapseGroup(*positions, true);

    for (auto it = mergedTags.constBegin(); it != mergedTags.constEnd(); ++it) {
        VaultFile& w = files[it.key()];
        w.tags = it.value();
        // The front matter takes the merged tags; the body (extracted text, a summary) stays.
        const QString body = CompanionNote::markdownSummaryPreservingBody(root, w.markdownPath);
        persistBinding(root, w.id, w.filename, w.filePath, w.tags, CompanionNote::isPlaceholderBody(body) ? QString() : body);
    }

    if (names.isEmpty()) return names;
    QList<VaultFile> remaining;
    remaining.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        if (kept[i]) remaining.append(std::move(files[i]));
    files = std::move(remaining);
    return names;
}

}  // namespace VaultScanner
