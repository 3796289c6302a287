// The first launch over a workspace that no scan has seen (small text files in the month
// folders, no catalog, no notes), then a second launch over the files it catalogued: the time
// from the process start to the end of the first scan, and the resident memory of each launch
// (its peak, and once it has settled: no scan and no import for 3 s), beside the goals. Each
// launch is a new process running the executable's own start-up (PlivetMain) on a home of its
// own. 10,000 files by default; `--large` adds 50,000 (some minutes). `--refresh <n> [--loose]`
// instead times one store refresh of a new workspace of n files in this process, for a profiler
// (`--loose`: the files lie in folders of the user's own, to be tidied into "vault" first).
#include "ChildProcess.h"
#include "TempHome.h"
#include "app/PlivetApp.h"
#include "app/PlivetMain.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"
#include "vault/VaultServices.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kQuietMs = 3000;

using ChildProcess::kWordCount;
using ChildProcess::kWords;
using ChildProcess::workspaceOf;

// Small text files with words for tags, as a user's notes folder has them; nothing else. In the
// month folders of "vault", or `loose` in folders of the user's own, for the refresh to tidy.
void makeWorkspace(const QString& root, int files, bool loose = false)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = loose ? QStringLiteral("%1/Notes/%2").arg(root).arg(i % 12 + 1)
                                     : QStringLiteral("%1/vault/2025/%2").arg(root).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
        if (i < 12) QDir().mkpath(folder);
        QFile f(QStringLiteral("%1/note-%2.txt").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly)) continue;
        const QByteArray a = kWords[i % kWordCount], b = kWords[(i / kWordCount) % kWordCount];
        f.write("Notes on the " + a + " and the " + b + ", number " + QByteArray::number(i) + ". The " + a +
                " comes first.\n");
    }
}

// The child: the program as the executable starts it. Says "scanned" when the launch's first scan
// is over, then the files, its peak and its resident memory once it has settled.
int runChild(int argc, char** argv)
{
    return PlivetMain::run(argc, argv, [](PlivetApp& app) {
        auto say = [](const QByteArray& line) {
            std::fputs(line.constData(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
        auto* poll = new QTimer(&app);
        auto quietSince = std::make_shared<QElapsedTimer>();
        auto scanned = std::make_shared<bool>(false);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, &app, [&app, say, quietSince, scanned] {
            if (!*scanned && app.launchFinished()) {
                *scanned = true;
                say("scanned");
            }
            const bool busy = !app.launchFinished() || app.vault().isScanning() || app.batch().isImporting();
            if (busy || !quietSince->isValid()) {
                if (busy) quietSince->invalidate();
                else quietSince->start();
                return;
            }
            if (quietSince->elapsed() < kQuietMs) return;
            say("files " + QByteArray::number(app.vault().files().size()));
            say("peak " + QByteArray::number(ChildProcess::statusKiB("VmHWM:")));
            say("rss " + QByteArray::number(ChildProcess::statusKiB("VmRSS:")));
            QCoreApplication::quit();
        });
        poll->start();
    });
}

struct Launch {
    qint64 scannedMs = -1;  // from the process start to the end of its first scan
    qint64 peakKiB = -1;
    qint64 rssKiB = -1;
    int files = -1;
};

std::optional<Launch> launch(const QString& home, const QString& tmp)
{
    QProcess child;
    QProcessEnvironment e = TempHome::childEnvironment(home);
    e.insert(QStringLiteral("TMPDIR"), tmp);
    e.insert(QStringLiteral("PLIVET_REDUCED_MOTION"), QStringLiteral("1"));
    e.insert(QStringLiteral("PLIVET_FIRSTSCAN_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(e);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {});
    Launch l;
    ChildProcess::readLines(child, clock, 3'600'000, [&](const QList<QByteArray>& words) {
        if (words.value(0) == "scanned") l.scannedMs = clock.elapsed();
        else if (words.value(0) == "peak") l.peakKiB = words.value(1).toLongLong();
        else if (words.value(0) == "rss") l.rssKiB = words.value(1).toLongLong();
        else if (words.value(0) == "files") l.files = words.value(1).toInt();
    });
    if (l.scannedMs < 0 || l.rssKiB < 0) {
        std::fprintf(stderr, "a launch reported nothing:\n%s\n", child.readAllStandardError().constData());
        return std::nullopt;
    }
    return l;
}

double mib(qint64 kib) { return static_cast<double>(kib) / 1024.0; }

// One refresh of a store over a new workspace of `files` files, in this process.
int timeRefresh(int files, bool loose)
{
    TempHome home;
    const QString root = workspaceOf(home.path());
    makeWorkspace(root, files, loose);
    VaultManager store(root, VaultServices::standard());
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(store.refresh());
    std::printf("first refresh of %d files: %lld ms, %lld records, peak %.0f MiB\n", files, clock.elapsed(),
                static_cast<long long>(store.files().size()), mib(ChildProcess::statusKiB("VmHWM:")));
    return store.files().size() == files ? 0 : 1;
}

struct Row {
    int files = 0;
    Launch first;
    Launch second;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("PLIVET_FIRSTSCAN_CHILD")) return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--refresh") == 0)
        return timeRefresh(std::atoi(argv[2]), argc == 4 && std::strcmp(argv[3], "--loose") == 0);
    std::vector<int> counts{10000};
    if (argc == 2 && std::strcmp(argv[1], "--large") == 0) counts.push_back(50000);
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY")
                                                                         ? QStringLiteral("xcb")
                                                                         : QStringLiteral("offscreen"));
    qputenv("QT_QPA_PLATFORM", platform.toUtf8());
    QTemporaryDir dir;
    std::vector<Row> rows;
    for (const int files : counts) {
        const QString home = dir.filePath(QStringLiteral("home-%1").arg(files));
        const QString tmp = dir.filePath(QStringLiteral("tmp-%1").arg(files));
        QDir().mkpath(tmp);
        makeWorkspace(workspaceOf(home), files);
        Row row{files, {}, {}};
        const std::optional<Launch> first = launch(home, tmp);
        if (!first) return 1;
        row.first = *first;
        const std::optional<Launch> second = launch(home, tmp);
        if (!second) return 1;
        row.second = *second;
        rows.push_back(row);
        std::fprintf(stderr, "%d files done\n", files);
        QDir(home).removeRecursively();
    }

    std::printf("firstscan_bench on %s (resident memory in MiB; settled = no scan and no import for %lld s)\n",
                qPrintable(platform), kQuietMs / 1000);
    std::printf("%8s %9s %14s | %-28s | %-28s | %s\n", "files", "recorded", "first scan s", "first launch: peak, settled",
                "second launch: peak, settled", "goal for the second launch");
    for (const Row& r : rows) {
        const bool large = r.files > 10000;
        // The goals are in MB; the figures in MiB.
        const int peakMB = large ? 500 : 300;
        const int settledMB = large ? 400 : 300;
        std::printf("%8d %9d %14.1f | %12.0f %15.0f | %12.0f %15.0f | peak <= %d MB (%.0f MiB), settled <= %d MB (%.0f MiB)\n",
                    r.files, r.second.files, static_cast<double>(r.first.scannedMs) / 1000.0, mib(r.first.peakKiB),
                    mib(r.first.rssKiB), mib(r.second.peakKiB), mib(r.second.rssKiB), peakMB, peakMB * 1e6 / 1048576.0,
                    settledMB, settledMB * 1e6 / 1048576.0);
    }
    if (rows.size() == 2 && rows[0].first.scannedMs > 0) {
        const double ratio = static_cast<double>(rows[1].first.scannedMs) / static_cast<double>(rows[0].first.scannedMs);
        std::printf("first scan, %d files / %d files: %.1f x (goal: linear, %.1f x)\n", rows[1].files, rows[0].files, ratio,
                    static_cast<double>(rows[1].files) / rows[0].files);
    }
    std::printf("These figures need a quiet machine.\n");
    return 0;
}
