#include "platform/ToolRunner.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

namespace ToolRunner {

namespace {

constexpr qint64 kPollMs = 50;

void killGroup(QProcess& process)
{
    const qint64 pid = process.processId();
    // The child made itself leader of a group with its own id; the group goes first so that
    // grandchildren holding the pipe die too.
    if (pid > 0) ::kill(static_cast<pid_t>(-pid), SIGKILL);
    process.kill();
    process.waitForFinished(1000);
}

}  // namespace

std::optional<QByteArray> run(const QString& executable, const QStringList& arguments, const Limits& limits)
{
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = limits.deadline.count();
    const auto remaining = [&] { return deadline - clock.elapsed(); };

    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(static_cast<int>(std::max<qint64>(remaining(), 1)))) {
        if (process.state() != QProcess::NotRunning) killGroup(process);
        return std::nullopt;
    }

    QByteArray output;
    const auto collect = [&] {
        // QProcess buffers at most what one read of the pipe brings, so the cap holds while reading.
        output += process.readAllStandardOutput();
        return output.size() <= limits.outputCap;
    };
    while (process.state() != QProcess::NotRunning) {
        if (!collect()) {
            killGroup(process);
            return std::nullopt;
        }
        const qint64 left = remaining();
        if (left <= 0) {
            killGroup(process);
            return std::nullopt;
        }
        const int wait = static_cast<int>(std::min(left, kPollMs));
        // Once the output has ended this returns at once; then wait for the exit in short steps.
        if (!process.waitForReadyRead(wait) && process.state() != QProcess::NotRunning)
            process.waitForFinished(wait);
    }
    if (!collect()) return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    return output;
}

}  // namespace ToolRunner
