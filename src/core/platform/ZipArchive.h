#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Zip archives read in process (libarchive): the signature test, the member listing, the bytes
// of one member looked up by its exact name, and unpacking into a folder. No member name ever
// reaches a command line; only extractAll writes to disk. Stateless; any thread.
namespace ZipArchive {

// The largest member `readMember` hands out.
constexpr qint64 kMemberCap = 128 * 1024 * 1024;

// True when the file's first four bytes are a local file header (50 4B 03 04) or the end record
// of an empty archive (50 4B 05 06), whatever the file's name.
bool isZip(const QString& path);

// The member paths in central-directory order, directories (ending in "/") included, each trimmed
// of surrounding blanks. Empty when the file cannot be read as a zip archive or a name is not UTF-8.
QStringList members(const QString& path);

// The members of a listing with one name per line: lines split at every line break (CR LF counts
// once), trimmed of spaces and tabs, blank ones dropped. Empty when the bytes are not UTF-8.
QStringList parseListing(const QByteArray& listing);

// The bytes of the first regular-file member whose name is exactly `member`; nothing when there
// is none, it cannot be decompressed (damaged, encrypted) or it is larger than `cap`.
std::optional<QByteArray> readMember(const QString& archive, const QString& member, qint64 cap = kMemberCap);

// Bounds of an unpack, against archives that expand without end.
struct ExtractLimits {
    qint64 maxTotalBytes = 16ll * 1024 * 1024 * 1024;
    // Unpacked bytes per byte of the archive file, checked once more than `ratioFloorBytes` are
    // unpacked (a small archive may compress well without harm).
    double maxRatio = 100.0;
    qint64 ratioFloorBytes = 64ll * 1024 * 1024;
};

struct ExtractResult {
    enum class Status {
        extracted,
        unreadable,  // not a zip, damaged, encrypted, or a file could not be written
        unsafeEntry, // a member named with ".." or an absolute path, or a link leading out: nothing was written
        tooLarge,    // the members (as declared or as inflated) break the limits
    };
    Status status = Status::extracted;
    QString entry;  // the member at fault, as named in the archive
};

// Unpacks every regular file and folder of the archive below `folder`, which must exist, under
// the members' own relative names (names that are not UTF-8 are read lossily). Every name and
// the declared sizes are checked before anything is written: a member whose path is absolute or
// holds a ".." piece, and a symbolic or hard link whose target is absolute or climbs out of
// `folder`, refuse the whole archive. No link is ever created: one that stays inside is passed
// over like the other special members. Files are created anew (never through an existing link) with their
// stored modification times. The limits hold for the declared sizes before writing and for the
// bytes actually inflated while writing. What was written before a failure stays for the
// caller to remove.
ExtractResult extractAll(const QString& archive, const QString& folder, const ExtractLimits& limits = {});

}  // namespace ZipArchive
