// The rescan: layout, the scan and what the repairs read in a background task, then the records
// and index files.
#include "store/VaultManager.h"

#include "assistant/PlivetSkills.h"
#include "foundation/LeftAtExit.h"
#include "foundation/ParallelFor.h"
#include "foundation/PlivetError.h"
#include "foundation/Shortcuts.h"
#include "foundation/WorkspaceGate.h"
#include "ingest/FolderEntries.h"
#include "ingest/LabelIndex.h"
#include "ingest/VaultConsolidator.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/RepairReading.h"
#include "tagging/AutoTagger.h"
#include "tagging/PlivetLexicon.h"
#include "tagging/SmartRulesStore.h"
#include "tagging/TagGroupsStore.h"
#include "vault/CompanionNote.h"
#include "vault/FreshAnalyses.h"
#include "vault/TagStatistics.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"
#include "vault/WorkspaceConfirmation.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

bool byId(const VaultFile& a, const VaultFile& b) { return a.id < b.id; }

#ifdef __GLIBC__
// Long enough for a program that was only started to refresh to have ended.
constexpr std::chrono::milliseconds kTrimAfter{1000};
#endif

// The very list (its counts and tree are known already).
bool sameRecords(const QList<VaultFile>& a, const QList<VaultFile>& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

struct Background {
    QStringList unreadableNames;  // names that are not UTF-8 and could not be mended
    VaultScanner::ScanResult scan;
    std::optional<RepairReading> reading;
    VaultConsolidator::PendingTags folderTags;
    std::optional<QString> tidyFailure;  // an original the tidying could not put in place
    std::optional<QString> error;
    // The tag counts, folder tree and newest-first list of scan.files, when those differ from
    // the records before.
    QList<TagStat> stats;
    QList<VaultTreeNode::Ptr> tree;
    QList<VaultFile> newestFirst;
};

// What a run read (the repairs' reading holds a copy of every record) is dropped on the pool:
// freeing it takes a while over a large workspace, and a program that quits right after a
// refresh leaves what is not freed yet to the system. A refresh reads and builds far more than
// it keeps, on many threads, and the allocator keeps what was freed in each thread's arena for
// good: handed back to the system a moment after the refresh, off the main thread too. Not at
// once: handing it back touches every free page, and an exit would wait for that.
void releaseFreedMemory(Background outcome, QFuture<Background> pending)
{
    LeftAtExit::leaving();  // watched from here on
    QThreadPool::globalInstance()->start([outcome = std::move(outcome), pending = std::move(pending)]() mutable {
        // The future's copy first, so that the tables below are this task's alone.
        pending = QFuture<Background>{};
        if (LeftAtExit::drain(outcome.scan.notes)) LeftAtExit::drop(outcome.reading);
        LeftAtExit::drop(outcome);
    });
#ifdef __GLIBC__
    static bool trimDue = false;
    if (trimDue) return;
    trimDue = true;
    QTimer::singleShot(kTrimAfter, [] {
        trimDue = false;
        if (LeftAtExit::leaving()) return;
        QThreadPool::globalInstance()->start([] {
            if (!LeftAtExit::leaving()) malloc_trim(0);
        });
    });
#endif
}

enum class Turns { done, storeGone, workspaceChanged };

// Runs the steps one per turn of the event loop, so that what waits on the main thread (input,
// paints) goes first; each only while the store is still there and on `root`.
QCoro::Task<Turns> inTurns(QPointer<VaultManager> self, QString root, std::vector<std::function<void()>> steps)
{
    for (const std::function<void()>& step : steps) {
        QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await turn;
        if (!self) co_return Turns::storeGone;
        if (self->physicalRoot() != root) co_return Turns::workspaceChanged;
        step();
    }
    co_return Turns::done;
}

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
        }
        out.append(std::move(f));
    }
    for (const VaultFile& f : now) {
        if (!beforeById.contains(f.id) && !scannedIds.contains(f.id) && QFileInfo::exists(f.physicalURL)) out.append(f);
    }
    return out;
}

// Tags taken from the folders that loose originals were tidied out of, found by where each was
// put or by the content it had then. The note of a record that gains one is written at once, so
// the catalog never names tags or a note the note does not have.
void applyFolderTags(QList<VaultFile>& files, const VaultConsolidator::PendingTags& folderTags, const QString& root,
                     const VaultServices& services, QHash<QString, QByteArray>& knownNotes)
{
    if (folderTags.isEmpty() || files.isEmpty()) return;
    for (VaultFile& f : files) {
        const QStringList tags = folderTags.tagsFor(f.filePath, f.contentHash);
        if (tags.isEmpty()) continue;
        QStringList merged = AutoTagger::uniqued(f.tags + tags);
        if (merged == f.tags) continue;
        f.tags = std::move(merged);
        knownNotes.remove(f.markdownPath);
        QString body = CompanionNote::markdownSummaryPreservingBody(root, f.markdownPath);
        if (CompanionNote::isPlaceholderBody(body))
            body = AutoTagger::markdownBody(VaultPaths::deletingPathExtension(f.filename), f.tags,
                                            services.extractText(f.physicalURL));
        try {
            f.markdownPath = CompanionNote::writeMarkdown(root, f.id, f.filename, f.filePath, f.tags, body);
            knownNotes.remove(f.markdownPath);
        } catch (const PlivetError&) {
            // The catalog keeps the tags; the next write of this note brings it in line.
        }
    }
}

}  // namespace

QCoro::Task<> VaultManager::refresh()
{
    if (m_refreshHolds.contains(m_physicalRoot)) {
        // Files are being put in place here and registered after (holdRefreshes): one run once
        // the hold has gone serves everyone who asks meanwhile.
        if (!m_heldRefresh) {
            m_heldRefresh = std::make_shared<QPromise<void>>();
            m_heldRefresh->start();
        }
        const QFuture<void> done = m_heldRefresh->future();
        co_await done;
        co_return;
    }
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
    m_gate.close();
    QPointer<VaultManager> self(this);
    std::shared_ptr<QPromise<void>> waiting;
    for (;;) {
        QCoro::Task<bool> run = refreshOnce();
        const bool workspaceChanged = co_await run;
        if (waiting) {
            waiting->finish();
            waiting.reset();
        }
        if (!self) co_return;
        if (!m_followUpRefresh && !workspaceChanged) break;
        // Everyone who asked while this run went on is served by one more run, and so is a
        // workspace chosen meanwhile.
        waiting = std::exchange(m_followUpRefresh, nullptr);
    }
    m_refreshRunning = false;
    m_gate.open();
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

bool VaultManager::needsConfirmation(const QString& folder) { return WorkspaceGate::holdsUnorganisedFiles(folder); }

QString VaultManager::declinedNotice(const QString& folder, AppLanguage lang)
{
    return L10n::t(QStringLiteral("panel.reorganizeDeclined"), {QDir::toNativeSeparators(folder)}, lang);
}

bool VaultManager::mayReorganise(const QString& folder)
{
    WorkspaceGate& gate = WorkspaceGate::shared();
    if (gate.mayWrite(folder)) return true;
    if (!m_confirmation) {
        // Nobody to ask: the folder is taken as it is, for every writer alike.
        gate.agree(folder);
        return true;
    }
    const AppLanguage lang = LanguageStore::shared().language();
    WorkspaceConfirmation::Request request;
    request.folder = folder;
    request.title = L10n::t(QStringLiteral("panel.reorganizeTitle"), lang);
    request.message = L10n::t(QStringLiteral("panel.reorganizeMessage"), {QDir::toNativeSeparators(folder)}, lang);
    request.confirm = L10n::t(QStringLiteral("panel.reorganizeConfirm"), lang);
    request.cancel = L10n::t(QStringLiteral("common.cancel"), lang);
    // Held here: the question runs an event loop of its own, in which anything may happen.
    const std::shared_ptr<WorkspaceConfirmation> confirmation = m_confirmation;
    setAwaitingAnswer(true);
    const bool agreed = confirmation->confirm(request);
    setAwaitingAnswer(false);
    const AppLanguage now = LanguageStore::shared().language();
    if (!agreed) {
        setLastNotice(declinedNotice(folder, now));
        return false;
    }
    gate.agree(folder);
    // The word that the files were left alone no longer holds.
    if (m_lastNotice == declinedNotice(folder, now)) setLastNotice(std::nullopt);
    return true;
}

void VaultManager::setAwaitingAnswer(bool value)
{
    if (m_awaitingAnswer == value) return;
    m_awaitingAnswer = value;
    emit awaitingAnswerChanged(m_awaitingAnswer);
}

QCoro::Task<bool> VaultManager::refreshOnce()
{
    const QString root = m_physicalRoot;
    setIsScanning(true);
    setLastError(std::nullopt);
    if (!mayReorganise(root)) {
        // Not a workspace yet and the user said no: nothing is made, moved or written, here or
        // by any other writer (WorkspaceGate), and the next refresh asks again.
        setIsScanning(false);
        co_return false;
    }
    if (!layOutForRun()) co_return false;
    const AppLanguage language = LanguageStore::shared().language();
    const QList<VaultFile> before = m_files;
    const std::shared_ptr<VaultServices> services = m_services;
    // Every write of ours into a workspace waits for its records, so before the first refresh
    // that loads them nothing of this process can be writing there: a partial item found then
    // was left by a process that died. Once per workspace, as a writer of an earlier visit may
    // still be at work when the user comes back to it.
    const bool sweep = !recordsLoaded() && !m_partialsSwept.contains(root);
    if (sweep) m_partialsSwept.insert(root);

    QPointer<VaultManager> self(this);
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    const auto job = [root, language, services, sweep, before]() {
        Background out;
        // What an ingest kept for this rescan serves it and no later one.
        const quint64 kept = FreshAnalyses::mark();
        try {
            out.unreadableNames = FolderEntries::mendUnreadableNames(root);
            if (sweep) FolderEntries::removePartials(VaultPaths::join(root, QStringLiteral("vault")));
            const VaultServices::Consolidation tidied = services->consolidate(root);
            out.tidyFailure = tidied.failure;
            // With those of a tidying whose records were never saved (the process died, the disk
            // filled), which may have been stopped after keyword writes changed the files' bytes.
            out.folderTags = VaultConsolidator::pendingFolderTags(root);
            out.folderTags.add(tidied.folderTags, tidied.hostedPaths);
            out.scan = VaultScanner::scan(root, language, *services);
            applyFolderTags(out.scan.files, out.folderTags, root, *services, out.scan.notes);
            // In the order of the records, and the very list of them when nothing changed, so the
            // main thread only compares. A list in order already is left as it is: sorting it
            // would copy it away from the scan's memo, which holds the same list.
            if (!std::is_sorted(out.scan.files.cbegin(), out.scan.files.cend(), byId))
                std::stable_sort(out.scan.files.begin(), out.scan.files.end(), byId);
            if (Shortcuts::on(Shortcuts::settledOutput) && out.scan.files == before) out.scan.files = before;
            const QList<VaultFile>& files = out.scan.files;
            const bool settled = Shortcuts::on(Shortcuts::settledOutput);
            const bool changed = !sameRecords(files, before);
            // Everything below only reads the records and is independent of the rest, so it runs
            // side by side: what the repair passes will read (rather than on the main thread),
            // the catalog and label index bytes of these records (which the main thread then
            // finds made unless the records change before they are written), and the three
            // readings the main thread takes when it publishes the records.
            std::exception_ptr failed[6];
            forEachIndependent(6, [&](qsizetype k) {
                try {
                    if (k == 0) {
                        out.reading = RepairReading::read(files, root, out.scan.unfruitful, out.scan.notes);
                    } else if (k == 1 && settled) {
                        qint64 next = out.scan.nextFileId;
                        for (const VaultFile& f : files) next = std::max(next, f.id + 1);
                        VaultScanner::prepareCatalog(files, next, root);
                    } else if (k == 2 && settled) {
                        PlivetLexicon lexicon;
                        lexicon.load(root);
                        LabelIndex::prepare(files, &lexicon, root);
                    } else if (k == 3 && changed) {
                        out.stats = TagStatistics::tagStats(files);
                    } else if (k == 4 && changed) {
                        out.tree = VaultScanner::buildTree(files);
                    } else if (k == 5 && changed) {
                        out.newestFirst = VaultManager::newestFirst(files);
                    }
                } catch (...) {
                    failed[k] = std::current_exception();
                }
            });
            for (const std::exception_ptr& e : failed)
                if (e) std::rethrow_exception(e);
            FreshAnalyses::forget(kept);
            out.scan.notes.clear();
        } catch (const PlivetError& e) {
            out.error = e.localizedDescription(language);
        } catch (const std::exception& e) {
            out.error = QString::fromLocal8Bit(e.what());
        }
        return out;
    };
    QFuture<Background> pending = QtConcurrent::run(job);
    Background outcome = co_await pending;
    if (!self) co_return false;
    // Another workspace was chosen meanwhile: this run's results belong to neither folder's
    // store now; the new one is refreshed next.
    if (m_physicalRoot != root) co_return true;
    if (outcome.error) {
        setLastError(outcome.error);
        setIsScanning(false);
        co_return false;
    }

    // The records and what follows from them, a step per turn of the event loop so the window
    // keeps answering meanwhile. Nothing else writes in between (the writers wait for the
    // refreshes to end), and each step still runs on `root`: a workspace chosen in between ends
    // the run as one chosen during the scan does.
    const auto publishRecords = [&] {
        QList<VaultFile> records = keepChangesMadeMeanwhile(outcome.scan.files, before, m_files);
        // Sorted already unless records were added meanwhile; a sorted list is left as it is
        // (sorting would copy a list that is shared).
        if (!std::is_sorted(records.cbegin(), records.cend(), byId)) std::stable_sort(records.begin(), records.end(), byId);
        raiseIdFloor(root, outcome.scan.nextFileId);
        setFilesCounted(records, outcome.scan.files, outcome.stats, outcome.newestFirst);
    };
    const auto publishTree = [&] { setTreeFromFiles(outcome.scan.files, outcome.tree); };
    // Named, not a temporary of the co_await expression (see above).
    QCoro::Task<Turns> publishing = inTurns(self, root, {publishRecords, publishTree});
    Turns turns = co_await publishing;
    if (turns != Turns::done) co_return turns == Turns::workspaceChanged;

    // The one catalog write of the run, after everything above has settled; on the pool, as its
    // bytes and the file states beside them run to megabytes over a large workspace.
    qint64 next = outcome.scan.nextFileId;
    for (const VaultFile& f : std::as_const(m_files)) next = std::max(next, f.id + 1);
    QFuture<std::optional<QString>> written = saveCatalogAside(root, m_files, next);
    const std::optional<QString> unwritten = co_await written;
    if (!self) co_return false;
    if (m_physicalRoot != root) co_return true;
    // The folder tags the tidying kept aside go once the catalog holds every one of them.
    if (unwritten) catalogWriteFailed(*unwritten);
    else VaultConsolidator::settleFolderTags(root, outcome.folderTags, m_files);
    // Loose originals left where they are stay out of the records: the user hears why, unless the
    // catalog itself could not be saved.
    if (!m_lastError && outcome.tidyFailure) setLastError(outcome.tidyFailure);

    const auto repair = [&] {
        reloadLexicon(root);
        repairRecords(*outcome.reading);
    };
    const auto applyRules = [&] {
        SmartRulesStore::shared().bind(root);
        TagGroupsStore::shared().bind(root);
        runSmartRules(SmartRulesStore::shared().rules());
    };
    const auto writeLabels = [&] { m_services->rewriteLabelIndex(root, m_files, &m_lexicon); };
    const auto writeLexicon = [&] { m_lexicon.persist(root); };
    QCoro::Task<Turns> finishing = inTurns(self, root, {repair, applyRules, writeLabels, writeLexicon});
    turns = co_await finishing;
    if (turns != Turns::done) co_return turns == Turns::workspaceChanged;
    // The tag tree has a branch for every distinct tag: made and written on the pool, from the
    // counts and lexicon as they stand now.
    QFuture<void> tagTree = QtConcurrent::run(
        [stats = tagStats(), lexicon = m_lexicon, language = LanguageStore::shared().language(), root] {
            PlivetSkills::persist(PlivetSkills::extractTree(stats, lexicon, language), root);
        });
    co_await tagTree;
    if (!self) co_return false;
    if (m_physicalRoot != root) co_return true;
    m_recentCollapsedNames = outcome.scan.collapsedNames;
    if (!m_lastNotice) setLastNotice(unreadableNotice(outcome.unreadableNames, LanguageStore::shared().language()));
    // Never lost behind another notice: the user must hear that the catalog was rebuilt.
    if (outcome.scan.catalogRebuilt) addNotice(L10n::t(QStringLiteral("store.catalogRebuilt"), LanguageStore::shared().language()));
    if (!m_lastNotice) setLastNotice(collapseNotice(m_recentCollapsedNames, LanguageStore::shared().language()));
    setIsScanning(false);
    releaseFreedMemory(std::move(outcome), std::move(pending));
    co_return false;
}
