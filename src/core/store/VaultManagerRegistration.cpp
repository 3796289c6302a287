// Recording the files that the batch importer has already placed inside the workspace.
#include "store/VaultManager.h"

#include "foundation/Shortcuts.h"
#include "store/RepairReading.h"
#include "store/StoredContent.h"
#include "tagging/AutoTagger.h"
#include "vault/CompanionNote.h"
#include "vault/FileStates.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"
#include "vault/VaultWalk.h"

#include <QCoro/QCoroFuture>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>

namespace {

// A staged file whose content another file of the workspace already keeps.
struct SpareCopy {
    QString copy;
    QString copyHash;
    QString keeper;
    QString keeperHash;
};

// Removes the staged copies of content the workspace keeps already, as the scan's duplicate
// collapse would on its next run: left in place, each would be a stray uncatalogued file that the
// next scan removes and reports a second time. Only a copy inside the vault whose whole digest
// equals that of another file still on disk goes, to the trash where there is one; then the
// folders the import made for it, when nothing else is left in them (never a month folder).
void discardSpareCopies(const QList<SpareCopy>& spares, const QString& root, const QSet<QString>& knownPaths)
{
    const QString vaultFolder = VaultWalk::resolved(VaultPaths::join(root, QStringLiteral("vault")));
    if (vaultFolder.isEmpty()) return;
    for (const SpareCopy& spare : spares) {
        const QString digits = VaultScanner::hexDigitsLowered(spare.copyHash);
        if (digits.size() != 64 || digits != VaultScanner::hexDigitsLowered(spare.keeperHash)) continue;
        const QString copy = VaultWalk::resolved(spare.copy);
        const QString keeper = VaultWalk::resolved(spare.keeper);
        // A copy that is a record's own file (a scan may have found it first) stays.
        if (copy.isEmpty() || keeper.isEmpty() || copy == keeper) continue;
        if (copy == vaultFolder || !VaultWalk::isInside(copy, vaultFolder)) continue;
        if (knownPaths.contains(VaultScanner::relativePath(root, spare.copy))) continue;
        if (!VaultScanner::discardCopy(spare.copy)) continue;
        // vault/YYYY/MM/<staging folder>/…: the folders below the month's are the import's own.
        const auto importMade = [&](const QString& folder) {
            const QString rel = VaultScanner::relativePath(root, folder);
            return rel.startsWith(QLatin1String("vault/")) && rel.count(u'/') >= 3;
        };
        for (QString folder = QFileInfo(spare.copy).absolutePath(); importMade(folder) && QDir().rmdir(folder);
             folder = QFileInfo(folder).absolutePath()) {
        }
    }
}

}  // namespace

QCoro::Task<int> VaultManager::registerExtractedFiles(QList<ArchiveImporter::Finding> findings)
{
    if (findings.isEmpty()) co_return 0;
    QCoro::Task<bool> ready = readyToWrite();
    if (!co_await ready) co_return 0;
    QCoro::Task<int> run = registerNow(std::move(findings));
    co_return co_await run;
}

QCoro::Task<int> VaultManager::registerNow(QList<ArchiveImporter::Finding> findings)
{
    const QString root = m_physicalRoot;
    // Findings lie in the workspace, or in the vault folder it links to.
    const QStringList boundaries = VaultWalk::boundaries(root, QStringLiteral("vault"));
    QSet<QString> knownPaths;
    for (const VaultFile& f : std::as_const(m_files)) knownPaths.insert(f.filePath);

    struct Accepted {
        const ArchiveImporter::Finding* finding;
        QString hash;
        QString hosted;
        qint64 id;
    };
    QList<Accepted> accepted;
    AcceptedDigests acceptedDigests;  // in the order of `accepted`
    // One index of the records for all findings, not a pass over every record for each.
    const std::optional<StoredContent> stored =
        Shortcuts::on(Shortcuts::vaultLookup) ? std::make_optional<StoredContent>(m_files, FileStates::editedFiles(root))
                                              : std::nullopt;
    QList<SpareCopy> spares;
    for (const ArchiveImporter::Finding& finding : findings) {
        const QString hash = finding.contentHash.toLower();
        if (const std::optional<VaultFile> held = stored ? stored->find(hash) : existingFile(hash)) {
            spares.append(SpareCopy{finding.url, hash, held->physicalURL, held->contentHash});
            continue;
        }
        if (const std::optional<qsizetype> seen = acceptedDigests.find(hash)) {
            const Accepted& first = accepted.at(*seen);
            spares.append(SpareCopy{finding.url, hash, first.finding->url, first.hash});
            continue;
        }
        // Notes, keywords and permissions are written at the finding's place: only ever
        // inside this workspace.
        if (!VaultWalk::isInsideAny(VaultWalk::resolved(finding.url), boundaries)) continue;
        const QString hosted = VaultScanner::relativePath(root, finding.url);
        if (hosted.isEmpty() || knownPaths.contains(hosted)) continue;
        knownPaths.insert(hosted);
        accepted.append(Accepted{&finding, hash, hosted, reserveFileId()});
        acceptedDigests.add(hash);
    }
    // The content stays in its keeper, which is catalogued or registered below, or found by the
    // next scan should the catalog write fail.
    discardSpareCopies(spares, root, knownPaths);
    if (accepted.isEmpty()) co_return 0;
    // The ids are spent on disk before any note names them.
    if (!saveCatalog(root, nextFileId())) co_return 0;

    int registered = 0;
    {
        FilesBatch batch(*this);
        for (const Accepted& a : std::as_const(accepted)) {
            const ArchiveImporter::Finding& finding = *a.finding;
            const qint64 id = a.id;
            // Learnt here, written once after the loop.
            m_lexicon.ingest(finding.tags, finding.extractedText);
            const QStringList tags = AutoTagger::uniqued(finding.tags);
            const QString filename = VaultPaths::lastPathComponent(finding.url);
            const QString body =
                AutoTagger::markdownBody(VaultPaths::deletingPathExtension(filename), tags, finding.extractedText);
            QString notePath;
            try {
                notePath = CompanionNote::writeMarkdown(root, id, filename, a.hosted, tags, body);
            } catch (const PlivetError&) {
                notePath = VaultPaths::markdownRelative(id, filename);
            }

            VaultFile record = VaultFile::located(id, finding.url, a.hosted, notePath);
            record.tags = tags;
            record.contentHash = a.hash;
            record.byteSize = finding.byteSize;
            record.createdAt = finding.createdAt;
            record.tagLanguages = VaultScanner::tagLanguages(tags, finding.languageCode);
            FileStates::noteFound(root, a.hosted, id, tags);
            m_files.append(record);
            filesEdited();

            if (VaultScanner::takesKeywords(finding.url) && !tags.isEmpty()) m_services->writeKeywords(tags, finding.url);
            VaultScanner::prepareOpenableCopy(finding.url);
            ++registered;
        }
    }
    if (registered == 0) co_return 0;
    m_lexicon.persist(root);

    QList<VaultFile> sorted = m_files;
    std::stable_sort(sorted.begin(), sorted.end(), [](const VaultFile& a, const VaultFile& b) { return a.id < b.id; });
    setFiles(sorted);
    saveCatalog(root, nextFileId());
    setTreeFromFiles();

    QList<VaultFile> collapsed = m_files;
    m_recentCollapsedNames = VaultScanner::collapseDuplicateContent(root, collapsed);
    setFiles(collapsed);

    reloadLexicon(root);

    // The analyses of the repair passes (a folder of untagged photos costs minutes) run off the
    // main thread; the passes apply their results here afterwards, unless the workspace changed.
    QPointer<VaultManager> self(this);
    const QList<VaultFile> snapshot = m_files;
    const auto job = [snapshot, root] { return RepairReading::read(snapshot, root); };
    QFuture<RepairReading> pending = QtConcurrent::run(job);
    const RepairReading reading = co_await pending;
    if (!self) co_return registered;
    QCoro::Task<bool> turn = stillOn(root);
    if (!co_await turn) co_return registered;
    repairRecords(reading);
    m_services->rewriteLabelIndex(root, m_files, &m_lexicon);
    persistPlivetTree(root);
    co_return registered;
}
