#pragma once

#include "vault/ScanMemo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The walk over workspace folders that the scan and the duplicate finder share. Entries come in
// code-point order of their names, depth first. Hidden entries are skipped; packages and links
// are visited as one item and never entered; a link whose target lies outside the boundaries is
// not visited at all, so nothing outside the workspace is reached through one.
namespace VaultWalk {

struct Item {
    QString path;            // as walked: the folder's path joined with the names
    ScanMemo::FileLook look; // of `path`, looked at once by the walk
    QString resolved;        // links resolved

    // As QFileInfo answers them: a link's kind, size and time are its target's.
    bool isDir() const;
    bool isFile() const;
    bool isSymLink() const { return look.link; }
    qint64 size() const;
    // The modification time to the millisecond, in local time; invalid when unknown (or exactly
    // at the epoch).
    QDateTime lastModified() const;
    // The same instant in UTC: no look-up of the local zone, which serialises threads.
    QDateTime lastModifiedUtc() const;
    // Whether lastModified() is valid.
    bool hasModified() const;
};

// The path with every link resolved; empty when it does not exist.
QString resolved(const QString& path);
// Whether a resolved path is the resolved folder or lies below it.
bool isInside(const QString& resolvedPath, const QString& resolvedFolder);
bool isInsideAny(const QString& resolvedPath, const QStringList& resolvedFolders);

// What a walk of the top-level folder `name` of the workspace `root` may reach: the root, and
// when the folder is one of the reserved top-level folders and a link the user made (a "vault"
// kept on a bigger disk), the folder it leads to. Resolved paths; none when the root is missing.
QStringList boundaries(const QString& root, const QString& name);

// Walks below `folder` (not visiting the folder itself), which is walked only when it lies within
// the boundaries (resolved folder paths). A folder that does not exist gives nothing. Returns
// false when a folder of the walk, `folder` itself included, exists but cannot be listed (also a
// link that leads nowhere); `failure` then names the first such folder and the system's reason.
// The walk goes on past it. A folder's entries are all looked at before the first is visited,
// so `visit` must not change the folders it walks.
bool walk(const QString& folder, const QStringList& boundaries, const std::function<void(const Item&)>& visit,
          QString* failure = nullptr);

}  // namespace VaultWalk
