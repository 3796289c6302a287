/*
 * Remembers what the last scan and the repairs after it read, one root per kind, in a process-wide
 * store behind one mutex, and takes the file identities such readings are judged by. Values are
 * handed out as shared pointers to const, so a reader keeps its memo intact while another thread
 * puts a new one in place. The caller takes nowNs() first, then the identity, then reads the file;
 * settledBefore() relies on that order.
 */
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

// What is kept of the last root, one kind of reading each, under one lock.
template <typename T>
struct Slot {
    QString root;
    std::shared_ptr<const T> value;
};

struct Kept {
    QMutex mutex;
    Slot<Memo> memo;
    Slot<TypeReadings> types;
};

Kept& kept()
{
    static Kept k;
    return k;
}

// The member pointer picks the slot, so one body serves both kinds. Roots are compared as strings:
// another spelling of the same folder finds nothing.
template <typename T>
std::shared_ptr<const T> lastIn(Slot<T> Kept::*slot, Shortcuts::Kind shortcut, const QString& root)
{
    if (!Shortcuts::on(shortcut)) return nullptr;
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    const Slot<T>& s = k.*slot;
    return s.root == root ? s.value : nullptr;
}

template <typename T>
void keepIn(Slot<T> Kept::*slot, Shortcuts::Kind shortcut, const QString& root, std::shared_ptr<const T> value)
{
    Kept& k = kept();
    std::shared_ptr<const T> before;
    {
        QMutexLocker lock(&k.mutex);
        Slot<T>& s = k.*slot;
        before = std::move(s.value);
        // With the shortcut off the slot ends up empty, as its value was already moved out above.
        if (Shortcuts::on(shortcut)) {
            s.root = root;
            s.value = std::move(value);
        } else {
            s.root.clear();
        }
    }
    // What was kept before is let go outside the lock.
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
    // A link that leads nowhere still counts as found, with its own mode but no identity. For
    // anything but a link, `st` still holds what lstat told.
    if (out.link && ::stat(native.constData(), &st) != 0) return out;
    out.targetMode = quint32(st.st_mode);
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
    // The offset tells summer from winter time within one zone, such as 3600 from 7200.
    return QString::fromUtf8(QTimeZone::systemTimeZoneId()) + u' ' + QString::number(QDateTime::currentDateTime().offsetFromUtc());
}

bool settledBefore(const FileIdentity& identity, qint64 readAtNs)
{
    // Read at 10 s, the limit is 7 s: a time of 6.9 s passes, 7 s does not.
    const qint64 limit = readAtNs - kRacyMarginNs;
    return identity.modifiedNs < limit && identity.changedNs < limit;
}

std::shared_ptr<const Memo> last(const QString& root) { return lastIn(&Kept::memo, Shortcuts::scanMemo, root); }

void keep(const QString& root, std::shared_ptr<const Memo> memo) { keepIn(&Kept::memo, Shortcuts::scanMemo, root, std::move(memo)); }

std::shared_ptr<const TypeReadings> lastTypes(const QString& root) { return lastIn(&Kept::types, Shortcuts::typeMemo, root); }

void keepTypes(const QString& root, std::shared_ptr<const TypeReadings> readings)
{
    keepIn(&Kept::types, Shortcuts::typeMemo, root, std::move(readings));
}

}  // namespace ScanMemo
