#pragma once

// What the benches that start the program as a child of their own share: the words of the files
// they make, where the child's workspace lies, reading the kernel's account of a process's memory,
// and the child's report, a line of words at a time.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <cstring>

namespace ChildProcess {

// Words for the files' texts, so the workspace has tags as a real one does.
inline const char* const kWords[] = {"harbour", "ferry", "garden", "budget",  "tomato", "invoice", "contract", "meeting",
                                     "travel",  "museum", "recipe", "holiday", "report", "letter",  "school",   "doctor",
                                     "insurance", "tax",  "rental", "concert", "project", "family", "bicycle",  "library"};
inline constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

inline QString workspaceOf(const QString& home) { return home + QStringLiteral("/Documents/PlivetWorkspace"); }

// A field of this process's /proc status in KiB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Hands each line the started child writes to `onLine`, split at spaces, until the child ends;
// kills it once `clock` passes `limitMs`. Then waits for it.
template <typename OnLine>
void readLines(QProcess& child, const QElapsedTimer& clock, qint64 limitMs, OnLine onLine)
{
    QByteArray pending;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
        child.waitForReadyRead(100);
        pending += child.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(nl).split(' ');
            pending.remove(0, nl + 1);
            onLine(words);
        }
        if (clock.elapsed() > limitMs) {
            child.kill();
            break;
        }
    }
    child.waitForFinished();
}

}  // namespace ChildProcess
