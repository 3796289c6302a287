// Tidying loose files into a workspace whose catalog already holds records: the time of one
// consolidation of loose small text files (none of them catalogued yet, in folders of the
// user's own) for two counts into 10,000 records, and for the smaller count into 40,000, with
// the ratios beside their goals: linear in the loose files, the same whatever the catalog's
// size. Each run is a new workspace in a temporary home, so the files moved aside go to a trash
// of its own.
#include "TempHome.h"
#include "foundation/Sha256.h"
#include "ingest/VaultConsolidator.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

constexpr int kRecords = 10000;

// Records of files stored in the month folders, as a scan leaves them; the files themselves
// are not needed to tidy others in.
VaultCatalog catalogOf(int records)
{
    VaultCatalog catalog;
    for (int i = 0; i < records; ++i) {
        CatalogFile f;
        f.id = i + 1;
        f.filename = QStringLiteral("stored-%1.txt").arg(i, 5, 10, QLatin1Char('0'));
        f.filePath = QStringLiteral("vault/2025/%1/%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(f.filename);
        f.fileHash = Sha256::hex(QByteArray("stored ") + QByteArray::number(i));
        f.markdownPath = QStringLiteral("workplace/file_%1.md").arg(f.id);
        catalog.files.append(f);
    }
    catalog.nextFileId = records + 1;
    return catalog;
}

void makeLoose(const QString& root, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/Notes/%2").arg(root).arg(i % 12 + 1);
        if (i < 12) QDir().mkpath(folder);
        QFile f(QStringLiteral("%1/loose-%2.txt").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (f.open(QIODevice::WriteOnly)) f.write("Loose note number " + QByteArray::number(i) + ".\n");
    }
}

// Milliseconds of one consolidation of `files` loose files, or -1 when not all were moved.
qint64 timeTidy(const VaultCatalog& catalog, int files)
{
    TempHome home;
    const QString root = home.path() + QStringLiteral("/Documents/PlivetWorkspace");
    QDir().mkpath(root);
    if (!VaultScanner::writeCatalog(catalog, root)) return -1;
    makeLoose(root, files);
    QElapsedTimer clock;
    clock.start();
    const VaultConsolidator::Result result = VaultConsolidator::consolidate(root);
    const qint64 ms = clock.elapsed();
    return result.moved == files ? ms : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    struct Run {
        int records;
        int loose;
        qint64 ms = -1;
    };
    // More loose files into the same catalog, and as many into a catalog four times as large.
    Run runs[] = {{kRecords, 1000}, {kRecords, 4000}, {4 * kRecords, 1000}};
    std::printf("%8s %8s %10s\n", "records", "loose", "tidy ms");
    for (Run& run : runs) {
        run.ms = timeTidy(catalogOf(run.records), run.loose);
        if (run.ms < 0) {
            std::fprintf(stderr, "not every loose file was tidied\n");
            return 1;
        }
        std::printf("%8d %8d %10lld\n", run.records, run.loose, static_cast<long long>(run.ms));
    }
    const auto ratio = [](const Run& a, const Run& b) {
        return static_cast<double>(a.ms) / static_cast<double>(qMax<qint64>(b.ms, 1));
    };
    std::printf("tidy, %d loose / %d loose: %.1f x (goal: linear, %.1f x)\n", runs[1].loose, runs[0].loose,
                ratio(runs[1], runs[0]), static_cast<double>(runs[1].loose) / runs[0].loose);
    std::printf("tidy, %d records / %d records: %.1f x (goal: the catalog's size not counting, 1.0 x)\n",
                runs[2].records, runs[0].records, ratio(runs[2], runs[0]));
    return 0;
}
