#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Zip archives read in process (libarchive): the signature test, the member listing and the bytes
// of one member looked up by its exact name. No member name ever reaches a command line, and
// nothing is written to disk. Stateless; any thread.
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

}  // namespace ZipArchive
