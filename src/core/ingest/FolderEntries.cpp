#include "ingest/FolderEntries.h"

#include "foundation/FileError.h"
#include "foundation/Text.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace FolderEntries {

Kind kindOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return Kind::none;
    if (S_ISLNK(st.st_mode)) return Kind::link;
    if (S_ISREG(st.st_mode)) return Kind::file;
    if (S_ISDIR(st.st_mode)) return Kind::folder;
    return Kind::other;
}

std::optional<QStringList> names(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return std::nullopt;
    QStringList out;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        out.append(QFile::decodeName(name));
    }
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::nullopt;
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
    return out;
}

QStringList visibleNames(const QString& folder)
{
    QStringList out;
    if (const std::optional<QStringList> all = names(folder))
        for (const QString& name : *all)
            if (!name.startsWith(u'.')) out.append(name);
    return out;
}

void makeFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString current;
    for (const QString& part : clean.split(u'/', Qt::SkipEmptyParts)) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        int error = 0;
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

}  // namespace FolderEntries
