#include "platform/LocalServerApp.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

namespace {

class LocalServerAppTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        for (const QString& path : LocalServerApp::candidatePaths().mid(0, 2))
            if (QFileInfo::exists(path)) GTEST_SKIP() << "this machine has the server at " << path.toStdString();
        QDir().mkpath(home.file(".local/bin"));
    }

    QString program() const { return home.file(".local/bin/ollama"); }

    void writeProgram(const QByteArray& text, QFileDevice::Permissions permissions)
    {
        QFile file(program());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }
};

TEST_F(LocalServerAppTest, OnlyAnExecutableFileCounts)
{
    EXPECT_EQ(LocalServerApp::candidatePaths().last(), program());
    EXPECT_FALSE(LocalServerApp::isInstalled());
    EXPECT_FALSE(LocalServerApp::launch());

    ASSERT_TRUE(QDir().mkpath(program()));
    EXPECT_FALSE(LocalServerApp::isInstalled()) << "a folder";
    ASSERT_TRUE(QDir().rmdir(program()));

    writeProgram("#!/bin/sh\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(LocalServerApp::isInstalled()) << "not executable";

    ASSERT_TRUE(QFile(program()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(LocalServerApp::installedPath(), program());
}

TEST_F(LocalServerAppTest, LaunchStartsServeDetachedWithoutAShell)
{
    // Records its arguments one per line, where its standard streams lead and its session.
    const QString log = home.file("launched.txt");
    writeProgram("#!/bin/sh\n"
                 "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
                 "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
                 "{ for a in \"$@\"; do echo \"arg:$a\"; done\n"
                 "  echo \"in:$in\"; echo \"out:$out\"; echo \"err:$err\"; echo \"sid:$sid\"; } > \"" +
                     log.toUtf8() + ".part\"\n"
                 "mv \"" + log.toUtf8() + ".part\" \"" + log.toUtf8() + "\"\n",
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(LocalServerApp::launch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(log); }, 5000));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines[0], "arg:serve");
    EXPECT_EQ(lines[1], "in:/dev/null");
    EXPECT_EQ(lines[2], "out:/dev/null");
    EXPECT_EQ(lines[3], "err:/dev/null");
    EXPECT_NE(lines[4], "sid:" + QString::number(getsid(0)));
}

}  // namespace
