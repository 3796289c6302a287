/*
 * Takes a file's identity, size and times from the file system without opening it.
 */
#include "assistant/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

std::optional<FileStamp> FileStamp::of(const QString& path, bool followLink)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.link = S_ISLNK(st.st_mode);
    // lstat has described the link itself; following it overwrites `st` with the target's data, so
    // the fields below describe the target. A link whose target is gone gives none.
    if (stamp.link && followLink && ::stat(native.constData(), &st) != 0) return std::nullopt;
    stamp.device = static_cast<quint64>(st.st_dev);
    stamp.inode = static_cast<quint64>(st.st_ino);
    stamp.size = static_cast<qint64>(st.st_size);
    stamp.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.regular = S_ISREG(st.st_mode);
    return stamp;
}
