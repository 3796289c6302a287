// The single-file ingest of 1,000 generated text files and 200 generated JPEGs into an empty
// workspace (hashing, copying, analysis, notes, catalog, the rescan), with files/s and, measured
// separately over the same files, the share of the ingest's time that hashing, copying, text
// extraction and tagging take. Beside it, `recollindex` (Debian's recollcmd, installed by
// scripts/install-deps for this bench alone) indexes the same texts, photos and both into an
// index of its own, and the summary prints each rate against it. Runs in a temporary home, so no
// engine is configured and the model classification that follows an import is skipped.
#include "Fixtures.h"
#include "TempHome.h"
#include "extract/AutoTaggerAnalysis.h"
#include "extract/DocumentExtractor.h"
#include "platform/VisionRequests.h"
#include "store/VaultManager.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const char* const kWords[] = {"harbour", "ferry", "budget", "island", "report", "garden", "bridge", "library",
                              "council", "market", "river", "station", "museum", "festival", "archive", "summer"};

constexpr int kTextFiles = 1000;
constexpr int kPhotos = 200;

QString sentence(int seed, int words)
{
    QString s;
    for (int i = 0; i < words; ++i) {
        if (i) s += QLatin1Char(' ');
        s += QLatin1String(kWords[(seed * 7 + i * 3) % 16]);
    }
    return s + QLatin1Char('.');
}

// A picture of its own per index: gradients and bands, not noise, like a photograph's smooth areas.
QImage picture(int seed)
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + seed * 13) % 256, (y * 2 + seed * 7) % 256, ((x + y) / 4 + seed) % 256);
    }
    return image;
}

struct Sources {
    QTemporaryDir dir;
    QStringList texts;   // in <dir>/drop/texts
    QStringList photos;  // in <dir>/drop/photos
    QStringList all() const { return texts + photos; }
};

const Sources& sources()
{
    static const std::unique_ptr<Sources> s = [] {
        auto out = std::make_unique<Sources>();
        const QString folder = out->dir.path() + QStringLiteral("/drop/texts");
        QDir().mkpath(folder);
        const QString photoFolder = out->dir.path() + QStringLiteral("/drop/photos");
        QDir().mkpath(photoFolder);
        for (int i = 0; i < kTextFiles; ++i) {
            QString body = QStringLiteral("Note %1\n").arg(i);
            for (int p = 0; p < 30; ++p) body += sentence(i + p, 10) + QLatin1Char('\n');
            const QString path = QStringLiteral("%1/note%2.txt").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
            if (Fixtures::writeFile(path, body.toUtf8())) out->texts.append(path);
        }
        for (int i = 0; i < kPhotos; ++i) {
            Fixtures::ImageMeta meta;
            // Half of them carry keywords, which become tags and are written back into the copy.
            if (i % 2 == 0) meta.keywords = {QLatin1String(kWords[i % 16]), QStringLiteral("Holiday")};
            const QString path = QStringLiteral("%1/photo%2.jpg").arg(photoFolder).arg(i, 4, 10, QLatin1Char('0'));
            if (Fixtures::makeJpeg(path, picture(i), meta)) out->photos.append(path);
        }
        return out;
    }();
    return *s;
}

// Seconds each stage takes over all sources, each measured on its own.
struct Stages {
    double hashing = 0;
    double copying = 0;
    double extraction = 0;
    double tagging = 0;  // the analysis without its text extraction
};

const Stages& stages()
{
    static const Stages s = [] {
        Stages out;
        const Sources& src = sources();
        QElapsedTimer timer;

        timer.start();
        for (const QString& path : src.all()) benchmark::DoNotOptimize(VaultScanner::sha256File(path));
        out.hashing = timer.nsecsElapsed() / 1e9;

        QTemporaryDir copies;
        QStringList copied;
        timer.restart();
        for (const QString& path : src.all()) {
            const QString target = copies.path() + QLatin1Char('/') + QFileInfo(path).fileName();
            if (QFile::copy(path, target)) copied.append(target);
        }
        out.copying = timer.nsecsElapsed() / 1e9;

        timer.restart();
        for (const QString& path : std::as_const(copied)) {
            if (path.endsWith(QLatin1String(".txt"))) benchmark::DoNotOptimize(DocumentExtractor::extract(path));
        }
        out.extraction = timer.nsecsElapsed() / 1e9;

        timer.restart();
        for (const QString& path : std::as_const(copied))
            benchmark::DoNotOptimize(AutoTagger::analyze(path, AppLanguage::en, VisionRequests::system()));
        out.tagging = std::max(0.0, timer.nsecsElapsed() / 1e9 - out.extraction);
        return out;
    }();
    return s;
}

double g_ingestSeconds = 0;

// The three sets the targets name: 0 texts, 1 photos, 2 both.
QStringList set(int which)
{
    const Sources& s = sources();
    return which == 0 ? s.texts : which == 1 ? s.photos : s.all();
}

const char* setName(int which) { return which == 0 ? "texts" : which == 1 ? "photos" : "mixed"; }

// Documents per second of each run, ours and the peer's, by set.
std::map<std::string, double>& rates()
{
    static std::map<std::string, double> r;
    return r;
}

void BM_Ingest(benchmark::State& state)
{
    const QStringList files = set(static_cast<int>(state.range(0)));
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir workspace;
        VaultManager store(workspace.path() + QStringLiteral("/ws"));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(store.ingest(files));
        seconds = timer.nsecsElapsed() / 1e9;
        if (store.files().size() != files.size()) state.SkipWithError("the ingest lost files");
    }
    if (state.range(0) == 2) g_ingestSeconds = seconds;
    if (seconds > 0) rates()[std::string("ours ") + setName(static_cast<int>(state.range(0)))] = files.size() / seconds;
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// recollindex over the folder that holds the set, into a fresh index of its own, from nothing.
void BM_Recollindex(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const QString program = QStandardPaths::findExecutable(QStringLiteral("recollindex"));
    if (program.isEmpty()) {
        state.SkipWithError("recollindex is not installed (scripts/install-deps)");
        for (auto _ : state) {}
        return;
    }
    const QString drop = sources().dir.path() + QStringLiteral("/drop");
    const QString top = which == 0 ? drop + QStringLiteral("/texts") : which == 1 ? drop + QStringLiteral("/photos") : drop;
    const qsizetype documents = set(which).size();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir config;
        // No spelling dictionary after the run: it is no part of indexing the documents.
        Fixtures::writeFile(config.path() + QStringLiteral("/recoll.conf"),
                            QStringLiteral("topdirs = %1\nnoaspell = 1\nloglevel = 1\n").arg(top).toUtf8());
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        p.start(program, {QStringLiteral("-c"), config.path(), QStringLiteral("-z")});
        const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        seconds = timer.nsecsElapsed() / 1e9;
        if (!ok) state.SkipWithError("recollindex failed");
    }
    if (seconds > 0) rates()[std::string("recoll ") + setName(which)] = documents / seconds;
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(documents), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Ingest)->ArgName("set")->DenseRange(0, 2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Recollindex)->ArgName("set")->DenseRange(0, 2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    QCoreApplication app(argc, argv);
    const TempHome home;
    benchmark::Initialize(&argc, argv);
    sources();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nsets: texts = %d text files, photos = %d JPEGs, mixed = both\n", kTextFiles, kPhotos);
    for (int which = 0; which < 3; ++which) {
        const double ours = rates()[std::string("ours ") + setName(which)];
        const double peer = rates()[std::string("recoll ") + setName(which)];
        const double target = which == 0 ? 1.0 : which == 1 ? 0.25 : 0.5;
        if (ours > 0 && peer > 0)
            std::printf("%-6s ingest %7.1f files/s, recollindex %7.1f docs/s: %.2f of it (target >= %.2f)\n", setName(which),
                        ours, peer, ours / peer, target);
    }
    if (g_ingestSeconds > 0) {
        const Stages& s = stages();
        const double total = g_ingestSeconds;
        const auto share = [total](double seconds) { return 100.0 * seconds / total; };
        std::printf("\ningest of %d files: %.1f s, %.0f files/s\n", kTextFiles + kPhotos, total, (kTextFiles + kPhotos) / total);
        std::printf("share of that time (each stage measured alone over the same files):\n");
        std::printf("  %-12s %7.2f s %6.1f %%\n", "hashing", s.hashing, share(s.hashing));
        std::printf("  %-12s %7.2f s %6.1f %%\n", "copying", s.copying, share(s.copying));
        std::printf("  %-12s %7.2f s %6.1f %%\n", "extraction", s.extraction, share(s.extraction));
        std::printf("  %-12s %7.2f s %6.1f %%\n", "tagging", s.tagging, share(s.tagging));
        const double rest = total - s.hashing - s.copying - s.extraction - s.tagging;
        std::printf("  %-12s %7.2f s %6.1f %%  (notes, keywords, catalog, and the rescan, which analyses the files\n"
                    "                                 that still have no tags again, in the scan and in the repair pass)\n", "the rest", rest, share(rest));
    }
    benchmark::Shutdown();
    return 0;
}
