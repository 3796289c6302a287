#include "vault/ScanMemo.h"

#include "foundation/Shortcuts.h"

#include <QFile>
#include <QDateTime>
#include <QMutex>
#include <QTimeZone>

#include <ctime>

#include <sys/stat.h>

namespace ScanMemo {

namespace {

qint64 nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

struct Kept {
    QMutex mutex;
    QString root;
    std::shared_ptr<const Memo> memo;
};

Kept& kept()
{
    static Kept k;
    return k;
}

FileIdentity identityFrom(const struct stat& st)
{
    FileIdentity out;
    out.device = quint64(st.st_dev);
    out.inode = quint64(st.st_ino);
    out.size = qint64(st.st_size);
    out.modifiedNs = nanoseconds(st.st_mtim);
    out.changedNs = nanoseconds(st.st_ctim);
    return out;
}

}  // namespace

std::optional<FileIdentity> identityOf(const QString& path, bool* regular)
{
    struct stat st {};
    if (regular) *regular = false;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    if (regular) *regular = S_ISREG(st.st_mode);
    return identityFrom(st);
}

FileLook lookAt(const QString& path)
{
    FileLook out;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return out;
    out.found = true;
    out.link = S_ISLNK(st.st_mode);
    out.mode = quint32(st.st_mode);
    if (out.link && ::stat(native.constData(), &st) != 0) return out;
    out.identity = identityFrom(st);
    return out;
}

qint64 nowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

QString zoneNow()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId()) + u' ' + QString::number(QDateTime::currentDateTime().offsetFromUtc());
}

bool settledBefore(const FileIdentity& identity, qint64 readAtNs)
{
    const qint64 limit = readAtNs - kRacyMarginNs;
    return identity.modifiedNs < limit && identity.changedNs < limit;
}

std::shared_ptr<const Memo> last(const QString& root)
{
    if (!Shortcuts::on(Shortcuts::scanMemo)) return nullptr;
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    return k.root == root ? k.memo : nullptr;
}

void keep(const QString& root, std::shared_ptr<const Memo> memo)
{
    Kept& k = kept();
    std::shared_ptr<const Memo> before;
    {
        QMutexLocker lock(&k.mutex);
        before = std::move(k.memo);
        if (Shortcuts::on(Shortcuts::scanMemo)) {
            k.root = root;
            k.memo = std::move(memo);
        } else {
            k.root.clear();
        }
    }
    // What was kept before is let go outside the lock.
}

}  // namespace ScanMemo
