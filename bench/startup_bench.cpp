// The program's start as a user meets it, on a workspace of 10,000 catalogued files beside an
// empty one: each start is a new process running the executable's own start-up (PlivetMain) on
// a home of its own. Timed from the process start: the first frame of the main window (under
// the splash), and the first frame of the opened window with the splash left out (reduced
// motion: the window opens once the first scan is over). Then the resident memory once the
// launch scan has settled (no scan and no import for 3 s), the peak before it, the CPU time the
// start took, and the main thread's longest busy stretch after its first second (the gaps
// between the ticks of a 5 ms timer). Last, one start per workspace held for its first 40 s,
// for the CPU time the program spends in them beside that of a 20-file start.
//
// PLIVET_BENCH_LARGE=1 adds a workspace of 50,000 files (for memory; its set-up takes minutes).
//
// The workspace is made by the bench: small text files in the month folders and the catalog of
// a first scan, then one start of the program that is not counted (its notes and indexes
// written), so the starts measured are those of a workspace already in use.
#include "ChildProcess.h"
#include "TempHome.h"
#include "main/ContentView.h"
#include "app/MainWindow.h"
#include "app/PlivetApp.h"
#include "app/PlivetMain.h"
#include "l10n/AppLanguage.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"
#include "vault/VaultScanner.h"
#include "vault/VaultServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDateTime>
#include <QEvent>
#include <QMap>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <sys/resource.h>

namespace {

constexpr int kFewFiles = 20;
constexpr int kFiles = 10000;
constexpr int kManyFiles = 50000;
constexpr qint64 kHoldMs = 40000;
constexpr int kStarts = 3;
constexpr qint64 kQuietMs = 3000;

using ChildProcess::kWordCount;
using ChildProcess::kWords;
using ChildProcess::workspaceOf;

void makeWorkspace(const QString& home, int files)
{
    const QString root = workspaceOf(home);
    QDir().mkpath(root);
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/vault/2025/%2").arg(root).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
        if (i < 12) QDir().mkpath(folder);
        QFile f(QStringLiteral("%1/note-%2.txt").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly)) continue;
        const QByteArray a = kWords[i % kWordCount], b = kWords[(i / kWordCount) % kWordCount];
        f.write("Notes on the " + a + " and the " + b + ", number " + QByteArray::number(i) + ". The " + a +
                " comes first.\n");
    }
    if (files == 0) return;
    const VaultScanner::ScanResult first = VaultScanner::scan(root, AppLanguage::en, *VaultServices::standard());
    VaultScanner::persistCatalog(root, first.files, first.nextFileId);
}

struct Start {
    qint64 firstFrameMs = -1;   // the window's first frame, splash over it
    qint64 openedFrameMs = -1;  // the opened window's first frame, no splash
    qint64 rssKiB = -1;
    qint64 peakKiB = -1;
    qint64 cpuMs = -1;          // user and system, up to the report
    qint64 stallMs = -1;        // the longest main-thread stretch after the first second
    qint64 busyUntilMs = -1;    // when the last stretch of 100 ms or more ended
    int files = -1;
};

// One start of the program in a child process on `home`; the child prints what it saw. With
// `holdMs`, the child reports once that long has passed since it started, not once settled.
std::optional<Start> startOnce(const QString& home, const QString& tmp, qint64 holdMs = 0)
{
    QProcess child;
    QProcessEnvironment e = TempHome::childEnvironment(home);
    e.insert(QStringLiteral("TMPDIR"), tmp);
    e.insert(QStringLiteral("PLIVET_REDUCED_MOTION"), QStringLiteral("1"));
    e.insert(QStringLiteral("PLIVET_STARTUP_CHILD"), QStringLiteral("1"));
    e.insert(QStringLiteral("PLIVET_STARTUP_EPOCH_MS"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    if (holdMs > 0) e.insert(QStringLiteral("PLIVET_STARTUP_HOLD_MS"), QString::number(holdMs));
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {});
    Start s;
    ChildProcess::readLines(child, clock, 600'000, [&](const QList<QByteArray>& words) {
        if (words.value(0) == "frame") s.firstFrameMs = clock.elapsed();
        else if (words.value(0) == "opened") s.openedFrameMs = clock.elapsed();
        else if (words.value(0) == "rss") s.rssKiB = words.value(1).toLongLong();
        else if (words.value(0) == "peak") s.peakKiB = words.value(1).toLongLong();
        else if (words.value(0) == "cpu") s.cpuMs = words.value(1).toLongLong();
        else if (words.value(0) == "stall") {
            s.stallMs = words.value(1).toLongLong();
            s.busyUntilMs = words.value(2).toLongLong();
        }
        else if (words.value(0) == "files") s.files = words.value(1).toInt();
    });
    if (s.openedFrameMs < 0 || s.rssKiB < 0) {
        std::fprintf(stderr, "a start reported nothing:\n%s\n", child.readAllStandardError().constData());
        return std::nullopt;
    }
    return s;
}

qint64 cpuMsOfThisProcess()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The main thread's busy stretches, as the gaps between the ticks of a coarse timer, counted
// from `startedAtMs` (ms since the epoch): the longest part of one after `afterMs`, and when the
// last one of `longMs` or more ended.
struct StallWatch : QObject {
    qint64 startedAtMs = 0;
    qint64 afterMs = 1000;
    qint64 longMs = 100;
    qint64 last = -1;
    qint64 longest = 0;
    qint64 busyUntil = 0;
    QTimer ticker;
    explicit StallWatch(qint64 started) : startedAtMs(started)
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, this, [this] { tick(); });
        ticker.start();
    }
    qint64 sinceStart() const { return QDateTime::currentMSecsSinceEpoch() - startedAtMs; }
    void tick()
    {
        const qint64 now = sinceStart();
        // A gap beyond the timer's own interval is time the thread was busy.
        if (last >= 0) {
            const qint64 gap = now - last - ticker.interval();
            if (gap >= longMs) busyUntil = now;
            longest = std::max(longest, now - std::max(last + ticker.interval(), afterMs));
        }
        last = now;
    }
};

// The child: the program as the executable starts it, watched from inside.
int runChild(int argc, char** argv)
{
    return PlivetMain::run(argc, argv, [](PlivetApp& app) {
        auto say = [](const QByteArray& line) {
            std::fputs(line.constData(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
        // Paints of the window's content: the first one, and the first once the window opened.
        struct Watch : QObject {
            std::function<void()> painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint && painted) painted();
                return false;
            }
        };
        auto* watch = new Watch;
        watch->setParent(&app);
        bool framed = false, opened = false;
        watch->painted = [&app, say, framed, opened]() mutable {
            if (!framed) {
                framed = true;
                say("frame");
            }
            if (!app.showSplash() && !opened) {
                opened = true;
                QTimer::singleShot(0, &app, [say] { say("opened"); });
            }
        };
        app.window()->installEventFilter(watch);
        app.content()->installEventFilter(watch);
        QObject::connect(&app, &PlivetApp::windowOpened, &app, [&app] { app.content()->update(); });

        const qint64 epoch = qEnvironmentVariableIntValue("PLIVET_STARTUP_EPOCH_MS") > 0
                                 ? qEnvironmentVariable("PLIVET_STARTUP_EPOCH_MS").toLongLong()
                                 : QDateTime::currentMSecsSinceEpoch();
        const qint64 holdMs = qEnvironmentVariable("PLIVET_STARTUP_HOLD_MS").toLongLong();
        auto* stalls = new StallWatch(epoch);
        stalls->setParent(&app);

        // Settled: the first scan done, no scan and no import for a while; or the hold over.
        auto* settle = new QTimer(&app);
        auto quietSince = std::make_shared<QElapsedTimer>();
        settle->setInterval(100);
        QObject::connect(settle, &QTimer::timeout, &app, [&app, say, quietSince, stalls, holdMs] {
            const bool busy = !app.launchFinished() || app.vault().isScanning() || app.batch().isImporting();
            if (busy || !quietSince->isValid()) {
                if (busy) quietSince->invalidate();
                else quietSince->start();
                if (holdMs <= 0) return;
            }
            if (holdMs > 0 ? stalls->sinceStart() < holdMs : (quietSince->elapsed() < kQuietMs || app.showSplash())) return;
            say("files " + QByteArray::number(app.vault().files().size()));
            say("rss " + QByteArray::number(ChildProcess::statusKiB("VmRSS:")));
            say("peak " + QByteArray::number(ChildProcess::statusKiB("VmHWM:")));
            say("cpu " + QByteArray::number(cpuMsOfThisProcess()));
            say("stall " + QByteArray::number(stalls->longest) + ' ' + QByteArray::number(stalls->busyUntil));
            QCoreApplication::quit();
        });
        settle->start();
    });
}

double median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : static_cast<double>(values[values.size() / 2]);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("PLIVET_STARTUP_CHILD")) return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY")
                                                                         ? QStringLiteral("xcb")
                                                                         : QStringLiteral("offscreen"));
    qputenv("QT_QPA_PLATFORM", platform.toUtf8());
    std::printf("startup_bench on %s, %d starts each (medians; memory once the launch scan settled)\n",
                qPrintable(platform), kStarts);
    std::printf("%-12s %7s %12s %14s %9s %9s %8s %16s %12s\n", "workspace", "files", "first frame", "opened, no",
                "RSS", "peak", "CPU", "longest stretch", "busy until");
    std::printf("%-12s %7s %12s %14s %9s %9s %8s %16s %12s\n", "", "", "ms", "splash ms", "MiB", "MiB", "s",
                "after 1 s, ms", "ms");
    QList<int> sizes{0, kFewFiles, kFiles};
    if (qEnvironmentVariableIntValue("PLIVET_BENCH_LARGE") > 0) sizes.append(kManyFiles);
    QMap<int, QString> homes, tmps;
    QMap<int, double> peaks, settled, stalls;
    for (const int files : sizes) {
        const QString home = dir.filePath(QStringLiteral("home-%1").arg(files));
        const QString tmp = dir.filePath(QStringLiteral("tmp-%1").arg(files));
        homes[files] = home;
        tmps[files] = tmp;
        QDir().mkpath(home + QStringLiteral("/Documents"));
        QDir().mkpath(tmp);
        QElapsedTimer made;
        made.start();
        makeWorkspace(home, files);
        if (!startOnce(home, tmp)) return 1;  // the workspace's first start, not counted
        std::fprintf(stderr, "workspace of %d files ready in %lld ms\n", files, made.elapsed());
        QList<qint64> first, opened, rss, peak, cpu, stall, busy;
        int seen = -1;
        for (int i = 0; i < kStarts; ++i) {
            const std::optional<Start> s = startOnce(home, tmp);
            if (!s) return 1;
            first.append(s->firstFrameMs);
            opened.append(s->openedFrameMs);
            rss.append(s->rssKiB);
            peak.append(s->peakKiB);
            cpu.append(s->cpuMs);
            stall.append(s->stallMs);
            busy.append(s->busyUntilMs);
            seen = s->files;
        }
        peaks[files] = median(peak) / 1024.0;
        settled[files] = median(rss) / 1024.0;
        stalls[files] = median(stall);
        std::printf("%-12s %7d %12.0f %14.0f %9.1f %9.1f %8.2f %16.0f %12.0f\n", files ? "catalogued" : "empty", seen,
                    median(first), median(opened), settled[files], peaks[files], median(cpu) / 1000.0, stalls[files],
                    median(busy));
        std::fflush(stdout);
    }
    std::printf("\n10,000 files: longest main-thread stretch after 1.0 s %.0f ms (target < 100)\n", stalls[kFiles]);
    std::printf("10,000 files: peak %.0f MB, settled %.0f MB (target <= 300)\n", peaks[kFiles] * 1.048576,
                settled[kFiles] * 1.048576);
    if (peaks.contains(kManyFiles))
        std::printf("50,000 files: peak %.0f MB (target <= 500), settled %.0f MB (target <= 400)\n",
                    peaks[kManyFiles] * 1.048576, settled[kManyFiles] * 1.048576);

    // The program's CPU time in the first 40 s of a start, a few files beside many.
    QMap<int, double> held;
    for (const int files : {kFewFiles, kFiles}) {
        const std::optional<Start> s = startOnce(homes[files], tmps[files], kHoldMs);
        if (!s) return 1;
        held[files] = s->cpuMs / 1000.0;
    }
    std::printf("CPU in the first %lld s of a start: %d files %.2f s, %d files %.2f s: %.2f s more (target <= 2)\n",
                kHoldMs / 1000, kFewFiles, held[kFewFiles], kFiles, held[kFiles], held[kFiles] - held[kFewFiles]);
    return 0;
}
