/*
 * Creates uniquely named temporary folders and writes each file into them whole or not at all.
 */
#include "extract/PrivateTempFolder.h"

#include <QDir>
#include <QFile>

PrivateTempFolder::PrivateTempFolder() : m_dir(QDir(QDir::tempPath()).filePath(QStringLiteral("plivet-XXXXXX"))) {}

std::optional<QString> PrivateTempFolder::write(const QString& name, const QByteArray& bytes)
{
    // A slash or ".." could lead the path out of the folder.
    if (!m_dir.isValid() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")) return std::nullopt;
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
    // Flushing here brings out errors of buffered writes while the file can still be removed.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}
