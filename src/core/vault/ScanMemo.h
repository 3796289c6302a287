#pragma once

#include "platform/ContentType.h"
#include "vault/CompanionNote.h"
#include "vault/VaultFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace VaultScanner { struct CatalogReading; }
struct CatalogFile;

// What the last scan of a workspace read and parsed, kept for the next one: the catalog as parsed,
// each note's bytes and front matter, each file's archive test. Like `git status`, a rescan trusts
// a file it saw before when the file's identity (device, inode, size, modification and change
// times to the nanosecond) is the one it had then, and both times were already well in the past
// when it was read. Nobody can set a change time, so a rewrite that restores the modification
// time still shows. Without the scanMemo shortcut nothing is kept. Any thread.
namespace ScanMemo {

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // since the epoch
    qint64 changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Of the file a path leads to (links followed); none when it cannot be looked at. `regular`:
// whether it is a regular file.
std::optional<FileIdentity> identityOf(const QString& path, bool* regular = nullptr);
// What one lstat (and a stat behind a link) tells of a path: the identity of the file it leads
// to, and the path's own mode.
struct FileLook {
    bool found = false;  // lstat succeeded
    bool link = false;
    quint32 mode = 0;
    quint32 targetMode = 0;  // of the file it leads to: `mode` unless a link, 0 when it leads nowhere
    std::optional<FileIdentity> identity;
    bool operator==(const FileLook&) const = default;
};
FileLook lookAt(const QString& path);
// The wall clock the file times are stamped by, in nanoseconds since the epoch.
qint64 nowNs();

// A file changed just before or after it was read can keep its identity through a second change
// within the same tick of its time stamps; so a reading is trusted only when both times are older
// than the moment of reading by more than the coarsest stamps of a Linux filesystem (FAT's two
// seconds) and a tick of the kernel's coarse clock. A time in the future is never trusted.
constexpr qint64 kRacyMarginNs = 3'000'000'000;
bool settledBefore(const FileIdentity& identity, qint64 readAtNs);

// A reading of one file: the file's identity looked at before it was read, the moment just before
// that, and what came of it.
template <typename T>
struct Reading {
    FileIdentity identity;
    qint64 readAtNs = 0;
    T value;
};

struct Note {
    QByteArray bytes;
    CompanionNote::FrontMatter front;
};

// A record the scan made of a file from its catalog record, digest and note path and what the
// file's identity says of its size and time: where it stands in the scan's list, and what it was
// made from.
struct Record {
    qsizetype position = 0;  // in `Memo::files`
    const CatalogFile* match = nullptr;  // in `Memo::recordsFrom`
    QString hash;
};

struct Whole;  // vault/ScanSurvey.h

struct Memo {
    std::optional<Reading<std::shared_ptr<const VaultScanner::CatalogReading>>> catalog;
    QHash<QString, Reading<Note>> notes;  // by absolute path
    QHash<QString, Reading<bool>> archives;  // by path as walked: whether it is a zip archive
    // Records by path as walked; they hold for the catalog reading they were made from and the
    // time zone they were made in (their times are local).
    QHash<QString, Reading<Record>> records;
    // The records as the scan made them, in walk order: the very list it returned (shared, not
    // copied) unless duplicates were collapsed from that since.
    QList<VaultFile> files;
    std::shared_ptr<const VaultScanner::CatalogReading> recordsFrom;
    QString zone;
    // The whole result, when the scan read nothing its survey does not show and wrote nothing.
    std::shared_ptr<const Whole> whole;
};

// The readings of one kind a scan takes, gathered into the table its memo keeps: when it took every
// reading of the last scan's table again, as it was, and no other, that very table (shared, not
// rebuilt). Each key is added once.
template <typename T>
class Taken {
public:
    explicit Taken(const QHash<QString, Reading<T>>* before) : m_before(before) {}
    // A reading taken again from the last scan's table, and one made anew.
    void again(const QString& key)
    {
        m_taken.emplace_back(key, std::nullopt);
        ++m_again;
    }
    void fresh(const QString& key, Reading<T> reading) { m_taken.emplace_back(key, std::move(reading)); }

    QHash<QString, Reading<T>> table() &&
    {
        if (m_before && m_again == qsizetype(m_taken.size()) && m_again == m_before->size()) return *m_before;
        QHash<QString, Reading<T>> out;
        out.reserve(qsizetype(m_taken.size()));
        for (auto& [key, reading] : m_taken) out.insert(key, reading ? std::move(*reading) : m_before->value(key));
        return out;
    }

private:
    const QHash<QString, Reading<T>>* m_before;
    std::vector<std::pair<QString, std::optional<Reading<T>>>> m_taken;
    qsizetype m_again = 0;
};

// The system time zone and its offset now, to tell whether local times made before still hold.
QString zoneNow();

// Content types found in files, by path, with the identity each was found in; kept by the repairs
// that follow a scan (the typeMemo shortcut), as the scan keeps its memo.
using TypeReadings = QHash<QString, Reading<std::optional<ContentType>>>;
std::shared_ptr<const TypeReadings> lastTypes(const QString& root);
void keepTypes(const QString& root, std::shared_ptr<const TypeReadings> readings);

// What the last scan of this root kept; none when it kept nothing or the shortcut is off.
std::shared_ptr<const Memo> last(const QString& root);
// Keeps what a scan of this root read, in place of what was kept before (of any root).
void keep(const QString& root, std::shared_ptr<const Memo> memo);

// The reading, when the file still has `now` as identity and the reading is to be trusted.
template <typename T>
const Reading<T>* reusable(const Reading<T>* reading, const std::optional<FileIdentity>& now)
{
    if (!reading || !now || !(reading->identity == *now) || !settledBefore(reading->identity, reading->readAtNs)) return nullptr;
    return reading;
}
template <typename T>
const Reading<T>* reusable(const std::optional<Reading<T>>* reading, const std::optional<FileIdentity>& now)
{
    return reading && *reading ? reusable(&**reading, now) : nullptr;
}
// The same for the reading of `key` among `readings`.
template <typename T>
const Reading<T>* reusable(const QHash<QString, Reading<T>>* readings, const QString& key, const std::optional<FileIdentity>& now)
{
    if (!readings) return nullptr;
    const auto at = readings->constFind(key);
    return at == readings->constEnd() ? nullptr : reusable(&*at, now);
}

}  // namespace ScanMemo
