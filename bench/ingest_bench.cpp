// The single-file ingest of 1,000 generated text files and 200 generated JPEGs into an empty
// workspace (hashing, copying, analysis, notes, catalog, the rescan), with files/s and, measured
// separately over the same files, the share of the ingest's time that hashing, copying, text
// extraction and tagging take. Runs in a temporary home, so no engine is configured and the
// model classification that follows an import is skipped.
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
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <memory>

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
    QStringList texts;
    QStringList photos;
    QStringList all() const { return texts + photos; }
};

const Sources& sources()
{
    static const std::unique_ptr<Sources> s = [] {
        auto out = std::make_unique<Sources>();
        const QString folder = out->dir.path() + QStringLiteral("/drop");
        QDir().mkpath(folder);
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
            const QString path = QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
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

void BM_Ingest_1000TextFiles_200Photos(benchmark::State& state)
{
    const QStringList all = sources().all();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir workspace;
        VaultManager store(workspace.path() + QStringLiteral("/ws"));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(store.ingest(all));
        g_ingestSeconds = timer.nsecsElapsed() / 1e9;
        if (store.files().size() != all.size()) state.SkipWithError("the ingest lost files");
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(all.size()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Ingest_1000TextFiles_200Photos)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    QCoreApplication app(argc, argv);
    const TempHome home;
    benchmark::Initialize(&argc, argv);
    sources();
    benchmark::RunSpecifiedBenchmarks();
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
