/*
 * Keeps the published state of the open workspace and decides when edits and refreshes may touch
 * it. The setters compare first and signal only a real change, while the records also carry the
 * root they were loaded for, so a switch of workspace makes them count as not loaded. Tag counts,
 * the newest-first list and the tree are derived from the records and reused while those stand.
 * Writers pass the gate in turn, and after each wait they check again that the store, its root and
 * the permission to write still hold.
 */
#include "store/VaultManager.h"

#include "engines/DynamicVisionLexicon.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/Shortcuts.h"
#include "foundation/Json.h"
#include "foundation/WorkspaceGate.h"
#include "ingest/FolderEntries.h"
#include "l10n/L10n.h"
#include "tagging/SmartRulesStore.h"
#include "vault/FolderOpener.h"
#include "vault/TagStatistics.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"
#include "vault/WorkspaceChooser.h"
#include "vault/WorkspaceConfirmation.h"

#include <QCoro/QCoroFuture>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <algorithm>

namespace {

// Compares nodes pairwise in order and descends into the children, stopping at the first
// difference. The sizes are checked first because the loop indexes both lists by the same
// position.
bool sameTree(const QList<VaultTreeNode::Ptr>& a, const QList<VaultTreeNode::Ptr>& b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const VaultTreeNode& x = *a[i];
        const VaultTreeNode& y = *b[i];
        if (x.id() != y.id() || x.name() != y.name() || x.relativePath() != y.relativePath() || x.file != y.file ||
            !sameTree(x.children, y.children))
            return false;
    }
    return true;
}

// The very list, not only equal records: what was made from it holds for it.
bool sameList(const QList<VaultFile>& a, const QList<VaultFile>& b)
{
    // Equal data pointers mean both lists share one implicitly shared buffer, so no record has to
    // be compared. Empty lists are refused, since their pointers tell nothing about where they
    // came from.
    return !b.isEmpty() && a.size() == b.size() && a.constData() == b.constData();
}

// The high-water mark of ids of the catalog on disk; 1 when there is none that reads.
qint64 catalogIdFloor(const QString& root)
{
    const std::optional<QByteArray> bytes = AtomicFile::read(VaultScanner::catalogPath(root));
    const std::optional<VaultCatalog> catalog = bytes ? VaultCatalog::fromJson(*bytes) : std::nullopt;
    return catalog ? catalog->nextFreeId() : 1;
}

}  // namespace

VaultManager::VaultManager(const std::optional<QString>& root, std::shared_ptr<VaultServices> services, QObject* parent)
    : QObject(parent), m_physicalRoot(root.value_or(VaultPaths::defaultWorkspaceRoot())),
      m_services(services ? std::move(services) : VaultServices::standard())
{
    m_lexicon.load(m_physicalRoot);
    // Restarting a running single-shot timer moves its deadline, so a burst of tag changes ends in
    // one run.
    m_smartRulesDebounce.setSingleShot(true);
    m_smartRulesDebounce.setInterval(kSmartRulesDelay);
    connect(&m_smartRulesDebounce, &QTimer::timeout, this, [this] { applySmartRules(SmartRulesStore::shared().rules()); });
    // Label translations arrive from the translator's worker; apply them here on the main thread.
    connect(&DynamicVisionLexicon::shared(), &DynamicVisionLexicon::didUpdateNotification, this,
            &VaultManager::visionTranslationsArrived, Qt::QueuedConnection);
}

VaultManager::~VaultManager() = default;

void VaultManager::setPhysicalRoot(const QString& value)
{
    // The records are left alone here; recordsLoaded turns false by itself, because m_recordsRoot
    // still names the former folder.
    if (m_physicalRoot == value) return;
    m_physicalRoot = value;
    emit physicalRootChanged(m_physicalRoot);
}

// The empty `made` list can never pass sameList, so the counts and the newest-first list are made
// on demand.
void VaultManager::setFiles(const QList<VaultFile>& value) { setFilesCounted(value, {}, {}, {}); }

void VaultManager::setFilesCounted(const QList<VaultFile>& value, const QList<VaultFile>& made,
                                   const QList<TagStat>& stats, const QList<VaultFile>& newest)
{
    // The counts stand as long as the records do.
    if (!Shortcuts::on(Shortcuts::settledOutput)) m_cachedTagStats.reset();
    // Set before the equality test below: going from one empty workspace to another changes no
    // record, yet the new one must count as loaded.
    m_recordsRoot = m_physicalRoot;
    // Ids handed out from here on start above what the workspace's catalog has spent.
    if (m_idFloorRoot != m_physicalRoot) raiseIdFloor(m_physicalRoot, catalogIdFloor(m_physicalRoot));
    // Equal records keep the present buffer, and with it whatever was derived from that buffer.
    if (m_files == value) return;
    m_cachedTagStats.reset();
    m_files = value;
    // In place before anyone hears of the new records, so that no listener counts them here.
    if (sameList(m_files, made)) {
        m_cachedTagStats = stats;
        m_newestFirst = newest;
        m_newestFirstOf = m_files;
    }
    emit filesChanged(m_files);
}

void VaultManager::setTree(const QList<VaultTreeNode::Ptr>& value)
{
    // A tree handed in from outside may not stem from the records, so the note of its origin is
    // dropped even when the tree turns out equal.
    m_treeFiles.reset();
    if (sameTree(m_tree, value)) return;
    m_tree = value;
    emit treeChanged(m_tree);
}

void VaultManager::setTreeFromFiles() { setTreeFromFiles({}, {}); }

void VaultManager::setTreeFromFiles(const QList<VaultFile>& made, const QList<VaultTreeNode::Ptr>& tree)
{
    // An unset m_treeFiles equals no list, so a tree that came straight through setTree is built
    // anew here.
    if (Shortcuts::on(Shortcuts::settledOutput) && m_treeFiles == m_files) return;
    setTree(sameList(m_files, made) ? tree : VaultScanner::buildTree(m_files));
    // Must follow setTree, which clears this note.
    m_treeFiles = m_files;
}

void VaultManager::reloadLexicon(const QString& root)
{
    if (!Shortcuts::on(Shortcuts::settledOutput)) {
        m_lexicon.load(root);
        return;
    }
    // Loaded aside, so that the lexicon in use is replaced only when its terms or its alias index
    // differ.
    PlivetLexicon loaded;
    loaded.load(root);
    if (loaded.terms() == m_lexicon.terms() && loaded.aliasIndex() == m_lexicon.aliasIndex()) return;
    m_lexicon = std::move(loaded);
}

void VaultManager::setIngestMode(IngestMode value)
{
    if (m_ingestMode == value) return;
    m_ingestMode = value;
    emit ingestModeChanged(m_ingestMode);
}

void VaultManager::setLastError(const std::optional<QString>& value)
{
    if (m_lastError == value) return;
    m_lastError = value;
    emit lastErrorChanged(m_lastError);
}

void VaultManager::setLastNotice(const std::optional<QString>& value)
{
    if (m_lastNotice == value) return;
    m_lastNotice = value;
    emit lastNoticeChanged(m_lastNotice);
}

void VaultManager::setIsScanning(bool value)
{
    if (m_isScanning == value) return;
    m_isScanning = value;
    emit isScanningChanged(m_isScanning);
}

void VaultManager::setLastImportedIDs(const QList<qint64>& value)
{
    if (m_lastImportedIDs == value) return;
    m_lastImportedIDs = value;
    emit lastImportedIDsChanged(m_lastImportedIDs);
}

void VaultManager::setWorkspaceChooser(std::shared_ptr<WorkspaceChooser> chooser) { m_chooser = std::move(chooser); }

void VaultManager::setFolderOpener(std::shared_ptr<FolderOpener> opener) { m_opener = std::move(opener); }

const QList<TagStat>& VaultManager::tagStats()
{
    // Counted on the first call after a reset. The reference points into the cache and holds only
    // until the next reset.
    if (!m_cachedTagStats) m_cachedTagStats = TagStatistics::tagStats(m_files);
    return *m_cachedTagStats;
}

const QList<VaultFile>& VaultManager::filesNewestFirst()
{
    // Any edit of the records gives `m_files` a buffer of its own, as this one shares it.
    if (!sameList(m_files, m_newestFirstOf)) {
        m_newestFirst = newestFirst(m_files);
        // The copy also keeps the buffer alive, so its address cannot turn up again under a
        // different list and pass for this one.
        m_newestFirstOf = m_files;
    }
    return m_newestFirst;
}

QList<VaultFile> VaultManager::newestFirst(QList<VaultFile> files)
{
    const auto newer = [](const VaultFile& a, const VaultFile& b) { return a.id > b.id; };
    const auto notOlder = [](const VaultFile& a, const VaultFile& b) { return a.id >= b.id; };
    // A list that never rises, such as 5, 5, 3, is kept as it is. Strictly rising 1, 2, 3 is
    // reversed to 3, 2, 1. In 1, 2, 2 the equal pair rules the reversal out, as it would swap the
    // two, and the stable sort keeps their order.
    if (!std::is_sorted(files.cbegin(), files.cend(), newer)) {
        if (std::adjacent_find(files.cbegin(), files.cend(), notOlder) == files.cend())
            std::reverse(files.begin(), files.end());
        else std::stable_sort(files.begin(), files.end(), newer);
    }
    return files;
}

QList<VaultFile> VaultManager::filesWithTags(const QStringList& tags) const { return TagStatistics::filesWithTags(m_files, tags); }

qint64 VaultManager::nextFileId() const
{
    // The floor counts only for the workspace it was raised for. With a floor of 20 and a highest
    // record id of 12 the result is 20; with a floor of 10 it is 13.
    qint64 next = m_idFloorRoot == m_physicalRoot ? m_idFloor : 1;
    for (const VaultFile& f : m_files) next = std::max(next, f.id + 1);
    return std::max<qint64>(next, 1);
}

QCoro::Task<bool> VaultManager::stillOn(QString root)
{
    // The store may be destroyed during the wait, so members are reached afterwards only through
    // this pointer, once it has tested non-null. `root` is taken by value because a reference
    // could dangle across the suspension.
    QPointer<VaultManager> self(this);
    QCoro::Task<> turn = m_gate.pass();
    co_await turn;
    co_return self && self->m_physicalRoot == root && WorkspaceGate::shared().mayWrite(root);
}

QCoro::Task<bool> VaultManager::readyToWrite()
{
    QPointer<VaultManager> self(this);
    QCoro::Task<> turn = m_gate.pass();
    co_await turn;
    if (!self) co_return false;
    // Tested after the wait, since a refresh that ran ahead of this writer may have loaded the
    // records already.
    if (!recordsLoaded()) {
        // The refresh asks first when the folder is not a workspace yet.
        QCoro::Task<> loading = refresh();
        co_await loading;
        // The refresh returns no result, so its success is read from the state: a declined folder,
        // for one, leaves the records not loaded.
        if (!self || !self->recordsLoaded()) co_return false;
    }
    co_return WorkspaceGate::shared().mayWrite(self->m_physicalRoot);
}

std::shared_ptr<const void> VaultManager::holdRefreshes()
{
    // The root is fixed now, so that the release lowers the count of the same workspace even if
    // another is open by then.
    const QString root = m_physicalRoot;
    ++m_refreshHolds[root];
    QPointer<VaultManager> self(this);
    // The pointer only marks the hold as taken; the deleter ends it and frees nothing.
    return std::shared_ptr<const void>(this, [self, root](const void*) {
        if (!self) return;
        const auto it = self->m_refreshHolds.find(root);
        // With two holds the count is 2: the first release leaves 1 and returns, the second
        // reaches 0, drops the entry and lets the waiting refresh start.
        if (it == self->m_refreshHolds.end() || --*it > 0) return;
        self->m_refreshHolds.erase(it);
        if (std::shared_ptr<QPromise<void>> waiting = std::exchange(self->m_heldRefresh, nullptr))
            self->runHeldRefresh(std::move(waiting));
    });
}

QCoro::Task<> VaultManager::runHeldRefresh(std::shared_ptr<QPromise<void>> waiting)
{
    QCoro::Task<> run = refresh();
    co_await run;
    // Whoever waits on this promise goes on only now. The coroutine's own shared pointer has kept
    // it alive, and no member of the store is used after the wait.
    waiting->finish();
}

// True tells the caller to stop, because the edit was queued or dropped; false tells it to make
// the edit itself.
bool VaultManager::deferWhileRefreshing(std::function<void()> edit)
{
    // Nothing is written into a folder the user has not agreed to: the edit is dropped.
    if (!WorkspaceGate::shared().mayWrite(m_physicalRoot)) return true;
    if (mayWriteNow()) return false;
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is gone,
    // so the caller may return before the edit is applied.
    runAtTurn(m_physicalRoot, std::move(edit));
    return true;
}

QCoro::Task<> VaultManager::runAtTurn(QString root, std::function<void()> edit)
{
    QCoro::Task<bool> turn = stillOn(root);
    if (!co_await turn) co_return;  // the store is gone, or the edit was for another workspace
    // Makes mayWriteNow answer true during the edit, so that a deferWhileRefreshing call inside it
    // does not queue the same edit again.
    m_inTurn = true;
    edit();
    m_inTurn = false;
}

void VaultManager::raiseIdFloor(const QString& root, qint64 nextFileId)
{
    // Ids are counted per workspace, so another root starts over at 1 before the given value is
    // applied.
    if (m_idFloorRoot != root) {
        m_idFloorRoot = root;
        m_idFloor = 1;
    }
    // Within one workspace the floor only rises: at 40, a call with 12 leaves it at 40.
    m_idFloor = std::max(m_idFloor, nextFileId);
}

QString VaultManager::monthDir(const QString& root, int year, int month)
{
    // Zero padding gives the folders a fixed width: year 2025 and month 3 end in vault/2025/03.
    return VaultPaths::join(root, QStringLiteral("vault/") + QString::asprintf("%04d", year) + u'/' +
                                      QString::asprintf("%02d", month));
}

void VaultManager::ensureManagedLayout()
{
    const QString root = m_physicalRoot;
    // The root comes first, as the others lie in it. A folder that fails throws out of this
    // method: those made before it stay, and the settings are not written.
    FolderEntries::makeFolder(root);
    for (const char* folder : {"vault", "label", "workplace", "dreams", "summaries", "research", ".plivet/markdowns"})
        FolderEntries::makeFolder(VaultPaths::join(root, QString::fromLatin1(folder)));
    // The date is taken once, so year and month belong together even when midnight passes in
    // between.
    const QDate today = QDate::currentDate();
    FolderEntries::makeFolder(monthDir(root, today.year(), today.month()));
    writeGlobalSettings();
}

void VaultManager::writeGlobalSettings() const
{
    // The paths are fixed texts, whatever workspace is open; nothing reads this file back.
    const QString fixed = QStringLiteral("~/Documents/PlivetWorkspace");
    const Json::Object settings{{"ingest_mode", m_ingestMode == IngestMode::move ? QStringLiteral("move") : QStringLiteral("copy")},
                                {"vault_root", fixed},
                                {"workspace_path", fixed}};
    const QString folder = QDir::homePath() + QStringLiteral("/.plivet");
    // Nothing before this creates the folder under the home directory; mkpath also accepts one
    // that exists.
    QDir().mkpath(folder);
    AtomicFile::write(folder + QStringLiteral("/settings.json"), Json::write(settings, Json::Format::Pretty, Json::Keys::Sorted),
                      nullptr, false);
}

QString VaultManager::listedIngestNames(const QStringList& names, AppLanguage lang)
{
    const QString separator = L10n::t(QStringLiteral("ingest.nameSep"), lang);
    // Five names are listed in full; of seven, the first five are joined and the closing text gets
    // the number 2.
    if (names.size() <= 5) return names.join(separator);
    return names.mid(0, 5).join(separator) +
           L10n::t(QStringLiteral("ingest.more"), {QString::number(names.size() - 5)}, lang);
}

std::optional<QString> VaultManager::collapseNotice(const QStringList& names, AppLanguage lang)
{
    if (names.isEmpty()) return std::nullopt;
    // The count covers every name although the list is cut: eight names give 8 here, five names
    // and a remainder of 3.
    return L10n::t(QStringLiteral("ingest.collapsed"), {QString::number(names.size()), listedIngestNames(names, lang)}, lang);
}

std::optional<QString> VaultManager::unreadableNotice(const QStringList& names, AppLanguage lang)
{
    if (names.isEmpty()) return std::nullopt;
    // Unlike the collapse notice, this one lists all the names, joined by a fixed comma in every
    // language.
    return L10n::t(QStringLiteral("store.unreadableNames"), {names.join(QStringLiteral(", "))}, lang);
}
