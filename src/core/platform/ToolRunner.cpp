#include "platform/ToolRunner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <limits>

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

// Sends `sig` to the group the child leads; false when no member of it is left.
bool signalGroup(qint64 leader, int sig) { return leader > 0 && ::kill(static_cast<pid_t>(-leader), sig) == 0; }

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

ScriptRun runScript(const QString& script, const ScriptOptions& options)
{
    ScriptRun out;
    QProcess process;
    process.setProgram(QStringLiteral("/bin/bash"));
    process.setArguments({QStringLiteral("-c"), script});
    process.setWorkingDirectory(options.workingDirectory);
    process.setEnvironment(options.environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        out.startError = process.errorString();
        return out;
    }
    out.started = true;
    const qint64 leader = process.processId();

    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = options.deadline.count();
    const qint64 grace = options.grace.count();
    qint64 killAt = -1;  // when the group gets SIGKILL; -1 while it has not been asked to end
    const auto askToEnd = [&] {
        if (killAt >= 0) return;
        signalGroup(leader, SIGTERM);
        killAt = clock.elapsed() + grace;
    };
    const auto take = [&](const QByteArray& chunk) {
        if (chunk.isEmpty() || out.truncated) return;
        if (out.output.size() + chunk.size() <= options.outputCap) {
            out.output += chunk;
        } else {
            out.truncated = true;
            askToEnd();
        }
    };

    while (process.state() != QProcess::NotRunning) {
        // Past the cap the pipe is still drained, so a writer never blocks on it instead of ending.
        take(process.readAllStandardOutput());
        const qint64 now = clock.elapsed();
        if (!out.timedOut && killAt < 0 && now >= deadline) {
            out.timedOut = true;
            askToEnd();
        }
        if (killAt >= 0 && now >= killAt) {
            signalGroup(leader, SIGKILL);
            killAt = std::numeric_limits<qint64>::max();
        }
        const qint64 next = killAt >= 0 ? killAt : deadline;
        const int wait = static_cast<int>(std::clamp<qint64>(next - now, 1, kPollMs));
        if (!process.waitForReadyRead(wait) && process.state() != QProcess::NotRunning) process.waitForFinished(wait);
    }

    out.status = process.exitCode();  // for a shell ended by a signal, the signal's number
    if (!out.truncated && !(out.status != 0 && out.output.size() >= options.outputCap))
        take(process.readAllStandardOutput());

    // Members of the group that outlived the shell after being asked to end get the rest of
    // their grace, then SIGKILL.
    if (killAt >= 0 && killAt != std::numeric_limits<qint64>::max()) {
        while (clock.elapsed() < killAt && signalGroup(leader, 0)) QThread::msleep(20);
        signalGroup(leader, SIGKILL);
    }
    return out;
}

}  // namespace ToolRunner
