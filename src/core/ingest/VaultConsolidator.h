#pragma once

#include "foundation/Clock.h"
#include "vault/VaultFile.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Tidies the originals that were put into the workspace by hand (a folder of pictures next to
// "vault", files laid out in "files/<year>/<month>") before each scan: each one moves into the
// month folder of "vault" under the stored-file name rule, or goes to the trash when its content is
// stored already; catalog records and companion notes follow it; the name of the top-level folder
// it came from becomes a tag; folders it leaves empty go.
//
// No symbolic link is followed but a "vault" that is itself one (the user keeps the stored files
// on a bigger disk): a link and whatever it leads to are neither collected, hashed, moved nor
// pruned. Paths are taken against the workspace root with its links resolved. A copy of content
// that is stored already goes to the user's trash (deleted where there is none). A folder
// that still holds hidden entries other than a file manager's folder settings (".DS_Store",
// ".directory") is never removed, so a ".git" and the like survive. Stateless; synchronous; runs
// on the store's background refresh task.
namespace VaultConsolidator {

struct Result {
    // Lower-case content hash (as the original was tidied) -> tags from the folder names its
    // originals came from.
    QHash<QString, QStringList> tagsByHash;
    // Lower-case content hash -> the stored path its original went to, or of the stored copy it
    // matched: the record the tags belong to even once its content has changed (keywords).
    QHash<QString, QString> hostedPaths;
    // Originals moved into "vault" or trashed as already stored.
    int moved = 0;
    // The first original that could not be tidied, in the file system's words, with its path.
    std::optional<QString> failure;
};

// Never fails: what cannot be done to one original leaves it where it is for the next run, and
// the first such original is named in `failure`. A workspace without loose originals costs one
// listing of its folders; nothing is read or written. A catalog that exists but cannot be decoded
// is left as it is (the scan keeps it aside).
Result consolidate(const QString& root, const Clock& clock = Clock::system());

// Folder tags that no saved catalog holds yet, each known by the content hash its original had
// when it was tidied (before anything wrote keywords into it) and by the stored path it went to.
class PendingTags {
public:
    void add(const QHash<QString, QStringList>& tagsByHash, const QHash<QString, QString>& hostedPaths = {});
    bool isEmpty() const { return m_tags.isEmpty(); }
    const QHash<QString, QStringList>& tagsByHash() const { return m_tags; }
    const QHash<QString, QString>& hostedPaths() const { return m_paths; }
    // The tags of the record stored at `filePath` with `contentHash`: those of the original put
    // at that path and those of originals of that content.
    QStringList tagsFor(const QString& filePath, const QString& contentHash) const;

private:
    QHash<QString, QStringList> m_tags;  // lower-case hash -> tags
    QHash<QString, QString> m_paths;     // lower-case hash -> stored path
    QHash<QString, QString> m_hashAt;    // stored path -> lower-case hash
};

// The pending tags are kept in ".plivet/folder-tags.json": written before the first original
// moves, again with the stored paths once they are placed, and read by every run until settled.
PendingTags pendingFolderTags(const QString& root);
// After a catalog holding `saved` was written: the pending file keeps only the tags that the
// catalog does not hold yet, for files still in the workspace, and goes once none is left.
void settleFolderTags(const QString& root, const PendingTags& pending, const QList<VaultFile>& saved);

// The loose originals under the resolved root, in listing order (code points), each top-level
// entry followed by the items of its tree: files that are not zip archives and iWork document
// packages, outside the reserved top-level folders, not hidden, not inside a package.
QStringList collectLooseOriginals(const QString& resolvedRoot);
// "files|vault/<1990-2100>/<1-12>/…" -> the 15th of that month at local midnight.
std::optional<QDateTime> dateFromManagedPath(const QString& relative, const Clock& clock = Clock::system());
// The tag a workspace-relative path gives: the name of its top-level folder unless it is "files",
// "vault", "dreams" or "summaries", rejected as a tag, or made of numeric characters only. A file
// lying in the root gives none.
QStringList folderTags(const QString& relative);
// Where an original is filed: its capture date, the managed path's month, its creation date (the
// modification date when that is earlier: a copy here is born when copied), now.
QDateTime placementDate(const QString& path, const QString& relative, const Clock& clock = Clock::system());

}  // namespace VaultConsolidator
