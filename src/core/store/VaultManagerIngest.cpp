// Single files entering the workspace: the queue, selection, hashing, recognition of stored
// content, ids, the records of placed files, and what follows an import.
#include "store/VaultManager.h"

#include "foundation/ParallelFor.h"
#include "foundation/Shortcuts.h"
#include "ingest/ReadableStandIns.h"
#include "l10n/LanguageStore.h"
#include "store/StoredContent.h"
#include "tagging/AutoTagger.h"
#include "tagging/PlivetLexicon.h"
#include "vault/FileStates.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroFuture>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <vector>

namespace {

// Frees the queue for the next ingest however a run ends.
struct QueueSlot {
    std::shared_ptr<QPromise<void>> promise;
    ~QueueSlot() { promise->finish(); }
};

}  // namespace

QCoro::Task<> VaultManager::ingest(QStringList urls, std::shared_ptr<const ReadableStandIns> standIns)
{
    // Taking the previous slot and putting ours in happens before the first suspension, so
    // ingests start in call order and never overlap.
    const QFuture<void> previous = m_ingestTail;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_ingestTail = promise->future();
    const QueueSlot slot{promise};

    QPointer<VaultManager> self(this);
    if (!previous.isFinished()) {
        QFuture<void> waiting = previous;
        co_await waiting;
        if (!self) co_return;
    }
    // A refresh that runs has the records the new ids must start above; without the records
    // of this workspace, the catalog written below would lose every one of them.
    QCoro::Task<bool> ready = readyToWrite();
    if (!co_await ready) co_return;
    QCoro::Task<> run = ingestUnqueued(std::move(urls), std::move(standIns));
    co_await run;
}

bool VaultManager::isIngestCandidate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) return false;
    // Folders and zip archives belong to the batch importer; only a document package is one file.
    if (info.isDir())
        return AutoTagger::iWorkExtensions().contains(VaultPaths::pathExtension(VaultPaths::lastPathComponent(path)).toLower());
    // Only a regular file is content: a pipe, socket or device would hold the hashing, and so
    // every ingest queued after this one, for ever.
    return info.isFile() && !AutoTagger::isZIP(path);
}

QCoro::Task<VaultManager::Candidates> VaultManager::candidatesAndHashes(QStringList urls)
{
    const auto job = [urls] {
        // Telling a candidate opens the file (a zip archive goes to the batch importer): on the
        // pool with the hashing, in the order given.
        std::vector<char> taken(static_cast<std::size_t>(urls.size()));
        QStringList paths(urls.size());
        const auto look = [&](qsizetype i) {
            paths[i] = QDir::cleanPath(urls.at(i));
            taken[static_cast<std::size_t>(i)] = isIngestCandidate(paths.at(i));
        };
        forEachIndependent(urls.size(), look);
        Candidates out;
        for (qsizetype i = 0; i < urls.size(); ++i)
            if (taken[static_cast<std::size_t>(i)]) out.paths.append(paths.at(i));
        out.hashes = hashAll(out.paths);
        return out;
    };
    QFuture<Candidates> pending = QtConcurrent::run(job);
    Candidates selected = co_await pending;
    co_return selected;
}

QStringList VaultManager::hashAll(const QStringList& urls)
{
    QStringList out(urls.size());
    QString* const cells = out.data();  // each index is written by one thread only
    const auto hashOne = [&](qsizetype i) { cells[i] = VaultScanner::sha256File(urls.at(i)).value_or(QString()).toLower(); };
    forEachIndependent(urls.size(), hashOne);
    return out;
}

std::optional<VaultFile> VaultManager::existingFile(const QString& hash) const
{
    for (const VaultFile& f : m_files) {
        if (VaultScanner::hashesMatch(f.contentHash, hash)) return f;
    }
    // A stored name led by the same eight digits is the same content, even if its bytes changed
    // (keywords written into them), unless the file was edited since.
    const QString prefix = VaultScanner::hashPrefix8(hash);
    if (prefix.size() != 8) return std::nullopt;
    const QSet<QString> edited = FileStates::editedFiles(m_physicalRoot);
    for (const VaultFile& f : m_files) {
        if (edited.contains(f.physicalURL)) continue;
        std::optional<QString> digits = VaultScanner::filenameHash8(f.filename);
        if (!digits) digits = VaultScanner::filenameHash8(f.filePath);
        if (digits == prefix) return f;
    }
    return std::nullopt;
}

qint64 VaultManager::reserveFileId()
{
    // nextFileId() counts the high-water mark the records were loaded with (setFiles, refresh).
    const qint64 id = nextFileId();
    raiseIdFloor(m_physicalRoot, id + 1);
    return id;
}

QCoro::Task<> VaultManager::ingestUnqueued(QStringList urls, std::shared_ptr<const ReadableStandIns> standIns)
{
    const QHash<QString, QString> origins = standIns ? standIns->origins() : QHash<QString, QString>();
    const QStringList unreadable = standIns ? standIns->unreadable() : QStringList();
    QPointer<VaultManager> self(this);
    setLastError(std::nullopt);
    setLastNotice(std::nullopt);
    setLastImportedIDs({});
    setIsScanning(true);
    // Files given to this process need no access grant here.
    if (!layOutForRun()) co_return;
    const QString root = m_physicalRoot;
    const IngestMode mode = m_ingestMode;
    const AppLanguage language = LanguageStore::shared().language();

    // The lexicon learns the new tags on this thread once the files are placed; what its first
    // lesson of the process needs is readied meanwhile.
    QThreadPool::globalInstance()->start([] { PlivetLexicon::prepareSlugs(); });

    QCoro::Task<Candidates> selecting = candidatesAndHashes(urls);
    const Candidates selected = co_await selecting;
    if (!self) co_return;
    const QStringList& candidates = selected.paths;
    const QStringList& hashes = selected.hashes;

    QStringList duplicateNames;
    QList<qint64> matchedIds;
    AcceptedDigests accepted;
    QList<IngestJob> jobs;
    // One index of the records for all candidates, not a pass over every record for each.
    const std::optional<StoredContent> stored =
        Shortcuts::on(Shortcuts::vaultLookup) ? std::make_optional<StoredContent>(m_files, FileStates::editedFiles(root))
                                              : std::nullopt;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString hash = hashes.value(i);
        if (hash.isEmpty()) continue;  // unreadable: skipped without a word
        const QString name = VaultPaths::lastPathComponent(candidates[i]);
        if (const std::optional<VaultFile> held = stored ? stored->find(hash) : existingFile(hash)) {
            duplicateNames.append(name);
            matchedIds.append(held->id);
            continue;
        }
        if (accepted.find(hash)) {
            duplicateNames.append(name);
            continue;
        }
        accepted.add(hash);
        jobs.append(IngestJob{candidates[i], reserveFileId(), hash});
    }
    // The new ids are spent on disk before any note names them: a crash from here on cannot
    // have the next scan hand them to other files.
    if (!jobs.isEmpty() && !saveCatalog(root, nextFileId())) {
        setIsScanning(false);
        co_return;
    }

    QCoro::Task<QList<IngestDiskOutcome>> placing = ingestDiskBatch(jobs, root, mode, language, m_services);
    const QList<IngestDiskOutcome> outcomes = co_await placing;
    if (!self) co_return;

    QList<qint64> importedIds;
    std::optional<QString> placementError;
    {
        FilesBatch batch(*this);
        for (const IngestDiskOutcome& outcome : outcomes) {
            if (const auto* imported = std::get_if<IngestImported>(&outcome)) {
                // persistAll below writes the lexicon once for the whole batch.
                m_lexicon.ingest(imported->tags, imported->excerpt);
                m_pendingClassify.append(PendingClassification{imported->file.id, imported->file.filename,
                                                               imported->excerpt, imported->tags, imported->language});
                VaultFile file = imported->file;
                // A stand-in's own path is gone once the run ends; the original's is the record.
                if (file.originalPath && origins.contains(*file.originalPath)) file.originalPath = origins.value(*file.originalPath);
                // What the analysis found, told apart from tags given later should the bytes change.
                FileStates::noteFound(root, file.filePath, file.id, imported->tags);
                m_files.append(file);
                filesEdited();
                importedIds.append(imported->file.id);
            } else if (const auto* duplicate = std::get_if<IngestDuplicate>(&outcome)) {
                duplicateNames.append(duplicate->name);
            } else if (const auto* failed = std::get_if<IngestFailed>(&outcome)) {
                // The first failure of the run is the one the user sees.
                if (placementError) continue;
                placementError = failed->reason;
                if (!m_lastError) setLastError(failed->reason);
            }
        }
    }

    if (!importedIds.isEmpty()) {
        persistAll();
        QCoro::Task<> rescan = refresh();
        co_await rescan;
        if (!self) co_return;
        // The rescan starts by clearing the error; a file that could not be placed must not
        // vanish from view because others could.
        if (placementError && !m_lastError) setLastError(placementError);
        QCoro::Task<> classifying = classifyPendingIfNeeded();
        co_await classifying;
        if (!self) co_return;

        QList<qint64> kept;
        for (const qint64 id : std::as_const(importedIds)) {
            if (positionOf(id)) kept.append(id);
        }
        setLastImportedIDs(kept);
        const AppLanguage noticeLanguage = LanguageStore::shared().language();
        std::optional<QString> notice = ingestNotice(importedIds.size(), duplicateNames, noticeLanguage);
        if (!notice) notice = collapseNotice(m_recentCollapsedNames, noticeLanguage);
        if (!notice) notice = unreadableNotice(unreadable, noticeLanguage);
        setLastNotice(notice);
        presentIngestNoticeIfNeeded();
        co_return;
    }

    m_recentCollapsedNames = collapseInMemory();
    setIsScanning(false);
    setLastImportedIDs(matchedIds);
    const AppLanguage noticeLanguage = LanguageStore::shared().language();
    std::optional<QString> notice = ingestNotice(0, duplicateNames, noticeLanguage);
    if (!notice) notice = collapseNotice(m_recentCollapsedNames, noticeLanguage);
    if (!notice) notice = unreadableNotice(unreadable, noticeLanguage);
    setLastNotice(notice);
    presentIngestNoticeIfNeeded();
}
