#pragma once

#include <QFileInfo>
#include <QString>

#include <functional>

// The walk over workspace folders that the scan and the duplicate finder share. Entries come in
// code-point order of their names, depth first. Hidden entries are skipped; packages and links
// are visited as one item and never entered; a link whose target lies outside the boundary is
// not visited at all, so nothing outside the workspace is reached through one.
namespace VaultWalk {

struct Item {
    QString path;      // as walked: the folder's path joined with the names
    QFileInfo info;    // of `path` (a link's kind questions answer for its target)
    QString resolved;  // links resolved
};

// The path with every link resolved; empty when it does not exist.
QString resolved(const QString& path);
// Whether a resolved path is the resolved folder or lies below it.
bool isInside(const QString& resolvedPath, const QString& resolvedFolder);

// Walks below `folder` (not visiting the folder itself). `boundary` is a resolved folder path.
void walk(const QString& folder, const QString& boundary, const std::function<void(const Item&)>& visit);

}  // namespace VaultWalk
