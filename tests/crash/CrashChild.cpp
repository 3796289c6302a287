// The workload the crash tests kill at chosen moments: a store opened on a workspace runs its
// launch refresh (which tidies loose folders), an ingest of dropped files, an archive import and
// a last refresh, as the application would. Run again after a kill, it goes on from whatever the
// kill left.
//
//   plivet_crash_child <workspace> <folder of dropped files> <zip>
#include "ingest/ArchiveImporter.h"
#include "store/VaultManager.h"
#include "vault/VaultServices.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: plivet_crash_child <workspace> <drop folder> <zip>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString drop = QString::fromLocal8Bit(argv[2]);
    const QString zip = QString::fromLocal8Bit(argv[3]);

    VaultManager store(root, std::make_shared<VaultServices>());
    QCoro::waitFor(store.refresh());

    QStringList dropped;
    for (const QString& name : QDir(drop).entryList(QDir::Files, QDir::Name)) dropped.append(drop + u'/' + name);
    QCoro::waitFor(store.ingest(dropped));

    // Imported once; a kill before the mark makes the next run import it again, as a user would.
    const QString mark = root + QStringLiteral("/.plivet/crash-child-imported");
    if (!QFile::exists(mark)) {
        const QList<ArchiveImporter::Finding> findings = ArchiveImporter::run({zip}, {}, root, {});
        QCoro::waitFor(store.registerExtractedFiles(findings));
        QFile(mark).open(QIODevice::WriteOnly);
    }
    QCoro::waitFor(store.refresh());
    std::printf("done %lld\n", static_cast<long long>(store.files().size()));
    return 0;
}
