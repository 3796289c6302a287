/*
 * Finds and reads files directly inside one folder, with a size limit on what is loaded. Both read
 * and filesWithExtension pass names through file, so the rules for a usable name stand in one
 * place. A missing file comes back as none, while one that is found but cannot be used throws.
 */
#include "engines/lm/LmFolder.h"

#include "engines/lm/LmError.h"
#include "foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace LmFolder {

std::optional<QString> file(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    const QString path = folder + QLatin1Char('/') + name;
    const QFileInfo info(path);
    // isFile follows links, so without the first test a link to a regular file would pass.
    if (info.isSymLink() || !info.isFile()) return std::nullopt;
    return path;
}

std::optional<QByteArray> read(const QString& folder, const QString& name, qint64 maxBytes)
{
    const auto path = file(folder, name);
    if (!path) return std::nullopt;
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly)) throw LmError(name + QStringLiteral(": cannot be opened"));
    if (f.size() > maxBytes) throw LmError(name + QStringLiteral(": larger than %1 bytes").arg(maxBytes));
    std::optional<QByteArray> bytes = AtomicFile::readRest(f, maxBytes);
    if (bytes) return bytes;
    // With no bytes and no device error, the size limit is what gets reported.
    if (f.error() != QFileDevice::NoError) throw LmError(name + QStringLiteral(": cannot be read"));
    throw LmError(name + QStringLiteral(": larger than %1 bytes").arg(maxBytes));
}

QStringList filesWithExtension(const QString& folder, const QString& extension)
{
    QStringList names;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (QFileInfo(entry).suffix() == extension && file(folder, entry)) names.append(entry);
    return names;
}

}  // namespace LmFolder
