#include "foundation/AtomicFile.h"

#include "foundation/Shortcuts.h"
#include "foundation/StampHash.h"
#include "foundation/WrittenBytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

std::mutex failureMutex;
WriteFailure& failureHook()
{
    static WriteFailure hook;
    return hook;
}

std::optional<QString> injectedFailure(const QString& path)
{
    const std::lock_guard lock(failureMutex);
    const WriteFailure& hook = failureHook();
    return hook ? hook(path) : std::nullopt;
}

// Whether the file holds exactly `data`, compared block by block: a large file is not copied
// whole into memory first.
bool holds(const QString& path, const QByteArray& data)
{
    QFile file;
    if (!openRegular(file, path) || file.size() != data.size()) return false;
    char block[64 * 1024];
    qint64 at = 0;
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0) return false;
        if (n == 0) return at == data.size();
        if (n > data.size() - at || std::memcmp(block, data.constData() + at, std::size_t(n)) != 0) return false;
        at += n;
    }
}

}  // namespace

void setWriteFailure(WriteFailure failure)
{
    const std::lock_guard lock(failureMutex);
    failureHook() = std::move(failure);
}

bool openRegular(QFile& file, const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool write(const QString& path, const QByteArray& data, QString* error, bool createFolder)
{
    if (const std::optional<QString> failure = injectedFailure(path)) {
        if (error) *error = *failure;
        return false;
    }
    const QFileInfo info(path);
    if (createFolder && !QDir().mkpath(info.absolutePath())) {
        if (error) *error = QStringLiteral("Cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool writeIfChanged(const QString& path, const QByteArray& data, QString* error, bool createFolder)
{
    // Only a regular file of the same size is read back: never a pipe, whose read would block.
    // An injected failure still fails, as a real write would.
    if (const std::optional<QString> failure = injectedFailure(path)) {
        if (error) *error = *failure;
        return false;
    }
    const QFileInfo info(path);
    if (Shortcuts::on(Shortcuts::unchangedWrites) && info.isFile() && info.size() == data.size() && holds(path, data))
        return true;
    return write(path, data, error, createFolder);
}

Written writtenOf(const QByteArray& data) { return {data.size(), StampHash::of(data)}; }

bool stillHolds(const QString& path, const Written& written)
{
    if (written.size < 0 || !Shortcuts::on(Shortcuts::unchangedWrites) || injectedFailure(path)) return false;
    QFile file;
    if (!openRegular(file, path) || file.size() != written.size) return false;
    StampHash hasher;
    char block[64 * 1024];
    qint64 at = 0;
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0) return false;
        if (n == 0) break;
        at += n;
        if (at > written.size) return false;
        hasher.update(QByteArrayView(block, n));
    }
    return at == written.size && hasher.finalize() == written.digest;
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes)
{
    // Straight through the descriptor, as openRegular opens it: most files here are small notes,
    // read whole by the first call into a buffer of their size.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto fail = [fd] {
        ::close(fd);
        return std::nullopt;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) return fail();
    // O_NONBLOCK only kept the open from waiting on a pipe; a regular file's reads ignore it.
    // One byte beyond the size, so that the end shows without growing the buffer.
    QByteArray data(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qint64 at = 0;
    for (;;) {
        if (at == data.size()) data.resize(data.size() + 64 * 1024);
        const ssize_t n = ::read(fd, data.data() + at, std::size_t(data.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            continue;
        }
        if (n < 0) return fail();
        if (n == 0) break;
        at += n;
        if (at > maxBytes) return fail();
        // All the size told: taken as the end, with no further call to say so (bytes appended
        // since are a later version of the file, as they would be a moment after any read).
        if (at == qint64(st.st_size)) break;
    }
    ::close(fd);
    data.truncate(qsizetype(at));
    return data;
}

std::optional<QByteArray> readRest(QFile& file, qint64 maxBytes)
{
    // QIODevice::read(maxBytes + 1) would allocate the whole cap first, for every file, however
    // small.
    QByteArray data;
    data.reserve(std::clamp<qint64>(file.size() - file.pos(), 0, maxBytes));
    char block[64 * 1024];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (data.size() + n > maxBytes) return std::nullopt;
        data.append(block, n);
    }
    return data;
}

QString moveAside(const QString& path)
{
    if (!QFileInfo::exists(path)) return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.%2.bak").arg(path, stamp);
    for (int i = 1; QFileInfo::exists(target); ++i) target = QStringLiteral("%1.%2-%3.bak").arg(path, stamp).arg(i);
    if (!QFile::rename(path, target)) return {};
    return target;
}

}  // namespace AtomicFile
