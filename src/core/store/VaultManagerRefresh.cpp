// The rescan: layout, the scan in a background task, then the records and index files.
#include "store/VaultManager.h"

#include "foundation/PlivetError.h"
#include "l10n/LanguageStore.h"
#include "tagging/AutoTagger.h"
#include "tagging/SmartRulesStore.h"
#include "tagging/TagGroupsStore.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroFuture>

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <exception>

namespace {

struct Background {
    VaultScanner::ScanResult scan;
    QHash<QString, QStringList> folderTags;
    std::optional<QString> error;
};

// The scan started from the records as they were; tag edits, removals and additions made while
// it ran are newer than what it read and win over it.
QList<VaultFile> keepChangesMadeMeanwhile(QList<VaultFile> scanned, const QList<VaultFile>& before,
                                          const QList<VaultFile>& now)
{
    if (before == now) return scanned;
    QHash<qint64, const VaultFile*> beforeById;
    QHash<qint64, const VaultFile*> nowById;
    for (const VaultFile& f : before) beforeById.insert(f.id, &f);
    for (const VaultFile& f : now) nowById.insert(f.id, &f);

    QList<VaultFile> out;
    out.reserve(scanned.size());
    QSet<qint64> scannedIds;
    for (VaultFile& f : scanned) {
        scannedIds.insert(f.id);
        const VaultFile* was = beforeById.value(f.id);
        const VaultFile* is = nowById.value(f.id);
        if (was && !is) continue;  // removed meanwhile (its copy went to the trash)
        if (was && is && (was->tags != is->tags || was->tagLanguages != is->tagLanguages)) {
            f.tags = is->tags;
            f.tagLanguages = is->tagLanguages;
        }
        if (was && is && was->markdownPath != is->markdownPath) {
            f.markdownPath = is->markdownPath;
            f.markdownDisplayPath = is->markdownDisplayPath;
        }
        out.append(std::move(f));
    }
    for (const VaultFile& f : now) {
        if (!beforeById.contains(f.id) && !scannedIds.contains(f.id) && QFileInfo::exists(f.physicalURL)) out.append(f);
    }
    return out;
}

// Tags taken from the folders that loose originals were tidied out of.
void applyFolderTags(QList<VaultFile>& files, const QHash<QString, QStringList>& folderTags)
{
    if (folderTags.isEmpty() || files.isEmpty()) return;
    for (VaultFile& f : files) {
        const auto it = folderTags.constFind(f.contentHash.toLower());
        if (it == folderTags.constEnd() || it->isEmpty()) continue;
        QStringList merged = AutoTagger::uniqued(f.tags + *it);
        if (merged != f.tags) f.tags = std::move(merged);
    }
}

}  // namespace

QCoro::Task<> VaultManager::refresh()
{
    if (m_refreshRunning) {
        if (!m_followUpRefresh) {
            m_followUpRefresh = std::make_shared<QPromise<void>>();
            m_followUpRefresh->start();
        }
        const QFuture<void> done = m_followUpRefresh->future();
        co_await done;
        co_return;
    }
    m_refreshRunning = true;
    QPointer<VaultManager> self(this);
    std::shared_ptr<QPromise<void>> waiting;
    for (;;) {
        co_await refreshOnce();
        if (waiting) {
            waiting->finish();
            waiting.reset();
        }
        if (!self) co_return;
        if (!m_followUpRefresh) break;
        // Everyone who asked while this run went on is served by one more run.
        waiting = std::exchange(m_followUpRefresh, nullptr);
    }
    m_refreshRunning = false;
}

bool VaultManager::layOutForRun()
{
    try {
        ensureManagedLayout();
        return true;
    } catch (const PlivetError& e) {
        setLastError(e.localizedDescription(LanguageStore::shared().language()));
        setIsScanning(false);
        return false;
    }
}

QCoro::Task<> VaultManager::refreshOnce()
{
    const QString root = m_physicalRoot;
    setIsScanning(true);
    setLastError(std::nullopt);
    if (!layOutForRun()) co_return;
    const AppLanguage language = LanguageStore::shared().language();
    const QList<VaultFile> before = m_files;
    const std::shared_ptr<VaultServices> services = m_services;

    QPointer<VaultManager> self(this);
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    const auto job = [root, language, services]() {
        Background out;
        try {
            out.folderTags = services->consolidate(root).folderTags;
            out.scan = VaultScanner::scan(root, language, *services);
        } catch (const PlivetError& e) {
            out.error = e.localizedDescription(language);
        } catch (const std::exception& e) {
            out.error = QString::fromLocal8Bit(e.what());
        }
        return out;
    };
    QFuture<Background> pending = QtConcurrent::run(job);
    const Background outcome = co_await pending;
    if (!self) co_return;
    if (outcome.error) {
        setLastError(outcome.error);
        setIsScanning(false);
        co_return;
    }

    QList<VaultFile> records = keepChangesMadeMeanwhile(outcome.scan.files, before, m_files);
    applyFolderTags(records, outcome.folderTags);
    std::stable_sort(records.begin(), records.end(), [](const VaultFile& a, const VaultFile& b) { return a.id < b.id; });
    raiseIdFloor(root, outcome.scan.nextFileId);

    setFiles(records);
    setTree(VaultScanner::buildTree(m_files));
    // The one catalog write of the run, after everything above has settled.
    qint64 next = outcome.scan.nextFileId;
    for (const VaultFile& f : std::as_const(m_files)) next = std::max(next, f.id + 1);
    VaultScanner::persistCatalog(root, m_files, next);
    m_lexicon.load(root);
    sanitizeForbiddenTags();
    backfillEmptyTags();
    backfillStubBodies();
    SmartRulesStore::shared().bind(root);
    TagGroupsStore::shared().bind(root);
    applySmartRules(SmartRulesStore::shared().rules());
    m_services->rewriteLabelIndex(root, m_files, &m_lexicon);
    m_lexicon.persist(root);
    persistPlivetTree(root);
    m_recentCollapsedNames = outcome.scan.collapsedNames;
    if (!m_lastNotice) setLastNotice(collapseNotice(m_recentCollapsedNames, LanguageStore::shared().language()));
    setIsScanning(false);
}
