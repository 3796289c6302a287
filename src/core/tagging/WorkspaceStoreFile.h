#pragma once

#include "foundation/AtomicFile.h"
#include "foundation/Json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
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
// Whether a store may write into the root's hidden folder: the workspace gate lets writes into
// the root, and ".plivet" is there, inside it.
bool hiddenFolderWritable(const QString& root);
// Makes ".plivet" (and the root) when the workspace gate lets writes into the root, then answers
// as hiddenFolderWritable. The one way a writer makes the hidden folder.
bool makeHiddenFolder(const QString& root);

// A stored id: the hyphenated 36-character form, hexadecimal digits in either case; braces or
// other spellings are no id.
std::optional<QUuid> parseUuid(const QString& text);
// The 36-character form, upper-case.
QString uuidText(const QUuid& id);

// Writes `bytes` atomically to `path` without creating its folder. A file already there that
// cannot be read within `maxBytes`, or that `decodes` rejects, holds data we could not read: it
// is moved aside first, never replaced. Returns whether the file was written.
bool writeKeepingUnreadable(const QString& path, const QByteArray& bytes,
                            const std::function<bool(const QByteArray&)>& decodes,
                            qint64 maxBytes = 256ll * 1024 * 1024);

// A store's file: a compact JSON array of the items' toJson().
template <class T>
QByteArray encodeList(const QList<T>& items)
{
    Json::Array array;
    array.reserve(static_cast<std::size_t>(items.size()));
    for (const T& item : items) array.emplace_back(item.toJson());
    return Json::write(Json::Value(std::move(array)), Json::Format::Compact);
}

// Its strict reading: one element that T::fromJson rejects fails the whole list.
template <class T>
std::optional<QList<T>> decodeList(const QByteArray& bytes)
{
    const auto array = Json::parseArray(bytes);
    if (!array) return std::nullopt;
    QList<T> items;
    items.reserve(array->size());
    for (const QJsonValue& element : *array) {
        auto item = T::fromJson(element);
        if (!item) return std::nullopt;
        items.append(std::move(*item));
    }
    return items;
}

// The list in the file at `path`; a missing, unreadable or undecodable file gives none.
template <class T>
QList<T> readList(const QString& path)
{
    const auto bytes = AtomicFile::read(path);
    if (!bytes) return {};
    return decodeList<T>(*bytes).value_or(QList<T>());
}

// Writes the list to `path` in the root's hidden folder, only when that folder is writable (see
// hiddenFolderWritable), keeping an existing file that does not decode (see writeKeepingUnreadable).
template <class T>
void writeList(const QString& root, const QString& path, const QList<T>& items)
{
    if (!hiddenFolderWritable(root)) return;
    writeKeepingUnreadable(path, encodeList(items), [](const QByteArray& b) { return decodeList<T>(b).has_value(); });
}

}  // namespace WorkspaceStoreFile
