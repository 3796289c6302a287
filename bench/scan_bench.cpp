// The workspace scan over generated workspaces (10,000 small files; 1 GiB in 100 files), next to
// sha256sum over the same files. The scans are rescans: the catalog of a first scan is in place,
// as it is for every refresh but the very first.
#include "Noise.h"
#include "vault/VaultScanner.h"
#include "vault/VaultServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Times a rescan of a generated workspace against one sha256sum process over the same files.
// generate() writes the files and stores a first catalog, and smallFiles() and largeFiles() keep
// the results so that both contenders read identical data. count() hands the totals to the
// library's own counters. SummaryReporter works its rates out again from the measured times and
// holds them in rates() until the closing table.
struct Generated {
    // Removes the whole tree when the Generated is destroyed, so the paths in files are valid only
    // as long as this object lives.
    QTemporaryDir dir;
    QString root;
    QStringList files;
    qint64 bytes = 0;
};

std::unique_ptr<Generated> generate(int count, qsizetype size)
{
    auto g = std::make_unique<Generated>();
    g->root = g->dir.path() + QStringLiteral("/ws");
    for (int i = 0; i < count; ++i) {
        // Spreads the files over twelve folders: index 0 goes to 01, 11 to 12, and 12 to 01 again.
        const QString folder = QStringLiteral("%1/vault/2024/%2").arg(g->root).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const QString path = QStringLiteral("%1/file%2.bin").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        QFile f(path);
        // A file that cannot be opened enters neither the list nor the byte total, so the two stay
        // in step.
        if (!f.open(QIODevice::WriteOnly)) continue;
        f.write(noise(size, static_cast<quint64>(i)));
        g->files.append(path);
        g->bytes += size;
    }
    // The first scan gives every file its id; the benchmarks then measure rescans.
    const VaultScanner::ScanResult first = VaultScanner::scan(g->root, AppLanguage::en, *VaultServices::standard());
    VaultScanner::persistCatalog(g->root, first.files, first.nextFileId);
    return g;
}

const Generated& smallFiles()
{
    // Built on the first call and kept until exit, so a run filtered to the other workspace never
    // pays for this one.
    static const std::unique_ptr<Generated> g = generate(10000, 1024);
    return *g;
}

const Generated& largeFiles()
{
    // Integer division gives 10,737,418 bytes a file, so the hundred files come to 24 bytes less
    // than 1 GiB.
    static const std::unique_ptr<Generated> g = generate(100, (1ll << 30) / 100);
    return *g;
}

struct Rates {
    double filesPerSecond = 0;
    double megabytesPerSecond = 0;
};
std::map<std::string, Rates>& rates()
{
    static std::map<std::string, Rates> r;
    return r;
}

void count(benchmark::State& state, const Generated& g)
{
    // The library multiplies this counter by the iterations itself: 10,000 files over 3 iterations
    // in 6 s show as 5,000 files/s. SetBytesProcessed expects a grand total, hence the explicit
    // multiplication there.
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(g.files.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<int64_t>(g.bytes) * static_cast<int64_t>(state.iterations()));
}

void scanOf(benchmark::State& state, const Generated& (*workspace)())
{
    // Fetched before the loop, because the first call may generate the workspace and that must
    // stay out of the timing.
    const Generated& g = workspace();
    for (auto _ : state) {
        VaultScanner::ScanResult r = VaultScanner::scan(g.root, AppLanguage::en, *VaultServices::standard());
        if (r.files.size() != g.files.size()) state.SkipWithError("the scan lost files");
        benchmark::DoNotOptimize(r);
    }
    count(state, g);
}

void sha256sumOf(benchmark::State& state, const Generated& (*workspace)())
{
    const Generated& g = workspace();
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sha256sum"), g.files);
        // -1 lifts QProcess's default 30 s limit, which a slow disk could exceed.
        if (!p.waitForFinished(-1) || p.exitCode() != 0) state.SkipWithError("sha256sum failed");
    }
    count(state, g);
}

void BM_Scan_10000SmallFiles(benchmark::State& state) { scanOf(state, smallFiles); }
void BM_Sha256sum_10000SmallFiles(benchmark::State& state) { sha256sumOf(state, smallFiles); }
void BM_Scan_1GiBIn100Files(benchmark::State& state) { scanOf(state, largeFiles); }
void BM_Sha256sum_1GiBIn100Files(benchmark::State& state) { sha256sumOf(state, largeFiles); }

// Hashing in a child process barely shows in this process's CPU time, so all four use wall time.
// The millisecond unit must stay as well, since ReportRuns divides by 1000 to get seconds.
BENCHMARK(BM_Scan_10000SmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sha256sum_10000SmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Scan_1GiBIn100Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sha256sum_1GiBIn100Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Prints files/s and MB/s of each run side by side after the table.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const double seconds = r.GetAdjustedRealTime() / 1000.0;  // ms unit
            if (seconds <= 0) continue;
            const std::string name = r.benchmark_name();
            // Only the small-file names contain "10000"; "1GiBIn100Files" does not match. A
            // renamed benchmark must keep this distinction.
            const Generated& g = name.find("10000") != std::string::npos ? smallFiles() : largeFiles();
            // The time is per iteration, so the totals of one pass are enough: 10,000 files in 500
            // ms give 20,000 files/s.
            rates()[name] = {static_cast<double>(g.files.size()) / seconds, static_cast<double>(g.bytes) / 1e6 / seconds};
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-56s %12s %10s\n", "", "files/s", "MB/s");
        for (const auto& [name, r] : rates()) std::printf("%-56s %12.0f %10.1f\n", name.c_str(), r.filesPerSecond, r.megabytesPerSecond);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
