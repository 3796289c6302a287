#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a folder holds, read without following symbolic links. Any thread.
namespace FolderEntries {

enum class Kind { none, file, folder, link, other };

// The entry itself (a link is a link, whatever it points at); none when nothing is there.
Kind kindOf(const QString& path);
// The names in a folder, hidden ones included, in code-point order; none when it cannot be read.
std::optional<QStringList> names(const QString& folder);
// The names that do not begin with ".".
QStringList visibleNames(const QString& folder);
// Creates the folder and every missing one above it; throws FileError with the system's reason.
void makeFolder(const QString& path);

}  // namespace FolderEntries
