#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// File handling shared by the per-workspace stores that keep one JSON file in the hidden folder
// ".plivet" of the workspace root.
namespace WorkspaceStoreFile {

// root + "/.plivet/" + name.
QString hiddenPath(const QString& root, const QString& name);
// True when ".plivet" exists and, links resolved, lies inside the root: the stores never follow
// a link out of the workspace.
bool hiddenFolderInsideRoot(const QString& root);

// A stored id: the hyphenated 36-character form, hexadecimal digits in either case; braces or
// other spellings are no id.
std::optional<QUuid> parseUuid(const QString& text);
// The 36-character form, upper-case.
QString uuidText(const QUuid& id);

// Writes `bytes` atomically to `path` without creating its folder. A file already there that
// `decodes` rejects holds data we could not read: it is moved aside first, never replaced.
// Returns whether the file was written.
bool writeKeepingUnreadable(const QString& path, const QByteArray& bytes,
                            const std::function<bool(const QByteArray&)>& decodes);

}  // namespace WorkspaceStoreFile
