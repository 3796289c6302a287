#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a folder holds, read without following symbolic links. Any thread.
namespace FolderEntries {

enum class Kind { none, file, folder, link, other };

// The entry itself (a link is a link, whatever it points at); none when nothing is there.
Kind kindOf(const QString& path);
// The names in a folder as its entries spell them, hidden ones included, in no set order; none
// when it cannot be read.
std::optional<QList<QByteArray>> rawNames(const QByteArray& folder);
// The names in a folder, hidden ones included, in code-point order; none when it cannot be read.
std::optional<QStringList> names(const QString& folder);
// The names that do not begin with ".".
QStringList visibleNames(const QString& folder);
// Creates the folder and every missing one above it; throws FileError with the system's reason.
void makeFolder(const QString& path);

// True when the bytes of a name are UTF-8, the only names Qt can open by path here.
bool isUtf8(const QByteArray& name);
// A readable name for one that is not UTF-8: its bytes read as Latin-1, the encoding of most old
// archives.
QString readableName(const QByteArray& name);

// Gives every entry below `folder` (hidden ones and links left alone, links not followed)
// whose name is not UTF-8 its readable name, made unique in its folder. Without it such a file
// could be neither opened nor moved by name. Returns the (lossily decoded) names that could not
// be renamed.
QStringList mendUnreadableNames(const QString& folder);

// Where an item is written before it is complete: a hidden sibling (".<name>.part"), which the
// scan and the tidying pass over, so a crash never leaves half a file under its real name.
QString partialSibling(const QString& path);
// Renames the finished item into place without replacing anything there; false (errno set)
// when that fails.
bool renameIntoPlace(const QString& partial, const QString& path);
// Removes the partial items (".<name>.part") in the month folders of a workspace's "vault"
// folder ("<year>/<month>"), where the imports write them; what lies deeper (a tidied folder of
// the user's) is left alone. Only safe where nothing can be writing one; returns how many went.
int removePartials(const QString& vault);

}  // namespace FolderEntries
