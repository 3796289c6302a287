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

}  // namespace ToolRunner
