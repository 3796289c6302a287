// The program's start as a user meets it, on a workspace of 10,000 catalogued files beside an
// empty one: each start is a new process running the executable's own start-up (PlivetMain) on
// a home of its own. Timed from the process start: the first frame of the main window (under
// the splash), and the first frame of the opened window with the splash left out (reduced
// motion: the window opens once the first scan is over). Then the resident memory once the
// launch scan has settled (no scan and no import for 3 s).
//
// The workspace is made by the bench: small text files in the month folders and the catalog of
// a first scan, then one start of the program that is not counted (its notes and indexes
// written), so the starts measured are those of a workspace already in use.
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
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kFiles = 10000;
constexpr int kStarts = 3;
constexpr qint64 kQuietMs = 3000;

// Words for the files' texts, so the workspace has tags as a real one does.
const char* const kWords[] = {"harbour", "ferry", "garden", "budget",  "tomato", "invoice", "contract", "meeting",
                              "travel",  "museum", "recipe", "holiday", "report", "letter",  "school",   "doctor",
                              "insurance", "tax",  "rental", "concert", "project", "family", "bicycle",  "library"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

QString workspaceOf(const QString& home) { return home + QStringLiteral("/Documents/PlivetWorkspace"); }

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
    int files = -1;
};

// One start of the program in a child process on `home`; the child prints what it saw.
std::optional<Start> startOnce(const QString& home, const QString& tmp)
{
    QProcess child;
    QProcessEnvironment e = TempHome::childEnvironment(home);
    e.insert(QStringLiteral("TMPDIR"), tmp);
    e.insert(QStringLiteral("PLIVET_REDUCED_MOTION"), QStringLiteral("1"));
    e.insert(QStringLiteral("PLIVET_STARTUP_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {});
    Start s;
    QByteArray pending;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
        child.waitForReadyRead(100);
        pending += child.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(nl).split(' ');
            pending.remove(0, nl + 1);
            if (words.value(0) == "frame") s.firstFrameMs = clock.elapsed();
            else if (words.value(0) == "opened") s.openedFrameMs = clock.elapsed();
            else if (words.value(0) == "rss") s.rssKiB = words.value(1).toLongLong();
            else if (words.value(0) == "files") s.files = words.value(1).toInt();
        }
        if (clock.elapsed() > 600'000) {
            child.kill();
            break;
        }
    }
    child.waitForFinished();
    if (s.openedFrameMs < 0 || s.rssKiB < 0) {
        std::fprintf(stderr, "a start reported nothing:\n%s\n", child.readAllStandardError().constData());
        return std::nullopt;
    }
    return s;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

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

        // Settled: the first scan done, no scan and no import for a while.
        auto* settle = new QTimer(&app);
        auto quietSince = std::make_shared<QElapsedTimer>();
        settle->setInterval(100);
        QObject::connect(settle, &QTimer::timeout, &app, [&app, say, quietSince] {
            const bool busy = !app.launchFinished() || app.vault().isScanning() || app.batch().isImporting();
            if (busy || !quietSince->isValid()) {
                if (busy) quietSince->invalidate();
                else quietSince->start();
                return;
            }
            if (quietSince->elapsed() < kQuietMs || app.showSplash()) return;
            say("files " + QByteArray::number(app.vault().files().size()));
            say("rss " + QByteArray::number(residentKiB()));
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
    std::printf("startup_bench on %s, %d starts each (medians; resident memory after the launch scan settled)\n",
                qPrintable(platform), kStarts);
    std::printf("%-12s %8s %16s %22s %12s\n", "workspace", "files", "first frame ms", "opened, no splash ms",
                "RSS MiB");
    for (const int files : {0, kFiles}) {
        const QString home = dir.filePath(QStringLiteral("home-%1").arg(files));
        const QString tmp = dir.filePath(QStringLiteral("tmp-%1").arg(files));
        QDir().mkpath(home + QStringLiteral("/Documents"));
        QDir().mkpath(tmp);
        QElapsedTimer made;
        made.start();
        makeWorkspace(home, files);
        if (!startOnce(home, tmp)) return 1;  // the workspace's first start, not counted
        std::fprintf(stderr, "workspace of %d files ready in %lld ms\n", files, made.elapsed());
        QList<qint64> first, opened, rss;
        int seen = -1;
        for (int i = 0; i < kStarts; ++i) {
            const std::optional<Start> s = startOnce(home, tmp);
            if (!s) return 1;
            first.append(s->firstFrameMs);
            opened.append(s->openedFrameMs);
            rss.append(s->rssKiB);
            seen = s->files;
        }
        std::printf("%-12s %8d %16.0f %22.0f %12.1f\n", files ? "catalogued" : "empty", seen, median(first),
                    median(opened), median(rss) / 1024.0);
    }
    return 0;
}
