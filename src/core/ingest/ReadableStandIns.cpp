/*
 * Turns the items of a drop into paths that imports can open through QString. The static
 * localPaths reads the drop as raw bytes, and readablePaths then decides for each path whether it
 * passes through or gets a symbolic link. The temporary folder, the counter and both records carry
 * over from call to call, so later drops add to earlier ones.
 */
#include "ingest/ReadableStandIns.h"

#include "ingest/FolderEntries.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

// Defined here, where QTemporaryDir is complete; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
ReadableStandIns::ReadableStandIns() = default;

ReadableStandIns::~ReadableStandIns() = default;

QStringList ReadableStandIns::readablePaths(const QList<QByteArray>& localPaths)
{
    QStringList out;
    // Without its trailing slashes "/a/b/" becomes "/a/b", so the name cut out after the last
    // slash is "b" and not empty.
    for (QByteArray raw : localPaths) {
        while (raw.size() > 1 && raw.endsWith('/')) raw.chop(1);
        const QString decoded = QFile::decodeName(raw);
        struct stat st {};
        // Only ENOENT counts as missing; a path that stat fails on for another reason still gets a
        // link.
        if (FolderEntries::isUtf8(raw) || (::stat(raw.constData(), &st) != 0 && errno == ENOENT)) {
            out.append(decoded);
            continue;
        }
        const QByteArray name = raw.mid(raw.lastIndexOf('/') + 1);
        if (!m_folder) m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/plivet-XXXXXX"));
        // One folder per item keeps each readable name as it is, however many share it.
        const QString holder = m_folder->filePath(QString::number(++m_count));
        const QString link = holder + u'/' + FolderEntries::readableName(name);
        const bool made = m_folder->isValid() && QDir().mkdir(holder) &&
                          ::symlink(raw.constData(), QFile::encodeName(link).constData()) == 0;
        if (!made) {
            m_unreadable.append(QFile::decodeName(name));
            continue;
        }
        m_origins.insert(link, decoded);
        out.append(link);
    }
    return out;
}

QList<QByteArray> ReadableStandIns::localPaths(const QMimeData& data)
{
    QList<QUrl> urls;
    const QByteArray list = data.data(QStringLiteral("text/uri-list"));
    if (list.isEmpty()) {
        urls = data.urls();
    } else {
        for (const QByteArray& line : list.split('\n')) {
            const QByteArray entry = line.trimmed();
            // Trimming also takes the carriage return of a CRLF line end; "#" starts a comment
            // line in a URI list.
            if (!entry.isEmpty() && !entry.startsWith('#')) urls.append(QUrl::fromEncoded(entry));
        }
    }
    QList<QByteArray> out;
    for (const QUrl& url : std::as_const(urls)) {
        if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost"))) continue;
        // The encoded path keeps an escape that is not UTF-8 as it came; decoding it here gives
        // the name's own bytes, where toLocalFile would give replacement characters.
        out.append(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    }
    return out;
}
