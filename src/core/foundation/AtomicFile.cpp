#include "foundation/AtomicFile.h"

#include "foundation/Shortcuts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace AtomicFile {

bool write(const QString& path, const QByteArray& data, QString* error, bool createFolder)
{
    const QFileInfo info(path);
    if (createFolder && !QDir().mkpath(info.absolutePath())) {
        if (error) *error = QStringLiteral("Cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool writeIfChanged(const QString& path, const QByteArray& data, QString* error, bool createFolder)
{
    // Only a regular file of the same size is read back: never a pipe, whose read would block.
    const QFileInfo info(path);
    if (Shortcuts::on(Shortcuts::unchangedWrites) && info.isFile() && info.size() == data.size()) {
        const std::optional<QByteArray> current = read(path, data.size());
        if (current && *current == data) return true;
    }
    return write(path, data, error, createFolder);
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > maxBytes) return std::nullopt;
    // Grown with what arrives: QIODevice::read(maxBytes + 1) would allocate the whole cap first,
    // for every file, however small.
    QByteArray data;
    data.reserve(file.size());
    char block[64 * 1024];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (data.size() + n > maxBytes) return std::nullopt;
        data.append(block, n);
    }
    return data;
}

QString moveAside(const QString& path)
{
    if (!QFileInfo::exists(path)) return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.%2.bak").arg(path, stamp);
    for (int i = 1; QFileInfo::exists(target); ++i) target = QStringLiteral("%1.%2-%3.bak").arg(path, stamp).arg(i);
    if (!QFile::rename(path, target)) return {};
    return target;
}

}  // namespace AtomicFile
