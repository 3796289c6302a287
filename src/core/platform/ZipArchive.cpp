#include "platform/ZipArchive.h"

#include "foundation/Text.h"
#include "foundation/TextDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZipArchive {

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// A reader of the zip format only, through the central directory.
ArchivePtr openZip(const QString& path)
{
    ArchivePtr a(archive_read_new());
    if (!a) return nullptr;
    archive_read_support_format_zip_seekable(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK)
        return nullptr;
    return a;
}

// The entry's name as UTF-8 text; nothing when it is not valid UTF-8.
std::optional<QString> entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return TextDecoding::utf8(QByteArray(utf8));
    if (const char* raw = archive_entry_pathname(entry)) return TextDecoding::utf8(QByteArray(raw));
    return std::nullopt;
}

// The member's name for unpacking: UTF-8 where it is, else read lossily, so that an archive from
// an old system still unpacks. "/" and "." are ASCII and survive either way.
QString lossyEntryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(entry)) return QString::fromUtf8(raw);
    return {};
}

// One member as the unpack sees it: its relative path pieces and what it is.
struct PlannedEntry {
    enum class Kind { file, folder, skipped, unsafe };
    Kind kind = Kind::skipped;
    QStringList pieces;
    QString name;
};

// Whether `target`, taken from the folder `base` (pieces below the unpack folder), names a place
// inside the unpack folder. Judged by the names alone: no link is ever created, so none can lead
// a later one elsewhere.
bool staysInside(QStringList base, const QString& target)
{
    if (target.startsWith(u'/')) return false;
    for (const QString& piece : target.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".")) continue;
        if (piece != QLatin1String("..")) {
            base.append(piece);
            continue;
        }
        if (base.isEmpty()) return false;
        base.removeLast();
    }
    return true;
}

QString linkText(const char* utf8, const char* raw)
{
    if (utf8) return QString::fromUtf8(utf8);
    return raw ? QString::fromUtf8(raw) : QString();
}

PlannedEntry plan(archive_entry* entry)
{
    PlannedEntry out;
    out.name = lossyEntryName(entry);
    const auto unsafe = [&out] {
        out.kind = PlannedEntry::Kind::unsafe;
        out.pieces.clear();
        return out;
    };
    if (out.name.startsWith(u'/')) return unsafe();
    for (const QString& piece : out.name.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("..")) return unsafe();
        if (piece != QLatin1String(".")) out.pieces.append(piece);
    }
    // Links are never created: one that stays inside is passed over, one that leads out refuses
    // the archive. A hard link names its target from the top of the archive, a symbolic link
    // from its own folder.
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr) {
        if (!staysInside({}, linkText(archive_entry_hardlink_utf8(entry), archive_entry_hardlink(entry)))) return unsafe();
        out.kind = PlannedEntry::Kind::skipped;
        return out;
    }
    if (type == AE_IFLNK) {
        const QStringList folder = out.pieces.mid(0, std::max<qsizetype>(out.pieces.size() - 1, 0));
        if (!staysInside(folder, linkText(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry)))) return unsafe();
        out.kind = PlannedEntry::Kind::skipped;
        return out;
    }
    if (out.pieces.isEmpty()) return out;
    if (type == AE_IFDIR || out.name.endsWith(u'/')) out.kind = PlannedEntry::Kind::folder;
    else if (type == AE_IFREG) out.kind = PlannedEntry::Kind::file;
    return out;
}

// Creates each missing folder of `pieces` below `base`; an existing piece must be a real folder,
// never a link.
bool makeFolders(const QByteArray& base, const QStringList& pieces, qsizetype count)
{
    QByteArray path = base;
    for (qsizetype i = 0; i < count; ++i) {
        path += '/';
        path += QFile::encodeName(pieces[i]);
        if (::mkdir(path.constData(), 0755) == 0) continue;
        if (errno != EEXIST) return false;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

QByteArray joined(const QByteArray& base, const QStringList& pieces)
{
    QByteArray path = base;
    for (const QString& piece : pieces) {
        path += '/';
        path += QFile::encodeName(piece);
    }
    return path;
}

// The member's stored modification time on the open file.
void setTimes(int fd, archive_entry* entry)
{
    if (!archive_entry_mtime_is_set(entry)) return;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = archive_entry_mtime(entry);
    times[0].tv_nsec = times[1].tv_nsec = archive_entry_mtime_nsec(entry);
    (void)::futimens(fd, times);
}

}  // namespace

bool isZip(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(4);
    return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x05\x06", 4);
}

QStringList parseListing(const QByteArray& listing)
{
    QStringList out;
    const auto text = TextDecoding::utf8(listing);
    if (!text) return out;
    QString line;
    const auto flush = [&] {
        const QString trimmed = Text::trimmedWhitespace(line);
        if (!trimmed.isEmpty()) out.append(trimmed);
        line.clear();
    };
    const QStringView view(*text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        const char32_t c = view[i].unicode();
        if (Text::isNewline(c)) {
            flush();  // CR LF leaves an empty line between, which is dropped
            continue;
        }
        line.append(view[i]);
    }
    flush();
    return out;
}

QStringList members(const QString& path)
{
    ArchivePtr a = openZip(path);
    if (!a) return {};
    QByteArray listing;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
        const auto name = entryName(entry);
        if (!name) return {};
        listing += name->toUtf8();
        listing += '\n';
    }
    if (status != ARCHIVE_EOF) return {};
    return parseListing(listing);
}

std::optional<QByteArray> readMember(const QString& archivePath, const QString& member, qint64 cap)
{
    ArchivePtr a = openZip(archivePath);
    if (!a) return std::nullopt;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        const auto name = entryName(entry);
        if (!name || *name != member) continue;
        if (archive_entry_filetype(entry) != AE_IFREG) return std::nullopt;
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > cap) return std::nullopt;
        QByteArray data;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            // The stored size may lie: the cap holds for what is actually inflated.
            if (data.size() + n > cap) return std::nullopt;
            data.append(buffer, static_cast<qsizetype>(n));
        }
        return data;
    }
    return std::nullopt;
}

ExtractResult extractAll(const QString& archivePath, const QString& folder, const ExtractLimits& limits)
{
    using Status = ExtractResult::Status;
    const qint64 archiveBytes = std::max<qint64>(QFileInfo(archivePath).size(), 1);
    const auto overLimits = [&](qint64 total) {
        if (total > limits.maxTotalBytes) return true;
        return total > limits.ratioFloorBytes && double(total) > limits.maxRatio * double(archiveBytes);
    };

    // First pass: names, kinds and declared sizes, before anything is written.
    {
        ArchivePtr a = openZip(archivePath);
        if (!a) return {Status::unreadable, {}};
        archive_entry* entry = nullptr;
        int status = ARCHIVE_OK;
        qint64 declared = 0;
        while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
            const PlannedEntry planned = plan(entry);
            if (planned.kind == PlannedEntry::Kind::unsafe) return {Status::unsafeEntry, planned.name};
            if (planned.kind == PlannedEntry::Kind::file && archive_entry_size_is_set(entry)) {
                declared += std::max<qint64>(archive_entry_size(entry), 0);
                if (overLimits(declared)) return {Status::tooLarge, planned.name};
            }
        }
        if (status != ARCHIVE_EOF) return {Status::unreadable, {}};
    }

    // Second pass: the writing, counting what is really inflated.
    ArchivePtr a = openZip(archivePath);
    if (!a) return {Status::unreadable, {}};
    const QByteArray base = QFile::encodeName(folder);
    struct FolderTime {
        QByteArray path;
        time_t seconds;
        long nanoseconds;
    };
    QList<FolderTime> folderTimes;
    qint64 total = 0;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    char buffer[64 * 1024];
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        const PlannedEntry planned = plan(entry);
        switch (planned.kind) {
        case PlannedEntry::Kind::unsafe: return {Status::unsafeEntry, planned.name};
        case PlannedEntry::Kind::skipped: continue;
        case PlannedEntry::Kind::folder: {
            if (!makeFolders(base, planned.pieces, planned.pieces.size())) return {Status::unreadable, planned.name};
            if (archive_entry_mtime_is_set(entry))
                folderTimes.append({joined(base, planned.pieces), archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)});
            continue;
        }
        case PlannedEntry::Kind::file: break;
        }
        if (!makeFolders(base, planned.pieces, planned.pieces.size() - 1)) return {Status::unreadable, planned.name};
        const QByteArray path = joined(base, planned.pieces);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return {Status::unreadable, planned.name};
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                ::close(fd);
                return {Status::unreadable, planned.name};
            }
            total += n;
            if (overLimits(total)) {
                ::close(fd);
                return {Status::tooLarge, planned.name};
            }
            for (la_ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(fd, buffer + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    ::close(fd);
                    return {Status::unreadable, planned.name};
                }
                done += w;
            }
        }
        setTimes(fd, entry);
        if (::close(fd) != 0) return {Status::unreadable, planned.name};
    }
    if (status != ARCHIVE_EOF) return {Status::unreadable, {}};
    // Folder times last: creating their members moved them.
    for (const FolderTime& t : std::as_const(folderTimes)) {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = t.seconds;
        times[0].tv_nsec = times[1].tv_nsec = t.nanoseconds;
        (void)::utimensat(AT_FDCWD, t.path.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    return {Status::extracted, {}};
}

}  // namespace ZipArchive
