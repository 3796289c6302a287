#include "foundation/AtomicFile.h"

#include "QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The modification time of a file, set back an hour first so a rewrite shows.
qint64 agedStamp(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    ::stat(native.constData(), &st);
    const utimbuf older{st.st_atime - 3600, st.st_mtime - 3600};
    ::utime(native.constData(), &older);
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

TEST(AtomicFile, ReadsWhatTheFileHoldsWithinTheCap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    ASSERT_TRUE(AtomicFile::write(path, "twelve bytes"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("twelve bytes"));
    EXPECT_EQ(AtomicFile::read(path, 12), QByteArray("twelve bytes"));
    EXPECT_EQ(AtomicFile::read(path, 11), std::nullopt);
    EXPECT_EQ(AtomicFile::read(dir.filePath("missing")), std::nullopt);
    // A folder opens but cannot be read: a failure, not an empty file.
    EXPECT_EQ(AtomicFile::read(dir.path()), std::nullopt);
}

TEST(AtomicFile, WriteIfChangedLeavesTheSameBytesAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.md");
    ASSERT_TRUE(AtomicFile::writeIfChanged(path, "first"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("first"));

    const qint64 stamp = agedStamp(path);
    ASSERT_TRUE(AtomicFile::writeIfChanged(path, "first"));
    EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), stamp);

    // Same size, other bytes; then another size: both rewritten.
    ASSERT_TRUE(AtomicFile::writeIfChanged(path, "FIRST"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("FIRST"));
    EXPECT_NE(QFileInfo(path).lastModified().toSecsSinceEpoch(), stamp);
    ASSERT_TRUE(AtomicFile::writeIfChanged(path, "second"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("second"));

    // A pipe in the file's place is never read (that would block): it fares as under write.
    const QString pipe = dir.filePath("pipe.md");
    const QString other = dir.filePath("other.md");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
    EXPECT_EQ(AtomicFile::writeIfChanged(pipe, ""), AtomicFile::write(other, ""));
    EXPECT_EQ(QFileInfo(pipe).isFile(), QFileInfo(other).isFile());
}

}  // namespace
