// Rescans of an unchanged workspace (9,900 tagged text files and 100 binaries of 1 MiB) beside
// `git status` on the same tree: the store's whole refresh, the scan alone (walk, matching,
// notes), and the refresh as a program of its own (a new process with nothing kept). Then the scan's hashing of 1 GiB in 100 files (the stored-hash and whole-result
// shortcuts off, so every file is read) beside `openssl dgst -sha256` over the same files in one
// process, which is one core's rate; the summary prints each ratio. Last, the resident memory of
// the launch scan of the 10,000 files, measured in a child process that does nothing else (this
// process holds the set-up and the runs above). Needs git and openssl; figures are only
// meaningful on a quiet machine. PLIVET_BENCH_PROFILE=<n> runs only n refreshes (with
// PLIVET_BENCH_PROFILE_SCAN set: n scans on the main thread) of the unchanged workspace after its
// set-up, between "enable" and "disable" written to PLIVET_BENCH_PERF_CTL (a perf control fifo:
// `perf record --control fifo:ctl -D -1`), so a profile holds the refreshes alone.
// `--make-unchanged <root> [text files]` makes the unchanged workspace at <root> (9,900 text files
// unless given, and the 100 binaries) and `--whole-refresh <root>` runs one refresh of it as a
// program, for a profiler of the whole process.
#include "Noise.h"
#include "TempHome.h"
#include "foundation/Shortcuts.h"
#include "ingest/LabelIndex.h"
#include "store/VaultManager.h"
#include "tagging/PlivetLexicon.h"
#include "vault/VaultScanner.h"
#include "vault/VaultServices.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/resource.h>

namespace {

const char* const kWords[] = {"harbour", "ferry", "budget", "island", "report", "garden", "bridge", "library",
                              "council", "market", "river", "station", "museum", "festival", "archive", "summer"};

QByteArray text(int seed)
{
    QByteArray out;
    for (int line = 0; line < 6; ++line) {
        for (int w = 0; w < 9; ++w) out += QByteArray(kWords[(seed * 7 + line * 3 + w * 5) % 16]) + ' ';
        out += QByteArray::number(seed) + ".\n";
    }
    return out;
}

bool run(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess p;
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Workspace {
    QTemporaryDir dir;
    QString root;
    QStringList files;
    qint64 bytes = 0;
};

QString write(Workspace& w, int i, const QString& name, const QByteArray& bytes)
{
    const QString folder = QStringLiteral("%1/vault/2024/%2").arg(w.root).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(bytes);
    w.files.append(path);
    w.bytes += bytes.size();
    return path;
}

// Committed to a git repository of its own.
void commit(const Workspace& w)
{
    run(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")}, w.root);
    run(QStringLiteral("git"), {QStringLiteral("add"), QStringLiteral("-A")}, w.root);
    // No automatic garbage collection: it would go on in the background while the runs are timed.
    run(QStringLiteral("git"), {QStringLiteral("config"), QStringLiteral("gc.auto"), QStringLiteral("0")}, w.root);
    run(QStringLiteral("git"), {QStringLiteral("-c"), QStringLiteral("user.name=bench"), QStringLiteral("-c"),
                                QStringLiteral("user.email=bench@localhost"), QStringLiteral("commit"), QStringLiteral("-q"),
                                QStringLiteral("-m"), QStringLiteral("settled")},
        w.root);
}

// Scanned once, catalog written, and committed.
void settle(Workspace& w)
{
    const VaultScanner::ScanResult first = VaultScanner::scan(w.root, AppLanguage::en, *VaultServices::standard());
    VaultScanner::persistCatalog(w.root, first.files, first.nextFileId);
    commit(w);
}

// As a rescan finds a workspace left alone since the last one: refreshed by a store (catalog,
// notes, label index, lexicon), committed, and refreshed again once the files had been left
// alone long enough for that refresh's readings to be trusted, like git's index after a while.
void refreshed(Workspace& w)
{
    VaultManager store(w.root, VaultServices::standard());
    QCoro::waitFor(store.refresh());
    QElapsedTimer sinceWritten;
    sinceWritten.start();
    commit(w);
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 3500 - sinceWritten.elapsed())));
    QCoro::waitFor(store.refresh());
}

// 9,900 text files (or `texts`) and 100 binaries under `root`, refreshed and left alone.
std::unique_ptr<Workspace> makeUnchanged(const QString& root, int texts = 9900)
{
    auto made = std::make_unique<Workspace>();
    made->root = root.isEmpty() ? made->dir.path() + QStringLiteral("/ws") : root;
    for (int i = 0; i < texts; ++i) write(*made, i, QStringLiteral("note%1.txt").arg(i, 5, 10, QLatin1Char('0')), text(i));
    for (int i = 0; i < 100; ++i)
        write(*made, i, QStringLiteral("blob%1.bin").arg(i, 3, 10, QLatin1Char('0')), noise(1 << 20, quint64(i)));
    refreshed(*made);
    return made;
}

const Workspace& unchanged()
{
    static const std::unique_ptr<Workspace> w = makeUnchanged({});
    return *w;
}

const Workspace& gibibyte()
{
    static const std::unique_ptr<Workspace> w = [] {
        auto made = std::make_unique<Workspace>();
        made->root = made->dir.path() + QStringLiteral("/ws");
        for (int i = 0; i < 100; ++i)
            write(*made, i, QStringLiteral("large%1.bin").arg(i, 3, 10, QLatin1Char('0')), noise((1ll << 30) / 100, quint64(i)));
        settle(*made);
        return made;
    }();
    return *w;
}

// PLIVET_BENCH_SHORTCUTS (a number) runs everything with only those shortcuts on, for a figure
// before and after one in the same minute.
unsigned g_shortcuts = Shortcuts::all;

std::map<std::string, double>& seconds()
{
    static std::map<std::string, double> s;
    return s;
}

void BM_Refresh_Unchanged10000(benchmark::State& state)
{
    const Workspace& w = unchanged();
    VaultManager store(w.root, VaultServices::standard());
    for (auto _ : state) {
        QCoro::waitFor(store.refresh());
        if (store.files().size() != w.files.size()) state.SkipWithError("the refresh lost files");
    }
}

void BM_Scan_Unchanged10000(benchmark::State& state)
{
    const Workspace& w = unchanged();
    for (auto _ : state) {
        VaultScanner::ScanResult r = VaultScanner::scan(w.root, AppLanguage::en, *VaultServices::standard());
        if (r.files.size() != w.files.size()) state.SkipWithError("the scan lost files");
        benchmark::DoNotOptimize(r);
    }
}

// What a refresh makes afresh when the records or the lexicon changed: the label index and the
// catalog of the same 10,000 records, built and written (the settled-output shortcut off; the
// files on disk are already right, so nothing is replaced).
void rebuild(benchmark::State& state, const std::function<void(const Workspace&, const VaultScanner::ScanResult&)>& make)
{
    const Workspace& w = unchanged();
    const VaultScanner::ScanResult records = VaultScanner::scan(w.root, AppLanguage::en, *VaultServices::standard());
    const unsigned before = g_shortcuts;
    Shortcuts::setEnabled(before & ~Shortcuts::settledOutput);
    for (auto _ : state) make(w, records);
    Shortcuts::setEnabled(before);
}

void BM_LabelIndexBuild_10000(benchmark::State& state)
{
    PlivetLexicon lexicon;
    rebuild(state, [&](const Workspace& w, const VaultScanner::ScanResult& r) {
        lexicon.load(w.root);
        LabelIndex::rewrite(w.root, r.files, &lexicon);
    });
}

void BM_CatalogBuild_10000(benchmark::State& state)
{
    rebuild(state, [](const Workspace& w, const VaultScanner::ScanResult& r) {
        VaultScanner::persistCatalog(w.root, r.files, r.nextFileId);
    });
}

// The refresh as a program of its own, as a start meets it: the process, the store, the catalog
// and notes read with nothing kept from before, the refresh, the exit.
void BM_WholeProcessRefresh_Unchanged10000(benchmark::State& state)
{
    const Workspace& w = unchanged();
    for (auto _ : state) {
        if (!run(QCoreApplication::applicationFilePath(), {QStringLiteral("--whole-refresh"), w.root}))
            state.SkipWithError("the refresh as a program failed");
    }
}

void BM_GitStatus_Unchanged10000(benchmark::State& state)
{
    const Workspace& w = unchanged();
    for (auto _ : state) {
        if (!run(QStringLiteral("git"), {QStringLiteral("status"), QStringLiteral("--porcelain")}, w.root))
            state.SkipWithError("git status failed");
    }
}

void BM_ScanHashing_1GiBIn100Files(benchmark::State& state)
{
    const Workspace& w = gibibyte();
    const unsigned before = g_shortcuts;
    // Every file read and hashed: neither a stored hash nor the last scan's whole result stands in.
    Shortcuts::setEnabled(before & ~(Shortcuts::storedHash | Shortcuts::wholeScan));
    for (auto _ : state) {
        VaultScanner::ScanResult r = VaultScanner::scan(w.root, AppLanguage::en, *VaultServices::standard());
        benchmark::DoNotOptimize(r);
    }
    Shortcuts::setEnabled(before);
    state.SetBytesProcessed(w.bytes * static_cast<int64_t>(state.iterations()));
}

void BM_OpenSslOneCore_1GiBIn100Files(benchmark::State& state)
{
    const Workspace& w = gibibyte();
    for (auto _ : state) {
        if (!run(QStringLiteral("openssl"), QStringList{QStringLiteral("dgst"), QStringLiteral("-sha256")} + w.files))
            state.SkipWithError("openssl failed");
    }
    state.SetBytesProcessed(w.bytes * static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_Refresh_Unchanged10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Scan_Unchanged10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LabelIndexBuild_10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CatalogBuild_10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WholeProcessRefresh_Unchanged10000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GitStatus_Unchanged10000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScanHashing_1GiBIn100Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenSslOneCore_1GiBIn100Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The runs' times, then each against its peer as the targets state them.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) seconds()[r.benchmark_name()] = r.GetAdjustedRealTime() / 1000.0;
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto of = [](const char* prefix) {
            for (const auto& [name, s] : seconds())
                if (name.rfind(prefix, 0) == 0) return s;
            return 0.0;
        };
        const double git = of("BM_GitStatus");
        if (git > 0) {
            std::printf("\nrefresh / git status: %.1f x (target <= 10)\n", of("BM_Refresh") / git);
            std::printf("scan / git status:    %.1f x (target <= 2)\n", of("BM_Scan_Unchanged") / git);
            std::printf("whole-process refresh / git status: %.1f x (target <= 10)\n", of("BM_WholeProcessRefresh") / git);
        }
        if (of("BM_Refresh") > 0 && of("BM_Scan_Unchanged") > 0)
            std::printf("refresh outside the scan: %.0f ms (refresh - scan; goal about 450 ms)\n",
                        (of("BM_Refresh") - of("BM_Scan_Unchanged")) * 1000);
        const double hashing = of("BM_ScanHashing");
        const double oneCore = of("BM_OpenSslOneCore");
        if (hashing > 0 && oneCore > 0) {
            const int cores = QThread::idealThreadCount();
            std::printf("scan hashing: %.0f MB/s; one core %.0f MB/s x %d cores: %.2f of it (target >= 0.6)\n",
                        1073.741824 / hashing, 1073.741824 / oneCore, cores, oneCore / hashing / cores);
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("peak resident memory of this process, set-up included: %.0f MB\n", usage.ru_maxrss / 1024.0);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--launch-scan"), unchanged().root});
        if (child.waitForFinished(-1) && child.exitCode() == 0)
            std::printf("launch scan of 10,000 files alone: %s (target <= 300 MB, peak included)\n",
                        child.readAllStandardOutput().trimmed().constData());
        else
            std::printf("launch scan child failed: %s\n", child.readAllStandardError().constData());
        std::printf("These figures need a quiet machine.\n");
    }
};

}  // namespace

// The child: a store opened on the workspace, its first refresh, and the memory that took.
int launchScan(const QString& root)
{
    {
        VaultManager store(root, VaultServices::standard());
        QCoro::waitFor(store.refresh());
        if (store.files().isEmpty()) return 1;
    }
    // From the kernel's own account of this program (getrusage would count the parent's peak,
    // which a child started by fork and exec inherits).
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 1;
    const auto megabytes = [text = status.readAll()](const char* field) {
        const qsizetype at = text.indexOf(field);
        if (at < 0) return -1.0;
        const qsizetype end = text.indexOf('\n', at);
        return text.mid(at + qsizetype(std::strlen(field)), end - at - qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble() /
               1024.0;
    };
    std::printf("peak %.0f MB, %.0f MB resident after it\n", megabytes("VmHWM:"), megabytes("VmRSS:"));
    return 0;
}

// The child: a store opened on the workspace and its first refresh, nothing else.
int wholeRefresh(const QString& root)
{
    VaultManager store(root, VaultServices::standard());
    QCoro::waitFor(store.refresh());
    return store.files().isEmpty() ? 1 : 0;
}

// Refreshes alone, for a profiler that records only between the two control words.
int profileRefreshes(int count)
{
    const Workspace& w = unchanged();
    VaultManager store(w.root, VaultServices::standard());
    QCoro::waitFor(store.refresh());
    QFile control(qEnvironmentVariable("PLIVET_BENCH_PERF_CTL"));
    const bool controlled = !control.fileName().isEmpty() && control.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (controlled) control.write("enable\n");
    // PLIVET_BENCH_PROFILE_SCAN: scans alone, on this thread, instead of refreshes.
    const bool scans = qEnvironmentVariableIsSet("PLIVET_BENCH_PROFILE_SCAN");
    for (int i = 0; i < count; ++i) {
        if (scans) VaultScanner::scan(w.root, AppLanguage::en, *VaultServices::standard());
        else QCoro::waitFor(store.refresh());
    }
    if (controlled) control.write("disable\n");
    return store.files().size() == w.files.size() ? 0 : 1;
}

int main(int argc, char** argv)
{
    TempHome home;
    QCoreApplication app(argc, argv);
    bool given = false;
    const unsigned mask = static_cast<unsigned>(qEnvironmentVariableIntValue("PLIVET_BENCH_SHORTCUTS", &given));
    if (given) {
        g_shortcuts = mask;
        Shortcuts::setEnabled(mask);
    }
    if (argc == 3 && std::strcmp(argv[1], "--launch-scan") == 0) return launchScan(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--whole-refresh") == 0) return wholeRefresh(QString::fromLocal8Bit(argv[2]));
    // The unchanged workspace made where a profiler can run --whole-refresh on it again and again.
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--make-unchanged") == 0)
        return makeUnchanged(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::atoi(argv[3]) : 9900) ? 0 : 1;
    if (const int profiled = qEnvironmentVariableIntValue("PLIVET_BENCH_PROFILE"); profiled > 0) return profileRefreshes(profiled);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
