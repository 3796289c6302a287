#pragma once

#include <QByteArray>
#include <QString>

namespace AtomicFile {

// Bytes told by their size and stamp digest: what is kept of a derived file's bytes once written, to
// know the file unchanged on the next rescan without holding the bytes themselves.
struct Written {
    qint64 size = -1;
    QByteArray digest;
};
Written writtenOf(const QByteArray& data);
// Whether writeIfChanged of the bytes `written` tells would leave the file as it is. False also
// when that is not known (no regular file, a write failure set for tests, unchanged-write
// checks off): the bytes are then to be made again and written.
bool stillHolds(const QString& path, const Written& written);

}  // namespace AtomicFile
