#pragma once

#include "assistant/AskNextStep.h"
#include "engines/LLMSettings.h"
#include "extract/AutoTaggerAnalysis.h"
#include "foundation/Clock.h"
#include "ingest/ArchiveImporterFinding.h"
#include "l10n/AppLanguage.h"
#include "store/RefreshGate.h"
#include "tagging/PlivetLexicon.h"
#include "tagging/SmartRule.h"
#include "tagging/TagGroup.h"
#include "vault/IngestMode.h"
#include "vault/TagStat.h"
#include "vault/VaultFile.h"
#include "vault/VaultServices.h"
#include "vault/VaultTreeNode.h"

#include <QCoro/QCoroTask>

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class FolderOpener;
class NoticeAlert;
class ReadableStandIns;
class RepairReading;
class WorkspaceChooser;
class WorkspaceConfirmation;

// The one store of the open workspace: its records, folder tree and status, published to the
// views; every other subsystem changes files and tags through it. Lives on the main thread;
// long work (the scan) runs in a background task that hands its results back here.
//
// A new store opens the default workspace (~/Documents/PlivetWorkspace) unless given a root; it
// creates nothing and reads nothing but the lexicon until the first refresh.
//
// Nothing of the store is written into a folder that the workspace gate keeps closed (the user
// has not agreed to have it organised); the refresh asks first. Nothing writes the catalog,
// lexicon or tag tree of a workspace before the store holds that workspace's records: the
// writers (ingests, archive registrations, tag edits, model results) wait while a refresh runs
// and go on in the order they arrived; an ingest or a registration that finds the records of the
// open workspace not loaded has them loaded first. Work that finishes after the workspace
// changed writes nothing.
class VaultManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString physicalRoot READ physicalRoot WRITE setPhysicalRoot NOTIFY physicalRootChanged)
    Q_PROPERTY(QList<VaultFile> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(QList<VaultTreeNode::Ptr> tree READ tree WRITE setTree NOTIFY treeChanged)
    Q_PROPERTY(IngestMode ingestMode READ ingestMode WRITE setIngestMode NOTIFY ingestModeChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<QString> lastNotice READ lastNotice WRITE setLastNotice NOTIFY lastNoticeChanged)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool awaitingAnswer READ awaitingAnswer NOTIFY awaitingAnswerChanged)
    Q_PROPERTY(QList<qint64> lastImportedIDs READ lastImportedIDs WRITE setLastImportedIDs NOTIFY
                   lastImportedIDsChanged)

public:
    explicit VaultManager(const std::optional<QString>& root = std::nullopt,
                          std::shared_ptr<VaultServices> services = VaultServices::standard(),
                          QObject* parent = nullptr);
    ~VaultManager() override;

    // Published state. Setters emit only when the value changes.
    // The open workspace folder (absolute path).
    const QString& physicalRoot() const { return m_physicalRoot; }
    void setPhysicalRoot(const QString& value);
    // The workspace's records, sorted by id after each refresh. Every assignment drops the cached
    // tag statistics.
    const QList<VaultFile>& files() const { return m_files; }
    void setFiles(const QList<VaultFile>& value);
    // The year / month / file tree of `files`.
    const QList<VaultTreeNode::Ptr>& tree() const { return m_tree; }
    void setTree(const QList<VaultTreeNode::Ptr>& value);
    // How an ingest places a dropped file; copy, and nothing changes it.
    IngestMode ingestMode() const { return m_ingestMode; }
    void setIngestMode(IngestMode value);
    // The description of the last failure; cleared when a refresh or an ingest starts.
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString>& value);
    // The last notice for the user (collapsed duplicates, ingest results, summaries).
    const std::optional<QString>& lastNotice() const { return m_lastNotice; }
    void setLastNotice(const std::optional<QString>& value);
    // Puts the text on a line of its own under the notice on show (once), so that news arriving
    // together is all read.
    void addNotice(const QString& text);
    // True while a refresh or an ingest runs.
    bool isScanning() const { return m_isScanning; }
    void setIsScanning(bool value);
    // True while the question whether a folder may be organised as a workspace waits for the
    // user's answer (the refresh that asked is scanning meanwhile, though nothing is done yet).
    bool awaitingAnswer() const { return m_awaitingAnswer; }
    // Ids of the files the last ingest added.
    const QList<qint64>& lastImportedIDs() const { return m_lastImportedIDs; }
    void setLastImportedIDs(const QList<qint64>& value);
    // Whether `files` holds the records of the open workspace (a refresh of it has published
    // them, or they were set).
    bool recordsLoaded() const { return m_recordsRoot && *m_recordsRoot == m_physicalRoot; }
    // Returns when a writer that arrives now may write: after a running refresh and the writers
    // that arrived before, with the records of the open workspace loaded (a refresh of it runs
    // first when they are not). False when they could not be loaded, the workspace gate keeps
    // the folder closed (the user declined) or the store went. Ingests and registrations wait
    // here; an archive import waits before it stages anything, so that no scan takes its
    // half-staged files for the user's own.
    QCoro::Task<bool> readyToWrite();
    // Holds off the refreshes of the open workspace that start from now until the returned hold
    // goes (with its last copy): a refresh asked for meanwhile waits and runs once it has gone.
    // A refresh that runs already is not stopped, and one of another workspace is not held. The
    // archive import holds from its staging until its registration ends: a scan in between
    // would record the staged files (half-copied ones too) as the user's own.
    std::shared_ptr<const void> holdRefreshes();

    // The workspace's term lexicon (seed plus ".plivet/lexicon.json").
    PlivetLexicon& lexicon() { return m_lexicon; }
    const PlivetLexicon& lexicon() const { return m_lexicon; }
    // Names of the copies the last recorded duplicate collapse removed.
    const QStringList& recentCollapsedNames() const { return m_recentCollapsedNames; }
    void setRecentCollapsedNames(const QStringList& names) { m_recentCollapsedNames = names; }
    // The import, extraction, keyword and label services the store works with.
    const std::shared_ptr<VaultServices>& services() const { return m_services; }

    // The folder panel and the file browser, provided by the interface. Without a chooser the
    // workspace cannot be changed; without an opener the vault folder is only created.
    void setWorkspaceChooser(std::shared_ptr<WorkspaceChooser> chooser);
    void setFolderOpener(std::shared_ptr<FolderOpener> opener);
    // The alert that shows an import's notice; without one the notice is only published.
    void setNoticeAlert(std::shared_ptr<NoticeAlert> alert);
    // The question asked before a folder that is not a workspace yet is reorganised; without
    // one, such a folder is taken as it is.
    void setWorkspaceConfirmation(std::shared_ptr<WorkspaceConfirmation> confirmation);

    // One statistic per distinct tag (folded key), cached until `files` changes.
    const QList<TagStat>& tagStats();
    // `files` newest first, made once per list of records (a refresh makes it beside its scan).
    const QList<VaultFile>& filesNewestFirst();
    // The files by descending id: a list in ascending order is reversed, any other sorted stably.
    static QList<VaultFile> newestFirst(QList<VaultFile> files);
    // The files, in the store's order, that carry every one of the tags; all when none is given.
    QList<VaultFile> filesWithTags(const QStringList& tags) const;

    // The id a new file takes: above every record and above every id the workspace has handed
    // out before (the high-water mark of its catalog on disk included), so an id is never used
    // twice.
    qint64 nextFileId() const;

    // The rescan: lays out the workspace, scans it in a background task, then brings the records,
    // tree, label index, lexicon and tag tree up to date. Never fails; failures end in
    // `lastError` (a folder of the scan that cannot be read is one: the catalog then stays as it
    // was). One refresh runs at a time: a call while one runs asks for one more run after it and
    // returns when that has finished. Every step uses the root the run started with; when the
    // workspace changes meanwhile, the run's results are dropped (nothing more is written into
    // either folder) and a refresh of the new workspace follows. A folder that is not a
    // workspace yet and holds anything of the user's is reorganised only once the user agreed;
    // while the question waits, `awaitingAnswer` is true. After a "no" the refresh ends with
    // nothing done, the "panel.reorganizeDeclined" notice, and the records not loaded; the
    // next refresh asks again.
    QCoro::Task<> refresh();

    // Whether the folder would be reorganised without being a workspace: it has no ".plivet"
    // and holds something (not hidden) besides the reserved top-level folders.
    static bool needsConfirmation(const QString& folder);
    // The notice after the user declined to have the folder organised ("panel.reorganizeDeclined").
    static QString declinedNotice(const QString& folder, AppLanguage lang);

    // Creates the root, "vault", "label", "workplace", "dreams", "summaries", "research",
    // ".plivet/markdowns" and this month's "vault/YYYY/MM", then writes "~/.plivet/settings.json".
    // Throws FileError with the system's message for the first folder that cannot be made.
    void ensureManagedLayout();
    // "<root>/vault/<%04d year>/<%02d month>".
    static QString monthDir(const QString& root, int year, int month);

    // The full write after records changed: catalog, tree, label index, lexicon, tag tree.
    void persistAll();
    // The tag tree alone: ".plivet/plivet.json" from the tag statistics and the lexicon.
    void persistPlivetTree();
    // Collapses duplicate content among `files`; when anything was removed, publishes the rest
    // (by id), rebuilds the tree and writes catalog, label index and tag tree. Returns the names
    // of the removed copies.
    QStringList collapseInMemory();

    // The notice of removed copies ("ingest.collapsed"); none without names.
    static std::optional<QString> collapseNotice(const QStringList& names, AppLanguage lang);
    // The notice of items whose names cannot be read ("store.unreadableNames"); none without names.
    static std::optional<QString> unreadableNotice(const QStringList& names, AppLanguage lang);
    // Up to five names joined by "ingest.nameSep", then "ingest.more" with the number left out.
    static QString listedIngestNames(const QStringList& names, AppLanguage lang);

    // Lets the user pick another workspace folder; on a choice the store switches to it, writes
    // the global settings and starts a refresh without waiting for it. A folder that is not a
    // workspace yet and holds files is taken only when the user agrees to its reorganisation;
    // otherwise the previous workspace stays and nothing is touched. Nothing remembers the choice
    // beyond this run.
    void chooseWorkspace();
    // Creates "<root>/vault" (and the root) and shows it in the file browser. In a folder the
    // workspace gate keeps closed nothing is created; only a "vault" already there is shown.
    void openVaultFolder();

    // --- Writing one file's tags (VaultManagerTags.cpp) ---------------------------------------
    // Every road that gives a stored file new tags goes through these two. Neither writes the
    // catalog, the label index or the tag tree: callers do that once at the end (persistAll).

    // Teaches the lexicon the raw tags (".plivet/lexicon.json" is written, even for an empty
    // list) and gives them cleaned with AutoTagger::uniqued.
    QStringList storedTags(const QStringList& rawTags, const QString& excerpt);
    // Writes a new tag list into the record at `position`, which must be valid: cleaned, learnt by
    // the lexicon, passed through the tag groups (the member nearest the end wins); the tag
    // languages follow (the document language of the old ones kept); the companion note is
    // rewritten with its body and summary kept; an image of a keyword format ("jpg", "jpeg",
    // "png", "heic", "heif", "tif", "tiff", "webp") gets the tags as keywords. Failures of the
    // note and keyword writes are ignored.
    void applyTags(qsizetype position, const QStringList& tags);
    // The first position in `files` of a record with this id.
    std::optional<qsizetype> positionOf(qint64 id) const;

    // --- Tag edits ---------------------------------------------------------------------------
    // While a refresh runs, an edit waits for it (in arrival order) and then applies to the
    // records it finds, unless the workspace changed meanwhile; the ones that count return 0 then.

    // The detail pane's editor: the file's complete new list, written even when unchanged; then
    // everything persisted and the smart rules scheduled. A file no longer in `files` is ignored.
    void updateTags(const VaultFile& file, const QStringList& tags);
    // Appends one tag to each listed file (unknown ids skipped). Returns how many files changed;
    // persists and schedules the rules only then. A blank tag changes nothing.
    int addTagToFiles(const QList<qint64>& ids, const QString& tag);
    // A "write_keywords" step: the step's tags appended to each listed file that exists; every
    // such file counts, changed or not. Any other kind returns 0 and does nothing.
    int applyNextStep(const AskNextStep& step);
    // Removes the named tags (compared by folded key, so «Beach» takes «BEACH » and «Béach» too)
    // from every file and its tag languages. Bypasses the lexicon, the tag groups and the smart
    // rules; writes catalog, tree, label index and tag tree once when anything changed.
    void removeTagsFromAllFiles(const QStringList& names);

    // --- Tag groups (VaultManagerGroups.cpp) ----------------------------------------------------
    // A tag matches a group member when its folded key equals a key of the member's key group or
    // contains one of at least two characters (one way: the tested tag must contain the key).

    // The folded keys of the tag and of every name the lexicon gives its term; no empty key.
    QSet<QString> tagKeyGroup(const QString& tag) const;
    // Whether the tag belongs to the group, enabled or not.
    bool isGroupMember(const TagGroup& group, const QString& tag) const;
    // The member (its own text) that the tags hold; the group's order decides between several.
    std::optional<QString> currentGroupMember(const QStringList& fileTags, const TagGroup& group) const;
    // The tags that are not members of the group, in their order.
    QStringList clearGroupStates(const QStringList& tags, const TagGroup& group) const;

    // --- Smart rules (VaultManagerRules.cpp) ---------------------------------------------------
    // Runs the enabled rules with both lists non-empty once over all files, in rule order (a
    // later rule sees what an earlier one added to the same file). A rule's tag is refused when
    // it would replace a state the file holds in an active group, unless the rule's condition
    // names a member of that group. Returns the number of files that were given tags; persists
    // once when there are any.
    int applySmartRules(const QList<SmartRule>& rules);
    // Runs the rules of SmartRulesStore::shared(), read when the time comes, 1.5 s after the last
    // call: every call restarts the wait.
    void scheduleSmartRules();
    static constexpr std::chrono::milliseconds kSmartRulesDelay{1500};
    // Whether a scheduled run is waiting, and the wait. Tests may shorten the wait.
    bool smartRulesPending() const { return m_smartRulesDebounce.isActive(); }
    std::chrono::milliseconds smartRulesDelay() const { return m_smartRulesDebounce.intervalAsDuration(); }
    void setSmartRulesDelayForTesting(std::chrono::milliseconds delay) { m_smartRulesDebounce.setInterval(delay); }

    // --- Repair after a scan or an import (VaultManagerRepair.cpp) -------------------------------
    // The refresh runs the three in this order; so does an import that registers files. Both
    // read what the passes need (analyses, note bodies) in the background first (RepairReading);
    // called as below, each reads it on the calling thread.
    // Stored tag lists normalised the way new tags are (note front matter and keywords follow).
    void sanitizeForbiddenTags();
    // Files without tags, with only the placeholder "文件" (PDF, Office, iWork, EPUB) and EPUB
    // books with at most two tags are analysed again.
    void backfillEmptyTags();
    // Notes of non-images whose body is only a placeholder get the document's text. Only the
    // tree is rebuilt; the records themselves do not change.
    void backfillStubBodies();

    // --- Translated image labels (VaultManagerVision.cpp) --------------------------------------
    // Replaces every tag that folds to an English label by its translation in all files, appends
    // the translations to the files the labels were recognised in, moves the tag languages along
    // and rewrites the changed files' notes and keywords; then catalog, tree, label index and tag
    // tree once, and schedules the smart rules. Nothing is written when nothing changes.
    void applyVisionTranslations(const QHash<QString, QString>& translations,
                                 const QHash<QString, QList<qint64>>& fileHits);
    // For the translator's update signal (labels -> translations, language, labels -> file ids);
    // connect it queued so that it always runs from the event loop.
    void visionTranslationsArrived(const QHash<QString, QString>& translations, AppLanguage lang,
                                   const QHash<QString, QList<qint64>>& fileHits);

    // --- Model summaries (VaultManagerSummaries.cpp) -------------------------------------------
    // The fixed texts of the summary request; `language` is put in as given ("unknown" by the
    // backfill). The excerpt is cut to 4000 characters.
    static QString summarySystemPrompt(const QString& language);
    static QString summaryUserMessage(const QString& language, const QString& filename, const QStringList& tags,
                                      const QString& excerpt);
    // One cloud chat call (800 tokens) with those texts; the reply, or the call's error.
    static QCoro::Task<QString> requestAISummary(QString language, QString filename, QStringList tags, QString excerpt,
                                                 LLMSettings settings);
    // Puts the summary into the file's note as its closing "## AI 摘要" section, replacing an
    // earlier one. False when the note is missing, empty or unreadable, or the write failed.
    bool writeAISummary(const VaultFile& file, const QString& summary);
    // Writes missing summaries for up to `limit` files with a note, through the engine the user
    // chose ("aiEngineType"): the local engine under "local", so nothing leaves the machine, else
    // the cloud model (refused with a notice when it is not configured). Returns how many it
    // wrote; the outcome goes to `lastNotice`.
    QCoro::Task<int> backfillAISummaries(int limit);

    // --- Auto-tag supplement (VaultManagerSupplement.cpp) ----------------------------------------
    // Tags the file again without taking any tag away: a new analysis, then the model's tags
    // when the file has text. The result is added to the file's tags as they are when it
    // arrives, so edits made meanwhile stay. Returns at once; `completion` runs on this thread
    // when the work is done (also when the record went away meanwhile), unless the store is gone.
    void supplementAutoTagsAsync(const VaultFile& file, std::function<void()> completion = {});

    // --- Ingest of single files (VaultManagerIngest.cpp) ---------------------------------------
    // The road of dropped files and of the files chosen in the import panel. Each call waits for
    // every earlier one to finish, then: keeps the importable items (a folder only when it is a
    // "pages", "numbers" or "key" package; no zip archive, by extension or by its first bytes;
    // nothing that does not exist), hashes them off this thread, skips content already stored or
    // met earlier in the same call, gives the rest ids, places them (below), records them, and
    // when anything was imported persists everything, rescans and has the model classify the
    // new files. Results are published only: `lastError` (the first placement failure, still
    // there after the rescan), `lastNotice` (skipped duplicates or collapsed copies, also shown
    // once in the alert) and `lastImportedIDs` (the new ids, or the ids of the catalogued files
    // that the dropped ones matched when nothing was new). The dropped originals are only read.
    // `standIns`, when some of the paths are stand-ins for originals whose names are not UTF-8,
    // is kept until the run ends, each record of a stand-in names its original's path, and the
    // items that could not be given one are named in the notice when nothing else is.
    QCoro::Task<> ingest(QStringList urls, std::shared_ptr<const ReadableStandIns> standIns = {});

    // --- Placement of one accepted file (VaultManagerPlacement.cpp) -----------------------------
    struct IngestJob {
        QString url;       // the source
        qint64 fileId = 0;
        QString hash;      // lower-case SHA-256 hex of the source
        bool operator==(const IngestJob&) const = default;
    };
    struct IngestImported {
        VaultFile file;
        QString excerpt;                  // the text extracted from the stored copy
        QStringList tags;                 // its automatic tags
        std::optional<QString> language;  // the language of that text
        bool operator==(const IngestImported&) const = default;
    };
    struct IngestDuplicate {
        QString name;  // the source's last path component
        bool operator==(const IngestDuplicate&) const = default;
    };
    struct IngestFailed {
        QString name;    // the source's last path component
        QString reason;  // the failure's description
        bool operator==(const IngestFailed&) const = default;
    };
    using IngestDiskOutcome = std::variant<IngestImported, IngestDuplicate, IngestFailed>;

    // Places the jobs in a background task, jobs of different leading hash digits in parallel;
    // one outcome per job, in order. A failure of one job is its `IngestFailed` outcome and
    // never stops the others.
    static QCoro::Task<QList<IngestDiskOutcome>> ingestDiskBatch(QList<IngestJob> jobs, QString root, IngestMode mode,
                                                                 AppLanguage language,
                                                                 std::shared_ptr<VaultServices> services);
    // One file: a duplicate when the vault already holds the content or the destination name
    // "vault/<year>/<MM>/<8 hash digits>_<sanitized name>" is taken; otherwise the source (a file
    // or a whole package folder) is copied there, analysed, given its companion note, its
    // keywords (images of a keyword format with tags; into the copy only) and openable
    // permissions. The record keeps the source's hash, the copy's size before the keywords and
    // the source's path. Always copies, whatever the mode. Runs on any thread and touches no
    // store; throws (FileError, CompanionNote::WriteError) when the folder cannot be made, the
    // copy fails or the note cannot be written (the copy then stays for the next rescan).
    // `storedPrefixes`, when given, is VaultScanner::storedHashPrefixes of the root, taken for
    // the vault walk that would otherwise tell whether the content is held.
    static IngestDiskOutcome ingestToDisk(const QString& source, qint64 fileId, const QString& contentHash,
                                          const QString& root, IngestMode mode, AppLanguage language,
                                          const VaultServices& services, const Clock& clock = Clock::system(),
                                          const QSet<QString>* storedPrefixes = nullptr);
    // ingestToDisk in its two steps: the copy and its analysis, which end in a duplicate or in
    // the copy placed; then the note, the record, keywords and permissions of that copy.
    struct PlacedCopy {
        QString source;
        qint64 fileId = 0;
        QString contentHash;
        QDateTime now;
        QString destination;
        QString hosted;
        AutoTagger::Analysis analysis;
        QStringList tags;
    };
    static std::variant<IngestDiskOutcome, PlacedCopy> copyAndAnalyse(const QString& source, qint64 fileId,
                                                                      const QString& contentHash, const QString& root,
                                                                      IngestMode mode, AppLanguage language,
                                                                      const VaultServices& services, const Clock& clock,
                                                                      const QSet<QString>* storedPrefixes);
    static IngestDiskOutcome writeThrough(const PlacedCopy& placed, const QString& root, const VaultServices& services);

    // --- Notices of an import (VaultManagerNotices.cpp) ----------------------------------------
    // Skipped duplicates: none without names; "ingest.mixed" when files were imported, else
    // "ingest.duplicateOne" with the one name as it is, else "ingest.duplicateMany".
    static std::optional<QString> ingestNotice(qsizetype imported, const QStringList& duplicateNames, AppLanguage lang);
    // Shows `lastNotice`, when there is one, in the alert ("ingest.duplicateTitle", one button
    // "ingest.dismiss"); returns at once. The batch importer calls it after a registration that
    // left findings out, with its summary in `lastNotice`.
    void presentIngestNoticeIfNeeded();

    // --- Archive import registration (VaultManagerRegistration.cpp) -----------------------------
    // Records the batch importer's findings where they lie, in order: content already catalogued,
    // a file outside the workspace and a path already known are left out; the others get ids,
    // cleaned tags (learnt by the lexicon), a companion note, keywords (images with tags) and
    // openable permissions. Then, when any was registered: records sorted by id, catalog, tree,
    // duplicate collapse (its names in `recentCollapsedNames`), lexicon reloaded, the three
    // repair passes, label index and tag tree. Sets no notice, rescans nothing and starts no
    // classification. Returns how many were registered. Waits for a running refresh first, and
    // loads the records of the workspace when they are not loaded; registers nothing when they
    // cannot be.
    QCoro::Task<int> registerExtractedFiles(QList<ArchiveImporter::Finding> findings);

Q_SIGNALS:
    void physicalRootChanged(const QString& value);
    void filesChanged(const QList<VaultFile>& value);
    void treeChanged(const QList<VaultTreeNode::Ptr>& value);
    void ingestModeChanged(IngestMode value);
    void lastErrorChanged(const std::optional<QString>& value);
    void lastNoticeChanged(const std::optional<QString>& value);
    void isScanningChanged(bool value);
    void awaitingAnswerChanged(bool value);
    void lastImportedIDsChanged(const QList<qint64>& value);

private:
    // One imported file waiting for the model's tags (and, on the cloud road, its summary).
    struct PendingClassification {
        qint64 id = 0;
        QString filename;
        QString excerpt;
        QStringList tags;
        std::optional<QString> language;
    };

    // Holds back filesChanged while many records are edited; one signal when the last batch ends.
    class FilesBatch {
    public:
        explicit FilesBatch(VaultManager& store) : m_store(store) { ++m_store.m_filesBatchDepth; }
        ~FilesBatch()
        {
            if (--m_store.m_filesBatchDepth == 0 && std::exchange(m_store.m_filesBatchDirty, false))
                emit m_store.filesChanged(m_store.m_files);
        }
        FilesBatch(const FilesBatch&) = delete;
        FilesBatch& operator=(const FilesBatch&) = delete;

    private:
        VaultManager& m_store;
    };

    // Starts the refresh asked for while refreshes were held; `waiting` is finished after it.
    QCoro::Task<> runHeldRefresh(std::shared_ptr<QPromise<void>> waiting);
    // One run over `m_physicalRoot`; true when the workspace changed while it ran (its results
    // were dropped and the new workspace is to be refreshed).
    QCoro::Task<bool> refreshOnce();
    // ensureManagedLayout for a refresh or an ingest: on failure the reason goes to `lastError`,
    // scanning ends and false is returned.
    bool layOutForRun();
    // Whether the folder may be reorganised: the workspace gate lets writes into it (it is a
    // workspace, holds nothing of the user's, or was agreed to), or the user agrees now, which
    // opens the gate. A "no" leaves the "panel.reorganizeDeclined" notice.
    bool mayReorganise(const QString& folder);
    void setAwaitingAnswer(bool value);

    // Waits for the turn of a writer that arrives now (RefreshGate); true when the store still
    // exists, is still on `root`, and the workspace gate lets writes into it.
    QCoro::Task<bool> stillOn(QString root);
    // For the synchronous edits: when a writer must wait now, the edit is run at its turn
    // (dropped when the workspace changed meanwhile) and true is returned; when the workspace
    // gate keeps the folder closed, the edit is dropped and true is returned.
    bool deferWhileRefreshing(std::function<void()> edit);
    QCoro::Task<> runAtTurn(QString root, std::function<void()> edit);
    // Whether one of the synchronous edits may write now rather than wait.
    bool mayWriteNow() const { return m_inTurn || !m_gate.mustWait(); }

    QCoro::Task<> ingestUnqueued(QStringList urls, std::shared_ptr<const ReadableStandIns> standIns);
    QCoro::Task<int> registerNow(QList<ArchiveImporter::Finding> findings);
    // Whether an item given to the ingest is imported at all.
    static bool isIngestCandidate(const QString& path);
    // The items that are imported at all, cleaned and in the order given, with the SHA-256 of
    // each ("" for one that cannot be read); in a background task.
    struct Candidates {
        QStringList paths;
        QStringList hashes;
    };
    static QCoro::Task<Candidates> candidatesAndHashes(QStringList urls);
    static QStringList hashAll(const QStringList& urls);
    // The catalogued record holding this content: by hash, else by the stored name's eight
    // leading hash digits.
    std::optional<VaultFile> existingFile(const QString& hash) const;
    // Hands out the next id and keeps it spent, so nothing else of this store gives it again
    // while the file that takes it is still being placed.
    qint64 reserveFileId();

    // The model's tags for the files the last ingest imported, and on the cloud road their
    // summaries. Takes the whole queue first; nothing is asked again later.
    QCoro::Task<> classifyPendingIfNeeded();
    // The entry's file now: by id, else by stored name or by the name after its hash prefix.
    std::optional<qsizetype> pendingFilePosition(const PendingClassification& entry) const;
    void applyModelTags(const PendingClassification& entry, const QStringList& newTags);
    // After records in `m_files` were changed in place: drops the statistics and publishes.
    void filesEdited();
    // The companion note of the record with these tags and body; failures ignored.
    void writeNote(const VaultFile& record, const QStringList& tags, const QString& body) const;
    // The tags as keywords when the record's file is an image of a keyword format.
    void writeKeywordsIfImage(const VaultFile& record, const QStringList& tags) const;
    // The note's present body (summary section included); empty when it cannot be read.
    QString preservedBody(const VaultFile& record) const;
    // The present body (`present` when it was read already) unless it is empty or a placeholder;
    // else one made from the tags and text.
    QString keptOrGeneratedBody(const VaultFile& record, const QStringList& tags, const QString& extractedText,
                                const std::optional<QString>& present = std::nullopt) const;
    // After the record's tags changed: its note (body kept) and keywords follow, then publishes.
    void writeTagsThrough(const VaultFile& record);
    // Catalog, tree and label index, in this order.
    void persistCatalogTreeAndLabels();
    // Writes the catalog of the records in memory; a write that fails is the user's lastError.
    bool saveCatalog(const QString& root, qint64 nextFileId);
    // The same write of these records on the pool; none, or the reason it failed.
    static QFuture<std::optional<QString>> saveCatalogAside(const QString& root, const QList<VaultFile>& files,
                                                            qint64 nextFileId);
    // Shows that the catalog could not be written, for the reason given.
    void catalogWriteFailed(const QString& reason);

    // The three repair passes in order, from what was read for them.
    void repairRecords(const RepairReading& reading);
    void sanitizeForbiddenTags(const RepairReading* reading);
    // Returns the note bodies it wrote, by id.
    QHash<qint64, QString> backfillEmptyTags(const RepairReading& reading);
    void backfillStubBodies(const RepairReading& reading, const QHash<qint64, QString>& rewritten);

    // The smart rules as the refresh runs them: at once, whatever waits.
    int runSmartRules(const QList<SmartRule>& rules);
    void translateVisionLabels(const QHash<QString, QString>& translations, const QHash<QString, QList<qint64>>& fileHits);

    QList<TagGroup> activeTagGroups() const;
    QStringList enforceTagGroups(const QStringList& tags) const;
    bool fileHoldsSiblingState(const QStringList& fileTags, const QString& adding, const QStringList& ruleCondition) const;

    QCoro::Task<> supplement(VaultFile snapshot, std::function<void()> completion);
    void applySupplementResult(const VaultFile& snapshot, const QStringList& found, const QString& extractedText,
                               const std::optional<QString>& languageCode);

    void writeGlobalSettings() const;
    void persistPlivetTree(const QString& root);
    // The year / month / file tree of the records.
    void setTreeFromFiles();
    // The records with their tag counts and folder tree made off the main thread from `made`:
    // taken as they are when the records are that very list, else made here as usual.
    void setFilesCounted(const QList<VaultFile>& value, const QList<VaultFile>& made, const QList<TagStat>& stats,
                         const QList<VaultFile>& newest);
    void setTreeFromFiles(const QList<VaultFile>& made, const QList<VaultTreeNode::Ptr>& tree);
    // The workspace's lexicon from disk; one that holds what is loaded already stays as it is
    // (its revision too, so what was made from it stands).
    void reloadLexicon(const QString& root);
    // Remembers the scan's high-water mark of ids for that workspace.
    void raiseIdFloor(const QString& root, qint64 nextFileId);

    QString m_physicalRoot;
    QList<VaultFile> m_files;
    std::optional<QList<TagStat>> m_cachedTagStats;
    // filesNewestFirst, and the very list of records it was made from.
    QList<VaultFile> m_newestFirst;
    QList<VaultFile> m_newestFirstOf;
    QList<VaultTreeNode::Ptr> m_tree;
    std::optional<QList<VaultFile>> m_treeFiles;  // the records `m_tree` was built from
    IngestMode m_ingestMode = IngestMode::copy;
    std::optional<QString> m_lastError;
    std::optional<QString> m_lastNotice;
    bool m_isScanning = false;
    QList<qint64> m_lastImportedIDs;
    PlivetLexicon m_lexicon;
    QStringList m_recentCollapsedNames;

    std::shared_ptr<VaultServices> m_services;
    std::shared_ptr<WorkspaceChooser> m_chooser;
    std::shared_ptr<FolderOpener> m_opener;
    std::shared_ptr<NoticeAlert> m_noticeAlert;
    std::shared_ptr<WorkspaceConfirmation> m_confirmation;
    bool m_awaitingAnswer = false;
    // The workspace whose records `m_files` holds.
    std::optional<QString> m_recordsRoot;
    // The workspaces whose partial items a refresh has already cleared in this process.
    QSet<QString> m_partialsSwept;

    // The most recently queued ingest; each new one waits for it.
    QFuture<void> m_ingestTail;
    QList<PendingClassification> m_pendingClassify;

    // The high-water mark of ids for the workspace at m_idFloorRoot.
    qint64 m_idFloor = 1;
    QString m_idFloorRoot;

    // Refreshes run one at a time; callers that arrive meanwhile wait on the follow-up run.
    bool m_refreshRunning = false;
    std::shared_ptr<QPromise<void>> m_followUpRefresh;
    // The holds on refreshes (holdRefreshes), by workspace, and the refresh asked for meanwhile.
    QHash<QString, int> m_refreshHolds;
    std::shared_ptr<QPromise<void>> m_heldRefresh;
    // Closed while refreshes run: the writers wait there.
    RefreshGate m_gate;
    // A deferred edit is running at its turn.
    bool m_inTurn = false;

    // The pending smart-rules run; restarted by every tag change.
    QTimer m_smartRulesDebounce;

    int m_filesBatchDepth = 0;
    bool m_filesBatchDirty = false;
};
