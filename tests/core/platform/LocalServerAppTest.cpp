/*
 * Checks where LocalServerApp looks for the ollama program, what it accepts as installed and how
 * it starts it. Apart from the test of the default paths, the tests pass their own candidate list,
 * which lies wholly under the temporary home. Shell scripts stand in for the program, and the
 * launched one reports its arguments, streams and session through a file.
 */
#include "platform/LocalServerApp.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <unistd.h>

namespace {

// The program is looked for where the test puts it, never where this machine may have one.
class LocalServerAppTest : public TempHomeTest {
protected:
    // QFile creates no parent folders, so the folder has to exist before writeProgram can open a
    // file in it.
    void SetUp() override { QDir().mkpath(home.file(".local/bin")); }

    QString program() const { return home.file(".local/bin/ollama"); }
    QStringList candidates() const { return {home.file("usr/local/bin/ollama"), program()}; }

    // Permissions are set after writing, so a mode without write access does not get in the way. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void writeProgram(const QByteArray& text, QFileDevice::Permissions permissions, const QString& path = {})
    {
        QFile file(path.isEmpty() ? program() : path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }
};

TEST_F(LocalServerAppTest, TheCandidatesAreTheSystemsThenTheUsersOwn)
{
    EXPECT_EQ(LocalServerApp::candidatePaths(),
              (QStringList{"/usr/local/bin/ollama", "/usr/bin/ollama", home.file(".local/bin/ollama")}));
}

TEST_F(LocalServerAppTest, OnlyAnExecutableFileCounts)
{
    EXPECT_FALSE(LocalServerApp::isInstalled(candidates()));
    EXPECT_FALSE(LocalServerApp::launch(candidates()));

    // A folder takes the program's exact path and is removed again, since the script written next
    // needs that name.
    ASSERT_TRUE(QDir().mkpath(program()));
    EXPECT_FALSE(LocalServerApp::isInstalled(candidates())) << "a folder";
    ASSERT_TRUE(QDir().rmdir(program()));

    writeProgram("#!/bin/sh\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(LocalServerApp::isInstalled(candidates())) << "not executable";

    ASSERT_TRUE(QFile(program()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(LocalServerApp::installedPath(candidates()), program());

    // An earlier candidate comes first.
    ASSERT_TRUE(QDir().mkpath(home.file("usr/local/bin")));
    writeProgram("#!/bin/sh\n", QFileDevice::ReadOwner | QFileDevice::ExeOwner, candidates().first());
    EXPECT_EQ(LocalServerApp::installedPath(candidates()), candidates().first());
}

TEST_F(LocalServerAppTest, LaunchStartsServeDetachedWithoutAShell)
{
    // Records its arguments one per line, where its standard streams lead and its session.
    const QString log = home.file("launched.txt");
    // The streams are read before the braces, because inside them standard output is already the
    // log. Field 6 of /proc/PID/stat is the session id. The log is written under another name and
    // then moved, so the waiting test can never see it half written.
    writeProgram("#!/bin/sh\n"
                 "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
                 "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
                 "{ for a in \"$@\"; do echo \"arg:$a\"; done\n"
                 "  echo \"in:$in\"; echo \"out:$out\"; echo \"err:$err\"; echo \"sid:$sid\"; } > \"" +
                     log.toUtf8() + ".part\"\n"
                 "mv \"" + log.toUtf8() + ".part\" \"" + log.toUtf8() + "\"\n",
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(LocalServerApp::launch(candidates()));
    // The script runs on its own after launch returns, so the test polls for its log for up to
    // five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(log); }, 5000));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // One argument plus four facts make five lines; a second argument would make six.
    ASSERT_EQ(lines.size(), 5) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines[0], "arg:serve");
    EXPECT_EQ(lines[1], "in:/dev/null");
    EXPECT_EQ(lines[2], "out:/dev/null");
    EXPECT_EQ(lines[3], "err:/dev/null");
    // A session other than the test's own shows that the program was detached.
    EXPECT_NE(lines[4], "sid:" + QString::number(getsid(0)));
}

}  // namespace
