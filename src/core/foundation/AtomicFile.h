#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QFile;

// Whole-file writes that never leave a half-written file behind, and the rule that a file we
// cannot parse is moved aside, never silently replaced.
namespace AtomicFile {

// Writes `data` to `path` through a temporary sibling renamed over the target. Creates the folder
// first when `createFolder` is set. On failure returns false and fills `error`.
bool write(const QString& path, const QByteArray& data, QString* error = nullptr, bool createFolder = true);
// As write, but a regular file that already holds exactly `data` is left as it is (no rewrite, no
// new modification time). For derived files rewritten on every rescan.
bool writeIfChanged(const QString& path, const QByteArray& data, QString* error = nullptr, bool createFolder = true);

// Reads a whole file of at most `maxBytes`; nullopt when missing, unreadable, larger or no
// regular file (a pipe would block the reader for ever, a device never end).
std::optional<QByteArray> read(const QString& path, qint64 maxBytes = 256ll * 1024 * 1024);

// The rest of an open file, in a buffer grown with what arrives (never sized at the cap first);
// nullopt on a read error or when more than `maxBytes` arrive.
std::optional<QByteArray> readRest(QFile& file, qint64 maxBytes);

// Opens `path` for reading only when it is a regular file (links followed). The open itself
// does not wait for a writer, as opening a pipe would.
bool openRegular(QFile& file, const QString& path);

// For tests of a full disk or a read-only folder: while set, every write() whose path the
// function answers with a reason fails with that reason and leaves the target as it was.
using WriteFailure = std::function<std::optional<QString>(const QString& path)>;
void setWriteFailure(WriteFailure failure);

// Renames `path` to "<path>.<yyyyMMdd-HHmmss>.bak" (with a counter when taken). Returns the new
// path, or an empty string when nothing was there or the rename failed.
QString moveAside(const QString& path);

}  // namespace AtomicFile
