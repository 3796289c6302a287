#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <optional>

// Runs a command-line tool as a child process: never through a shell, with a fixed argument list,
// standard input and error on /dev/null, a deadline that starts with the process and a cap on its
// output that is enforced while reading. The child leads its own process group, and the whole group
// is killed when the deadline passes or the output grows past the cap, so a child that never closes
// its output, or leaves a grandchild holding it, cannot block the caller. Blocking; any thread.
namespace ToolRunner {

struct Limits {
    std::chrono::milliseconds deadline = std::chrono::seconds(30);
    qint64 outputCap = 32 * 1024 * 1024;
};

// The child's standard output when it exited with status 0 (possibly empty); nothing when it could
// not start, exited otherwise, crashed, passed the deadline or printed more than the cap.
std::optional<QByteArray> run(const QString& executable, const QStringList& arguments, const Limits& limits = {});

// Script mode: "/bin/bash" "-c" with the script as one argument, for a script the user confirmed.
// Its standard output and error share one pipe, so their texts interleave as they come; input is
// /dev/null. At the deadline, or once the output would pass the cap, the script's process group is
// asked to end (SIGTERM) and killed (SIGKILL) when it has not ended after the grace. Once the
// shell has exited, only what the pipe already holds is read, so a background child that keeps
// the pipe open never delays the result. Blocking; any thread.
struct ScriptOptions {
    QString workingDirectory;
    QStringList environment;  // exactly these "NAME=value" entries; nothing is inherited
    std::chrono::milliseconds deadline = std::chrono::seconds(15);
    // A piece of output that would take the total past the cap is dropped whole.
    qint64 outputCap = 64 * 1024;
    std::chrono::milliseconds grace = std::chrono::seconds(2);
};

struct ScriptRun {
    bool started = false;
    QString startError;   // why the shell could not start
    int status = 0;       // the exit code, or the number of the signal that ended the shell
    bool timedOut = false;
    bool truncated = false;
    QByteArray output;
};

ScriptRun runScript(const QString& script, const ScriptOptions& options);

}  // namespace ToolRunner
