#include "vault/VaultWalk.h"

#include "foundation/Text.h"
#include "vault/VaultScanner.h"

#include <QDir>

#include <algorithm>

namespace VaultWalk {

namespace {

void walkInto(const QString& dir, const QString& resolvedDir, const QString& boundary,
              const std::function<void(const Item&)>& visit)
{
    QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return Text::compareCodePoints(a.fileName(), b.fileName()) < 0;
    });
    for (const QFileInfo& entry : std::as_const(entries)) {
        Item item;
        item.path = dir + u'/' + entry.fileName();
        item.info = entry;
        if (entry.isSymLink()) {
            item.resolved = entry.canonicalFilePath();
            if (item.resolved.isEmpty() || !isInside(item.resolved, boundary)) continue;
        } else {
            item.resolved = resolvedDir + u'/' + entry.fileName();
        }
        visit(item);
        if (entry.isDir() && !entry.isSymLink() && !VaultScanner::isPackage(item.path))
            walkInto(item.path, item.resolved, boundary, visit);
    }
}

}  // namespace

QString resolved(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

bool isInside(const QString& resolvedPath, const QString& resolvedFolder)
{
    if (resolvedPath.isEmpty() || resolvedFolder.isEmpty()) return false;
    if (resolvedFolder == QLatin1String("/")) return resolvedPath.startsWith(u'/');
    return resolvedPath == resolvedFolder || resolvedPath.startsWith(resolvedFolder + u'/');
}

void walk(const QString& folder, const QString& boundary, const std::function<void(const Item&)>& visit)
{
    const QString start = resolved(folder);
    // A folder that is itself a link out of the workspace is not walked.
    if (start.isEmpty() || !isInside(start, boundary)) return;
    QString base = folder;
    while (base.size() > 1 && base.endsWith(u'/')) base.chop(1);
    walkInto(base, start, boundary, visit);
}

}  // namespace VaultWalk
