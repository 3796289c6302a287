// Tidying loose files into a workspace whose catalog already holds 10,000 records: the time of
// one consolidation for two counts of loose small text files (none of them catalogued yet, in
// folders of the user's own), and their ratio beside the goal of linear time. Each count runs
// on a new workspace in a temporary home, so the files moved aside go to a trash of its own.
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
    const VaultCatalog catalog = catalogOf(kRecords);
    const int small = 1000, large = 4000;
    const qint64 smallMs = timeTidy(catalog, small);
    const qint64 largeMs = timeTidy(catalog, large);
    if (smallMs < 0 || largeMs < 0) {
        std::fprintf(stderr, "not every loose file was tidied\n");
        return 1;
    }
    std::printf("%8s %8s %10s\n", "records", "loose", "tidy ms");
    std::printf("%8d %8d %10lld\n", kRecords, small, static_cast<long long>(smallMs));
    std::printf("%8d %8d %10lld\n", kRecords, large, static_cast<long long>(largeMs));
    std::printf("tidy, %d loose / %d loose: %.1f x (goal: linear, %.1f x)\n", large, small,
                static_cast<double>(largeMs) / static_cast<double>(qMax<qint64>(smallMs, 1)),
                static_cast<double>(large) / small);
    return 0;
}
