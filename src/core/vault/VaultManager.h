#pragma once

#include "l10n/AppLanguage.h"
#include "tagging/PlivetLexicon.h"
#include "vault/IngestMode.h"
#include "vault/TagStat.h"
#include "vault/VaultFile.h"
#include "vault/VaultServices.h"
#include "vault/VaultTreeNode.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class FolderOpener;
class WorkspaceChooser;

// The one store of the open workspace: its records, folder tree and status, published to the
// views; every other subsystem changes files and tags through it. Lives on the main thread;
// long work (the scan) runs in a background task that hands its results back here.
//
// A new store opens the default workspace (~/Documents/PlivetWorkspace) unless given a root; it
// creates nothing and reads nothing but the lexicon until the first refresh.
class VaultManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString physicalRoot READ physicalRoot WRITE setPhysicalRoot NOTIFY physicalRootChanged)
    Q_PROPERTY(QList<VaultFile> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(QList<VaultTreeNode::Ptr> tree READ tree WRITE setTree NOTIFY treeChanged)
    Q_PROPERTY(IngestMode ingestMode READ ingestMode WRITE setIngestMode NOTIFY ingestModeChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<QString> lastNotice READ lastNotice WRITE setLastNotice NOTIFY lastNoticeChanged)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY isScanningChanged)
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
    // True while a refresh or an ingest runs.
    bool isScanning() const { return m_isScanning; }
    void setIsScanning(bool value);
    // Ids of the files the last ingest added.
    const QList<qint64>& lastImportedIDs() const { return m_lastImportedIDs; }
    void setLastImportedIDs(const QList<qint64>& value);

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

    // One statistic per distinct tag (folded key), cached until `files` changes.
    const QList<TagStat>& tagStats();
    // The files, in the store's order, that carry every one of the tags; all when none is given.
    QList<VaultFile> filesWithTags(const QStringList& tags) const;

    // The id a new file takes: above every record and above every id the workspace has handed
    // out before, so an id is never used twice.
    qint64 nextFileId() const;

    // The rescan: lays out the workspace, scans it in a background task, then brings the records,
    // tree, label index, lexicon and tag tree up to date. Never fails; failures end in
    // `lastError`. One refresh runs at a time: a call while one runs asks for one more run after
    // it and returns when that has finished. Tag edits made while the scan runs are kept.
    QCoro::Task<> refresh();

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
    // Up to five names joined by "ingest.nameSep", then "ingest.more" with the number left out.
    static QString listedIngestNames(const QStringList& names, AppLanguage lang);

    // Lets the user pick another workspace folder; on a choice the store switches to it, writes
    // the global settings and starts a refresh without waiting for it. Nothing remembers the
    // choice beyond this run.
    void chooseWorkspace();
    // Creates "<root>/vault" (and the root) and shows it in the file browser.
    void openVaultFolder();

Q_SIGNALS:
    void physicalRootChanged(const QString& value);
    void filesChanged(const QList<VaultFile>& value);
    void treeChanged(const QList<VaultTreeNode::Ptr>& value);
    void ingestModeChanged(IngestMode value);
    void lastErrorChanged(const std::optional<QString>& value);
    void lastNoticeChanged(const std::optional<QString>& value);
    void isScanningChanged(bool value);
    void lastImportedIDsChanged(const QList<qint64>& value);

private:
    QCoro::Task<> refreshOnce();
    void writeGlobalSettings() const;
    void persistPlivetTree(const QString& root);
    // Remembers the scan's high-water mark of ids for that workspace.
    void raiseIdFloor(const QString& root, qint64 nextFileId);

    QString m_physicalRoot;
    QList<VaultFile> m_files;
    std::optional<QList<TagStat>> m_cachedTagStats;
    QList<VaultTreeNode::Ptr> m_tree;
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

    // The high-water mark of ids for the workspace at m_idFloorRoot.
    qint64 m_idFloor = 1;
    QString m_idFloorRoot;

    // Refreshes run one at a time; callers that arrive meanwhile wait on the follow-up run.
    bool m_refreshRunning = false;
    std::shared_ptr<QPromise<void>> m_followUpRefresh;
};
