#include "foundation/AtomicFile.h"

#include "QtPrinters.h"

#include "foundation/Shortcuts.h"
#include "foundation/WrittenBytes.h"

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

// What is kept of written bytes tells the file unchanged only while it holds exactly them; where
// a write would not be skipped (a write failure set, unchanged-write checks off) it never does.
TEST(AtomicFile, StillHoldsOnlyTheBytesItTells)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.md");
    const QByteArray bytes = QByteArray(200 * 1024, 'a') + "end";
    const AtomicFile::Written written = AtomicFile::writtenOf(bytes);
    ASSERT_TRUE(AtomicFile::write(path, bytes));
    EXPECT_TRUE(AtomicFile::stillHolds(path, written));
    EXPECT_FALSE(AtomicFile::stillHolds(path, AtomicFile::Written{}));

    QByteArray altered = bytes;
    altered[100 * 1024] = 'b';
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.md"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const struct {
        const char* name;
        QByteArray held;  // null: no file there
        QString path;
    } cases[] = {
        {"one byte other, the same size", altered, path},
        {"shorter", bytes.left(bytes.size() - 1), path},
        {"longer", bytes + "x", path},
        {"missing", QByteArray(), dir.filePath("gone.md")},
        {"a pipe", QByteArray(), dir.filePath("pipe.md")},
    };
    for (const auto& c : cases) {
        if (!c.held.isNull()) {
            ASSERT_TRUE(AtomicFile::write(c.path, c.held)) << c.name;
        }
        EXPECT_FALSE(AtomicFile::stillHolds(c.path, written)) << c.name;
    }

    ASSERT_TRUE(AtomicFile::write(path, bytes));
    AtomicFile::setWriteFailure([](const QString&) { return std::optional<QString>(QStringLiteral("full")); });
    EXPECT_FALSE(AtomicFile::stillHolds(path, written));
    AtomicFile::setWriteFailure({});
    Shortcuts::setEnabled(Shortcuts::all & ~Shortcuts::unchangedWrites);
    EXPECT_FALSE(AtomicFile::stillHolds(path, written));
    Shortcuts::setEnabled(Shortcuts::all);
    EXPECT_TRUE(AtomicFile::stillHolds(path, written));
}

}  // namespace
