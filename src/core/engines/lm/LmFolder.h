#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Files of a model folder. Only regular files directly inside the folder are read; a name with a
// path separator, a link or a special file counts as missing.
namespace LmFolder {

// The path of `name` inside `folder` when it is such a file.
std::optional<QString> file(const QString& folder, const QString& name);
// The bytes of `name`, none when it is missing. Throws LmError when it is larger than `maxBytes`
// or cannot be read.
std::optional<QByteArray> read(const QString& folder, const QString& name, qint64 maxBytes);
// The names of the regular files whose extension is exactly `extension`, sorted.
QStringList filesWithExtension(const QString& folder, const QString& extension);

}  // namespace LmFolder
