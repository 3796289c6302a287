#pragma once

#include "foundation/Clock.h"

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
    // Lower-case content hash -> tags from the folder names its originals came from.
    QHash<QString, QStringList> tagsByHash;
    // Originals moved into "vault" or trashed as already stored.
    int moved = 0;
};

// Never fails: what cannot be done to one original leaves it where it is for the next run. A
// workspace without loose originals costs one listing of its folders; nothing is read or written.
// A catalog that exists but cannot be decoded is left as it is (the scan keeps it aside).
Result consolidate(const QString& root, const Clock& clock = Clock::system());

// The folder tags of originals moved by a run whose scan has not yet recorded them (a crash,
// a full disk): kept in ".plivet/folder-tags.json", written before the first move, and
// returned by every run with its own until forgotten. forgetFolderTags is for the caller, once
// the catalog holds the tags.
QHash<QString, QStringList> pendingFolderTags(const QString& root);
void forgetFolderTags(const QString& root);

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
