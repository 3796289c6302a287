/*
 * Copies trees through native system calls: copyMembers lists a folder and copyAny picks the
 * treatment of each entry by its own lstat type, calling copyMembers again for a subfolder. A link
 * found on the way is therefore recreated, not entered. The first failure ends the walk and
 * travels up as false. copyItem then removes its half-made target, while copyContents leaves what
 * was already copied to its caller.
 */
#include "ingest/FileCopy.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileCopy {

namespace {

// The result is ignored on purpose: a copy whose times cannot be set still counts as made.
void copyTimes(const QByteArray& to, const struct stat& st)
{
    const timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
}

bool copyRegular(const QByteArray& from, const QByteArray& to, const struct stat& st)
{
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL fails on a name already present, so the unlink further down can only hit a file
    // created here.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[256 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // A write may take fewer bytes than asked: if 100000 of 262144 go out, the next round
        // starts at offset 100000 with 162144 left.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(out) != 0) ok = false;
    if (!ok) {
        ::unlink(to.constData());
        return false;
    }
    copyTimes(to, st);
    return true;
}

bool copyLink(const QByteArray& from, const QByteArray& to)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(from.constData(), target.data(), static_cast<size_t>(target.size()));
    // readlink cuts a long target silently, so a completely filled buffer is taken as too long.
    if (n < 0 || n >= target.size()) return false;
    target.truncate(n);
    return ::symlink(target.constData(), to.constData()) == 0;
}

bool copyAny(const QByteArray& from, const QByteArray& to, const std::function<bool(const QString&)>& skip);

bool copyMembers(const QByteArray& from, const QByteArray& to, const std::function<bool(const QString&)>& skip)
{
    DIR* dir = ::opendir(from.constData());
    if (!dir) return false;
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        const QByteArray source = from + '/' + name;
        if (skip && skip(QFile::decodeName(source))) continue;
        if (!copyAny(source, to + '/' + name, skip)) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

bool copyAny(const QByteArray& from, const QByteArray& to, const std::function<bool(const QString&)>& skip)
{
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return copyLink(from, to);
    if (S_ISREG(st.st_mode)) return copyRegular(from, to, st);
    if (!S_ISDIR(st.st_mode)) return true;  // pipes, sockets, devices: nothing to copy
    // Owner rights are added so that members can be created inside: a 0555 folder is made as 0755.
    if (::mkdir(to.constData(), (st.st_mode & 0777) | 0700) != 0) return false;
    if (!copyMembers(from, to, skip)) return false;
    // Set after the members, since creating them changes the folder's modification time.
    copyTimes(to, st);
    return true;
}

}  // namespace

bool copyContents(const QString& from, const QString& to, const std::function<bool(const QString&)>& skip)
{
    return copyMembers(QFile::encodeName(from), QFile::encodeName(to), skip);
}

bool copyItem(const QString& from, const QString& to)
{
    const QByteArray target = QFile::encodeName(to);
    struct stat st {};
    // lstat also sees a link that points nowhere, which counts as being there.
    if (::lstat(target.constData(), &st) == 0) return false;  // never over something that is there
    if (copyAny(QFile::encodeName(from), target, {})) return true;
    removeItem(to);
    return false;
}

bool removeItem(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0) return false;
    // Qt's recursive removal unlinks links inside without following them.
    if (S_ISDIR(st.st_mode)) return QDir(path).removeRecursively();
    return ::unlink(native.constData()) == 0;
}

}  // namespace FileCopy
