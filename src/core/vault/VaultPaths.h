#pragma once

#include "foundation/Clock.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

// The workspace's path rules. Stored paths are "/"-separated and relative to the workspace
// root; roots and results of join are absolute paths. Only defaultWorkspaceRoot, uniqueURL and
// resolveMarkdownRelative look at the file system, and none of them creates anything.
namespace VaultPaths {

// ~/Documents/PlivetWorkspace.
QString defaultWorkspaceRoot();
// The workspace's own top-level folders: vault, label, workplace, dreams, summaries, research,
// conversations, .plivet (not "files").
const QSet<QString>& reservedTopLevelFolders();

// A safe file name: the last path component with / \ : * ? " < > | and line breaks turned into
// "_", trimmed of white space and then of dots; "untitled.txt" when nothing is left.
QString sanitizeFilename(const QString& name);
// A name in `folder` at which nothing exists yet: the sanitized name, else "stem (i).ext".
QString uniqueURL(const QString& folder, const QString& filename, const Clock& clock = Clock::system());
// vault/<year>/<MM>/<8 hash digits>_<sanitized name>, year and month of `date` in the clock's zone.
QString vaultRelative(const QString& contentHash, const QString& originalName, const QDateTime& date,
                      const Clock& clock = Clock::system());
// workplace/file_<id>_<stem>.md, or workplace/file_<id>.md when the stem is empty.
QString markdownRelative(qint64 fileId, const QString& filename);
QString markdownStem(const QString& filename);
// The note to use: the catalog's path, the current place, or one of the older places, whichever
// exists first; else the current place.
QString resolveMarkdownRelative(const QString& root, qint64 fileId, const QString& filename,
                                const std::optional<QString>& catalogPath);
// Any stored path (absolute, Windows-style, from another machine) reduced to a workspace-relative
// one; may be empty.
QString storedAssetRelative(const QString& path);
// The root joined with a relative path; never above the root, whatever the text holds.
QString join(const QString& root, const QString& relative);
// "~/Documents/PlivetWorkspace" followed by "/" and the relative path, for display.
QString workspaceLocation(const QString& relative);

// Path text with the platform's rules: the last component (trailing slashes ignored), its
// extension (after the last dot, unless that dot leads the name) and the name without it.
QString lastPathComponent(const QString& path);
QString pathExtension(const QString& name);
QString deletingPathExtension(const QString& name);

}  // namespace VaultPaths
