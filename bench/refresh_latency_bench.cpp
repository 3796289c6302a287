// How long the main thread stalls while the store refreshes a workspace of 300 photos without
// faces or text (the launch, then a rescan), measured as the longest gap between the ticks of a
// 1 ms timer on the main thread; the window must never stall above 100 ms. Beside it: how long
// the repair passes take when run on the calling thread, as every refresh once ran them after
// its scan (each untagged photo analysed again there). Runs in a temporary home, under xvfb or
// offscreen, with no engine configured.
#include "Fixtures.h"
#include "TempHome.h"
#include "store/VaultManager.h"

#include <QCoro/QCoroTask>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPhotos = 300;
constexpr double kAllowedStallMs = 100;

// A photo of its own per index: soft shapes on a tinted ground, nothing a face or text finder
// would take for one.
QImage photo(int seed)
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 60, 200));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < 6; ++k) {
        painter.setBrush(QColor::fromHsv((seed * 11 + k * 50) % 360, 120, 150 + k * 15));
        painter.drawEllipse(QPointF((seed * 53 + k * 131) % 800, (seed * 29 + k * 97) % 600), 60.0 + k * 20, 40.0 + k * 10);
    }
    return image;
}

QString makeWorkspace(const QString& root)
{
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = QStringLiteral("%1/vault/2024/%2/photo%3.jpg").arg(root).arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0'));
        QDir().mkpath(QFileInfo(path).path());
        Fixtures::makeJpeg(path, photo(i));
    }
    return root;
}

// The longest gap between two ticks of a 1 ms timer on this thread while `work` runs.
template <typename Work>
double longestStallMs(Work&& work)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    work();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return longest / 1e6;
}

void report(benchmark::State& state, const char* run, double stallMs)
{
    state.counters["max_stall_ms"] = stallMs;
    std::printf("%s: longest main-thread stall %.1f ms\n", run, stallMs);
    if (stallMs > kAllowedStallMs) state.SkipWithError("the main thread stalled above 100 ms");
}

// The launch (a store that has loaded nothing yet, every time) or the rescan of a loaded one.
void refreshes(benchmark::State& state, bool launch)
{
    QTemporaryDir dir;
    const QString root = makeWorkspace(dir.path() + QStringLiteral("/ws"));
    auto store = std::make_unique<VaultManager>(root);
    if (!launch) QCoro::waitFor(store->refresh());
    for (auto _ : state) {
        if (launch) {
            state.PauseTiming();
            QFile::remove(root + QStringLiteral("/.plivet/catalog.json"));
            store = std::make_unique<VaultManager>(root);
            state.ResumeTiming();
        }
        const double stall = longestStallMs([&] { QCoro::waitFor(store->refresh()); });
        if (store->files().size() != kPhotos) state.SkipWithError("the refresh lost photos");
        report(state, launch ? "launch" : "rescan", stall);
    }
}

void BM_Launch_300Photos(benchmark::State& state) { refreshes(state, true); }
void BM_Rescan_300Photos(benchmark::State& state) { refreshes(state, false); }

// The repair passes of one refresh with their reads on the calling thread: the stall every
// refresh used to cause after its scan.
void BM_RepairPassesOnTheCallingThread_300Photos(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString root = makeWorkspace(dir.path() + QStringLiteral("/ws"));
    VaultManager store(root);
    QCoro::waitFor(store.refresh());
    for (auto _ : state) {
        const double stall = longestStallMs([&] {
            store.sanitizeForbiddenTags();
            store.backfillEmptyTags();
            store.backfillStubBodies();
        });
        report(state, "repair passes on the calling thread", stall);
    }
}

BENCHMARK(BM_Launch_300Photos)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Rescan_300Photos)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RepairPassesOnTheCallingThread_300Photos)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    const TempHome home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
