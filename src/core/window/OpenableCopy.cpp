/*
 * Readies a stored copy for being handed to another application and tells whether opening it would
 * run it. prepare changes nothing but the mode, runsCode only reads, and neither calls the other.
 */
#include "window/OpenableCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <array>

#include <sys/stat.h>

namespace OpenableCopy {

void prepare(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at the link itself. chmod would follow it and change the target's mode.
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    const mode_t wanted = S_ISDIR(st.st_mode) ? mode_t(0755) : mode_t(0644);
    // The mask takes in the set-user, set-group and sticky bits, so 04644 is reset to 0644 as
    // well.
    if ((st.st_mode & 07777) != wanted) (void)::chmod(native.constData(), wanted);
}

bool runsCode(const QString& path)
{
    if (QFileInfo(path).isDir()) return false;
    static constexpr std::array kRunnable{
        "application/x-executable",  "application/x-pie-executable", "application/x-sharedlib",
        "application/x-desktop",     "application/x-shellscript",    "application/x-csh",
        "application/x-perl",        "text/x-python",                "text/x-python3",
        "application/x-ruby",        "application/x-php",            "text/x-tcl",
        "application/x-java-archive", "application/x-ms-dos-executable", "application/x-msdownload",
        "application/vnd.microsoft.portable-executable", "application/vnd.appimage",
        "application/x-iso9660-appimage",
    };
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const char* name : kRunnable)
        if (type.inherits(QString::fromLatin1(name))) return true;
    return false;
}

}  // namespace OpenableCopy
