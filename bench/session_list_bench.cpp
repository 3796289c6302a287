// The chat's session list over a "research" folder of 60 ordinary sessions (about 20 KB each),
// one of 10 MB and one of 260 MB (its tail a hole that takes no disk), as the time of one listing
// (goal: at most 50 ms with the page cache warm) and the peak resident memory it added (goal: at
// most 20 MB); then the time to open the 10 MB session whole.
#include "assistant/ChatStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <clocale>
#include <cstdio>

namespace {

QTemporaryDir& workspace()
{
    static QTemporaryDir dir;
    return dir;
}

// A session of about `bytes`, written block by block so that making it costs no memory; `size`
// then extends the file with a hole.
void writeSession(const QString& path, const char* title, qint64 bytes, qint64 size = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    f.write(QByteArray("# ") + title + "\n\n> 2026-03-01 09:30:00\n");
    const QByteArray answer = QByteArray("A line of the answer, long enough to fill the file. ").repeated(40);
    for (int n = 0; f.size() < bytes; ++n) {
        f.write("\n## 2026-03-01 09:30:01 \xC2\xB7 Me\n\nQuestion " + QByteArray::number(n) + "\n\n---\n");
        f.write("\n## 2026-03-01 09:30:02 \xC2\xB7 AI Assistant \xC2\xB7 local\n\n" + answer + "\n\n---\n");
    }
    if (size > 0 && !f.resize(size)) std::abort();
}

void prepare()
{
    const QString research = workspace().filePath(QStringLiteral("research"));
    QDir().mkpath(research);
    for (int i = 0; i < 60; ++i)
        writeSession(research + QStringLiteral("/2026-01-%1-090000.md").arg(i, 2, 10, QLatin1Char('0')), "Chat", 20000);
    writeSession(research + QStringLiteral("/2026-02-01-090000.md"), "Ten megabytes", 10ll * 1024 * 1024);
    writeSession(research + QStringLiteral("/2026-02-02-090000.md"), "Huge", 1024 * 1024, 260ll * 1024 * 1024);
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ListSessions(benchmark::State& state)
{
    const long before = peakKilobytes();
    qsizetype rows = 0;
    for (auto _ : state) rows = ChatStore::listSessions(workspace().path()).size();
    state.counters["rows"] = double(rows);
    state.counters["peak_added_MB"] = double(peakKilobytes() - before) / 1024.0;
}
BENCHMARK(BM_ListSessions)->Unit(benchmark::kMillisecond);

void BM_OpenTenMegabytes(benchmark::State& state)
{
    const QString file = workspace().filePath(QStringLiteral("research/2026-02-01-090000.md"));
    qsizetype turns = 0;
    for (auto _ : state) turns = ChatStore::loadSession(file, AppLanguage::en).size();
    state.counters["turns"] = double(turns);
}
BENCHMARK(BM_OpenTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    prepare();
    std::printf("goals: a listing at most 50 ms, at most 20 MB of peak memory added\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
