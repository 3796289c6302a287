#include "vault/VaultWalk.h"

#include "foundation/ParallelFor.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace VaultWalk {

namespace {

// Smaller folders are looked at on the calling thread alone.
constexpr qsizetype kPooledEntries = 64;

struct Walk {
    const QStringList& boundaries;
    const std::function<void(const Item&)>& visit;
    QString failure;
    bool complete = true;

    void failed(const QString& dir, int error)
    {
        if (complete) failure = dir + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
        complete = false;
    }

    // The names in the folder that are not hidden, in code-point order; none when it cannot be read.
    std::optional<QStringList> visibleNames(const QString& dir)
    {
        DIR* handle = ::opendir(QFile::encodeName(dir).constData());
        if (!handle) {
            failed(dir, errno);
            return std::nullopt;
        }
        QStringList names;
        errno = 0;
        while (const dirent* entry = ::readdir(handle)) {
            if (entry->d_name[0] != '.') names.append(QFile::decodeName(entry->d_name));
            errno = 0;
        }
        const int error = errno;
        ::closedir(handle);
        if (error != 0) {
            failed(dir, error);
            return std::nullopt;
        }
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
        return names;
    }

    // The entry `name` of the folder; none when it is not visited.
    std::optional<Item> entry(const QString& dir, const QString& resolvedDir, const QString& name) const
    {
        Item item;
        item.path = dir + u'/' + name;
        item.look = ScanMemo::lookAt(item.path);
        // Pipes, sockets and devices are no files of the workspace (and opening one can block).
        if (!item.isDir() && !item.isFile()) return std::nullopt;
        if (item.isSymLink()) {
            item.resolved = resolved(item.path);
            if (item.resolved.isEmpty() || !isInsideAny(item.resolved, boundaries)) return std::nullopt;
        } else if (dir == resolvedDir) {
            // The same text: one string for both, held once per entry.
            item.resolved = item.path;
        } else {
            item.resolved = resolvedDir + u'/' + name;
        }
        return item;
    }

    void into(const QString& dir, const QString& resolvedDir)
    {
        const std::optional<QStringList> names = visibleNames(dir);
        if (!names) return;
        // The entries' kinds are looked up on the pool (nothing in the walk writes), visited in order.
        std::vector<std::optional<Item>> entries(static_cast<std::size_t>(names->size()));
        const auto look = [&](qsizetype i) { entries[static_cast<std::size_t>(i)] = entry(dir, resolvedDir, names->at(i)); };
        if (names->size() >= kPooledEntries && Shortcuts::on(Shortcuts::pool)) {
            parallelFor(*QThreadPool::globalInstance(), names->size(), look);
        } else {
            for (qsizetype i = 0; i < names->size(); ++i) look(i);
        }
        for (const std::optional<Item>& found : entries) {
            if (!found) continue;
            const Item& item = *found;
            visit(item);
            if (item.isDir() && !item.isSymLink() && !VaultScanner::isPackage(item.path))
                into(item.path, item.resolved);
        }
    }
};

}  // namespace

bool Item::isDir() const { return S_ISDIR(look.targetMode); }

bool Item::isFile() const { return S_ISREG(look.targetMode); }

qint64 Item::size() const { return look.identity ? look.identity->size : 0; }

namespace {

// Whole milliseconds, rounded towards the past as the seconds and their nanoseconds give them.
qint64 milliseconds(qint64 ns) { return ns / 1'000'000 - (ns % 1'000'000 < 0 ? 1 : 0); }

}  // namespace

bool Item::hasModified() const { return look.identity && milliseconds(look.identity->modifiedNs) != 0; }

QDateTime Item::lastModified() const { return lastModifiedUtc().toLocalTime(); }

QDateTime Item::lastModifiedUtc() const
{
    if (!hasModified()) return {};
    return QDateTime::fromMSecsSinceEpoch(milliseconds(look.identity->modifiedNs), Qt::UTC);
}

QString resolved(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

bool isInside(const QString& resolvedPath, const QString& resolvedFolder)
{
    if (resolvedPath.isEmpty() || resolvedFolder.isEmpty()) return false;
    if (resolvedFolder == QLatin1String("/")) return resolvedPath.startsWith(u'/');
    return resolvedPath == resolvedFolder || resolvedPath.startsWith(resolvedFolder + u'/');
}

bool isInsideAny(const QString& resolvedPath, const QStringList& resolvedFolders)
{
    return std::any_of(resolvedFolders.cbegin(), resolvedFolders.cend(),
                       [&](const QString& folder) { return isInside(resolvedPath, folder); });
}

QStringList boundaries(const QString& root, const QString& name)
{
    const QString top = resolved(root);
    if (top.isEmpty()) return {};
    QStringList out{top};
    if (!VaultPaths::reservedTopLevelFolders().contains(name)) return out;
    // Links inside such a folder still may not lead anywhere but the workspace and that folder.
    const QString path = VaultPaths::join(root, name);
    if (QFileInfo(path).isSymLink()) {
        const QString target = resolved(path);
        if (!target.isEmpty() && !isInside(target, top)) out.append(target);
    }
    return out;
}

bool walk(const QString& folder, const QStringList& boundaries, const std::function<void(const Item&)>& visit,
          QString* failure)
{
    Walk w{boundaries, visit, {}};
    const QFileInfo info(folder);
    const QString start = resolved(folder);
    if (start.isEmpty()) {
        // A link to a folder that is not there (a disk not mounted) is no empty folder.
        if (info.isSymLink()) w.failed(folder, ENOENT);
    } else if (info.isDir() && isInsideAny(start, boundaries)) {
        QString base = folder;
        while (base.size() > 1 && base.endsWith(u'/')) base.chop(1);
        w.into(base, start);
    }
    if (failure && !w.complete) *failure = w.failure;
    return w.complete;
}

}  // namespace VaultWalk
