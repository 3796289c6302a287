// The walk looks at each entry once, with lstat; what it then tells of an entry is what QFileInfo
// tells of the same path.
#include "TempHome.h"
#include "vault/VaultWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fills a folder with files, folders, links and a pipe, walks it, and compares what each visited
// item reports with a QFileInfo built from the same path. SetUp makes the folder first, since
// make() creates no parent folders. walked() keys the items by bare file name, so names have to
// differ across the whole tree, sub/inner.txt included, or one item would replace another.
class VaultWalkTest : public TempHomeTest {
protected:
    QString folder = home.file("walked");

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }

    QString make(const QString& name, const QByteArray& bytes = "bytes") const
    {
        QFile f(folder + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    static void setModified(const QString& path, timespec when)
    {
        // utimensat takes the access time first and the modification time second. make() has
        // closed its file on return, so no later write replaces the time set here.
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    QMap<QString, VaultWalk::Item> walked() const
    {
        QMap<QString, VaultWalk::Item> out;
        EXPECT_TRUE(VaultWalk::walk(folder, {VaultWalk::resolved(home.path())},
                                    [&](const VaultWalk::Item& item) { out.insert(QFileInfo(item.path).fileName(), item); }));
        return out;
    }
};

TEST_F(VaultWalkTest, AnEntryReadsAsQFileInfoReadsIt)
{
    make("plain.txt", "twelve bytes");
    setModified(make("epoch.txt"), {0, 0});
    setModified(make("epoch-and-a-bit.txt"), {0, 999'999});
    setModified(make("one-ms.txt"), {0, 1'000'000});
    // The nanoseconds count forward from the second, even before the epoch: -1 s plus 500 ms is
    // -500 ms, not -1500 ms. The files above lie at 0, just under 1 ms and exactly 1 ms.
    setModified(make("before-epoch.txt"), {-1, 500'000'000});
    setModified(make("long-ago.txt"), {-86'400 * 400, 123'456'789});
    setModified(make("fine.txt"), {1'700'000'000, 987'654'321});
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    make("sub/inner.txt");
    ASSERT_TRUE(QDir().mkpath(folder + "/book.pages"));
    ASSERT_TRUE(QFile::link(folder + "/plain.txt", folder + "/link-to-file"));
    ASSERT_TRUE(QFile::link(folder + "/sub", folder + "/link-to-folder"));
    ASSERT_TRUE(QFile::link(folder + "/gone", folder + "/dangling"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0644), 0);
    make(".hidden");

    const QMap<QString, VaultWalk::Item> items = walked();
    // Links that lead nowhere, pipes and hidden entries are not visited; the rest are.
    EXPECT_EQ(items.keys(), (QStringList{"before-epoch.txt", "book.pages", "epoch-and-a-bit.txt", "epoch.txt", "fine.txt",
                                         "inner.txt", "link-to-file", "link-to-folder", "long-ago.txt", "one-ms.txt",
                                         "plain.txt", "sub"}));
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const VaultWalk::Item& item = *it;
        const QFileInfo info(item.path);
        EXPECT_EQ(item.isDir(), info.isDir());
        EXPECT_EQ(item.isFile(), info.isFile());
        EXPECT_EQ(item.isSymLink(), info.isSymLink());
        if (info.isFile()) {
            EXPECT_EQ(item.size(), info.size());
        }
        const QDateTime modified = info.lastModified();
        EXPECT_EQ(item.lastModified().isValid(), modified.isValid());
        EXPECT_EQ(item.lastModified(), modified);
        // QDateTime's == compares the instant alone, so a UTC time would equal the same moment in
        // local time; the time spec and the text are compared separately.
        EXPECT_EQ(item.lastModified().timeSpec(), modified.timeSpec());
        EXPECT_EQ(item.lastModified().toString(Qt::ISODateWithMs), modified.toString(Qt::ISODateWithMs));
        // For link-to-file the path names the link, while the resolved path has to be that of
        // plain.txt.
        EXPECT_EQ(item.resolved, info.canonicalFilePath());
    }
}

}  // namespace
