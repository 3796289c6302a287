#include "platform/ToolRunner.h"

#include "Fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString sh = QStringLiteral("/bin/sh");

std::optional<QByteArray> script(const QString& code, ToolRunner::Limits limits = {})
{
    return ToolRunner::run(sh, {QStringLiteral("-c"), code}, limits);
}

// Waits until the process is gone (killed and reaped by whoever inherited it).
bool gone(qint64 pid)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        if (::kill(static_cast<pid_t>(pid), 0) != 0) return true;
        QThread::msleep(20);
    }
    return false;
}

TEST(ToolRunner, ReturnsStandardOutputOfASuccessfulRun)
{
    EXPECT_EQ(script(QStringLiteral("printf 'hello\\n'; printf world")), QByteArray("hello\nworld"));
    EXPECT_EQ(script(QStringLiteral("true")), QByteArray());  // success with no output is not failure
}

TEST(ToolRunner, PassesArgumentsVerbatimWithoutAShell)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("touched"));
    const QStringList args{QStringLiteral("%s|"), QStringLiteral("a b"), QStringLiteral("$(touch ") + marker + ")",
                           QStringLiteral(";"), QStringLiteral("*")};
    const auto out = ToolRunner::run(QStringLiteral("/usr/bin/printf"), args);
    ASSERT_TRUE(out);
    EXPECT_EQ(QString::fromUtf8(*out), QStringLiteral("a b|$(touch ") + marker + ")|;|*|");
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(ToolRunner, NonZeroExitGivesNothingEvenAfterOutput)
{
    EXPECT_FALSE(script(QStringLiteral("echo printed; exit 1")));
    EXPECT_FALSE(script(QStringLiteral("kill -9 $$")));  // killed by a signal
}

TEST(ToolRunner, AToolThatCannotStartGivesNothing)
{
    EXPECT_FALSE(ToolRunner::run(QStringLiteral("/nonexistent/tool"), {}));
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath(QStringLiteral("tool"));
    ASSERT_TRUE(Fixtures::writeFile(notExecutable, "#!/bin/sh\necho hi\n"));
    EXPECT_FALSE(ToolRunner::run(notExecutable, {}));
}

TEST(ToolRunner, ErrorOutputIsDiscardedAndInputIsEmpty)
{
    EXPECT_EQ(script(QStringLiteral("echo noise >&2; echo out")), QByteArray("out\n"));
    // A tool that reads its input sees end of file at once instead of waiting for a terminal.
    EXPECT_EQ(ToolRunner::run(QStringLiteral("/bin/cat"), {}), QByteArray());
}

TEST(ToolRunner, AChildHoldingItsOutputOpenIsKilledWithItsGroup)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // The grandchild keeps the pipe open after the shell's own output; both must die.
    const auto out = script(QStringLiteral("sleep 60 & echo $! > '%1'; echo partial; wait").arg(pidFile),
                            {.deadline = 500ms});
    EXPECT_FALSE(out);
    const qint64 grandchild = Fixtures::readFile(pidFile).trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(gone(grandchild));
}

TEST(ToolRunner, AChildThatClosedItsOutputButRunsOnIsKilled)
{
    EXPECT_FALSE(script(QStringLiteral("echo early; exec >&-; sleep 60"), {.deadline = 500ms}));
}

TEST(ToolRunner, OutputOverTheCapGivesNothing)
{
    const ToolRunner::Limits small{.outputCap = 1000};
    EXPECT_EQ(script(QStringLiteral("head -c 1000 /dev/zero"), small)->size(), 1000);
    EXPECT_FALSE(script(QStringLiteral("head -c 1001 /dev/zero"), small));
    // An endless writer is stopped by the cap while it writes, long before the deadline.
    EXPECT_FALSE(ToolRunner::run(QStringLiteral("/usr/bin/yes"), {}, {.deadline = 600s, .outputCap = 1 << 20}));
}

}  // namespace
