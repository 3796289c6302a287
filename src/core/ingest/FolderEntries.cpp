/*
 * Lists, creates and renames folder entries on raw byte names, because a name that is not UTF-8
 * does not survive the trip through QString. The listing functions build on rawNames, which tells
 * an unreadable folder from an empty one. mendUnreadableNames walks a tree and renames what Qt
 * could not open. partialSibling, renameIntoPlace and removePartials belong together: an item is
 * written under the hidden name, renamed when complete, and swept up by that name pattern if it
 * was left behind.
 */
#include "ingest/FolderEntries.h"

#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "ingest/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace FolderEntries {

// Any lstat failure gives none, so a path below a folder that may not be searched looks the same
// as a missing one.
Kind kindOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return Kind::none;
    if (S_ISLNK(st.st_mode)) return Kind::link;
    if (S_ISREG(st.st_mode)) return Kind::file;
    if (S_ISDIR(st.st_mode)) return Kind::folder;
    return Kind::other;
}

std::optional<QList<QByteArray>> rawNames(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return std::nullopt;
    QList<QByteArray> out;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        out.append(name);
    }
    // Read before closedir, which may change errno.
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::nullopt;
    return out;
}

std::optional<QStringList> names(const QString& folder)
{
    const std::optional<QList<QByteArray>> raw = rawNames(QFile::encodeName(folder));
    if (!raw) return std::nullopt;
    QStringList out;
    out.reserve(raw->size());
    for (const QByteArray& name : *raw) out.append(QFile::decodeName(name));
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
    return out;
}

// An unreadable folder gives an empty list here, unlike in names.
QStringList visibleNames(const QString& folder)
{
    QStringList out;
    if (const std::optional<QStringList> all = names(folder))
        for (const QString& name : *all)
            if (!name.startsWith(u'.')) out.append(name);
    return out;
}

// Works from the top down: for "/a/b/c" it checks or makes "/a", then "/a/b", then "/a/b/c".
// Folders made before a failure stay.
void makeFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString current;
    for (const QString& part : clean.split(u'/', Qt::SkipEmptyParts)) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        int error = 0;
        // stat follows links, so a link to a folder is accepted as part of the path; a file in the
        // way becomes ENOTDIR.
        if (::stat(native.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            error = ENOTDIR;
        } else if (::mkdir(native.constData(), 0755) != 0 && errno != EEXIST) {
            error = errno;
        }
        if (error != 0)
            throw FileError(QStringLiteral("Cannot create folder %1: %2").arg(clean, QString::fromLocal8Bit(std::strerror(error))));
    }
}

bool isUtf8(const QByteArray& name)
{
    if (std::all_of(name.cbegin(), name.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
    // Stateless makes a sequence cut off at the end of the name an error instead of a remainder
    // kept for a next call. hasError is meaningful only after decode has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(name);
    return !decoder.hasError();
}

// Latin-1 gives every byte a character, so this cannot fail: the byte E9 becomes "é".
QString readableName(const QByteArray& name) { return QString::fromLatin1(name); }

namespace {

// The visible names in a folder with whether each is a folder, as its entries say (a link is
// no folder); all read before any is renamed.
std::optional<QList<std::pair<QByteArray, bool>>> visibleEntries(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return std::nullopt;
    QList<std::pair<QByteArray, bool>> out;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || entry->d_name[0] == '\0') continue;
        QByteArray name(entry->d_name);
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems leave the entry type unknown; the entry itself is then examined,
        // relative to the open folder and without following a link.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        out.append({std::move(name), isFolder});
    }
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::nullopt;
    return out;
}

// Renames an entry before going into it, so the paths of its members are built on the new name. An
// unreadable folder is passed over, and the depth limit bounds the recursion.
void mendBelow(const QByteArray& folder, QStringList& failed, int depth)
{
    if (depth > 64) return;
    const auto entries = visibleEntries(folder);
    if (!entries) return;
    for (const auto& [name, isFolder] : *entries) {
        QByteArray path = folder + '/' + name;
        if (!isUtf8(name)) {
            const QByteArray readable = readableName(name).toUtf8();
            QByteArray target = folder + '/' + readable;
            // RENAME_NOREPLACE turns a taken name into EEXIST, which moves on to the next
            // candidate: "é.txt", then "é.txt (2)", "é.txt (3)", up to "(999)". Any other error
            // gives up at once.
            for (int n = 2; ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0; ++n) {
                if (errno != EEXIST || n > 999) {
                    failed.append(QString::fromUtf8(name));
                    target.clear();
                    break;
                }
                target = folder + '/' + readable + " (" + QByteArray::number(n) + ')';
            }
            // A folder that kept its old name is not entered, so only the folder itself is
            // reported.
            if (target.isEmpty()) continue;
            path = target;
        }
        if (isFolder) mendBelow(path, failed, depth + 1);
    }
}

}  // namespace

QStringList mendUnreadableNames(const QString& folder)
{
    QStringList failed;
    mendBelow(QFile::encodeName(folder), failed, 0);
    return failed;
}

// "/v/a.pdf" becomes "/v/.a.pdf.part". Staying in the same folder lets the finished item be
// renamed rather than copied. Without a slash, lastIndexOf gives -1 and the whole path is the
// name.
QString partialSibling(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return path.left(slash + 1) + u'.' + path.mid(slash + 1) + QStringLiteral(".part");
}

namespace {

// The folders directly in `folder`, links not followed, hidden ones left out.
QList<QByteArray> visibleFolders(const QByteArray& folder)
{
    QList<QByteArray> out;
    // A folder that cannot be read counts as having no subfolders.
    for (const QByteArray& name : rawNames(folder).value_or(QList<QByteArray>())) {
        const QByteArray path = folder + '/' + name;
        struct stat st {};
        if (!name.startsWith('.') && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) out.append(path);
    }
    return out;
}

}  // namespace

int removePartials(const QString& vault)
{
    int removed = 0;
    for (const QByteArray& year : visibleFolders(QFile::encodeName(vault))) {
        for (const QByteArray& month : visibleFolders(year)) {
            for (const QByteArray& name : rawNames(month).value_or(QList<QByteArray>())) {
                // "." and ".part" alone make six characters, so a longer name has at least one
                // character between them: ".a.part" has seven and matches. Only items actually
                // removed are counted.
                if (name.size() > 6 && name.startsWith('.') && name.endsWith(".part") &&
                    FileCopy::removeItem(QFile::decodeName(month + '/' + name)))
                    ++removed;
            }
        }
    }
    return removed;
}

bool renameIntoPlace(const QString& partial, const QString& path)
{
    // The check for an existing target and the rename are one step in the kernel, so a file that
    // appears meanwhile is not overwritten.
    return ::renameat2(AT_FDCWD, QFile::encodeName(partial).constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                       RENAME_NOREPLACE) == 0;
}

}  // namespace FolderEntries
