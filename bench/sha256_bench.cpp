// SHA-256 throughput of our hasher next to QCryptographicHash on one 256 MiB buffer.
#include "foundation/Sha256.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Compares two SHA-256 implementations on one shared buffer, feeding both the same block-sized
// slices so that only the hasher differs. The buffer is filled once and reused by both benchmarks.
// RatioReporter turns each measured time into MB/s, stores it in rates() under "ours" or "qt", and
// prints the ratio once the runs are over.
const QByteArray& buffer()
{
    static const QByteArray data = [] {
        // Skipping the zero fill is fine because the loop below writes every byte.
        QByteArray b(256 * 1024 * 1024, Qt::Uninitialized);
        // A fixed seed makes the data the same on every run. It must not be zero, since the shifts
        // and XORs would then yield only zeros.
        quint32 x = 2463534242u;
        for (qsizetype i = 0; i < b.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b[i] = static_cast<char>(x);
        }
        return b;
    }();
    return data;
}

std::map<std::string, double>& rates()
{
    static std::map<std::string, double> r;
    return r;
}

void record(benchmark::State& state)
{
    const double bytes = static_cast<double>(buffer().size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_Sha256(benchmark::State& state)
{
    // Taken before the loop so that filling the buffer is not timed.
    const QByteArray& data = buffer();
    for (auto _ : state) {
        Sha256 h;
        // std::min shortens the last slice when the size is not a multiple of the block, since
        // sliced() must stay within the data.
        for (qsizetype off = 0; off < data.size(); off += Sha256::kBlockSize)
            h.update(QByteArrayView(data).sliced(off, std::min(Sha256::kBlockSize, data.size() - off)));
        benchmark::DoNotOptimize(h.finalize());
    }
    record(state);
}

void BM_QCryptographicHash(benchmark::State& state)
{
    const QByteArray& data = buffer();
    for (auto _ : state) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (qsizetype off = 0; off < data.size(); off += Sha256::kBlockSize)
            h.addData(QByteArrayView(data).sliced(off, std::min(Sha256::kBlockSize, data.size() - off)));
        benchmark::DoNotOptimize(h.result());
    }
    record(state);
}

BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_QCryptographicHash)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Prints MB/s per hasher and their ratio after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const double seconds = r.GetAdjustedRealTime() / 1000.0;  // ms unit
            const std::string name = r.benchmark_name();
            // The test is for a prefix because the library appends the run's settings to the name.
            const std::string key = name.find("BM_Sha256") == 0 ? "ours" : "qt";
            // The buffer is 268.4 MB in decimal units, so an iteration of 200 ms gives about 1,342
            // MB/s.
            if (seconds > 0) rates()[key] = (static_cast<double>(buffer().size()) / 1e6) / seconds;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A benchmark that was filtered out has no entry, and operator[] then yields 0. The check
        // on qt below prints a ratio of 0.00 instead of dividing by zero.
        const double ours = rates()["ours"];
        const double qt = rates()["qt"];
        std::printf("\nSha256 (OpenSSL EVP): %.0f MB/s\nQCryptographicHash:   %.0f MB/s\nratio:                %.2fx\n", ours,
                    qt, qt > 0 ? ours / qt : 0.0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
