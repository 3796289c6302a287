// Bringing the workspace's index files in line with the records in memory.
#include "store/VaultManager.h"

#include "assistant/PlivetSkills.h"
#include "foundation/Shortcuts.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "vault/VaultScanner.h"

#include <QFuture>
#include <QtConcurrent>

#include <algorithm>
#include <optional>

void VaultManager::persistAll()
{
    if (!Shortcuts::on(Shortcuts::persistBeside) || !Shortcuts::on(Shortcuts::pool)) {
        saveCatalog(m_physicalRoot, nextFileId());
        setTreeFromFiles();
        m_services->rewriteLabelIndex(m_physicalRoot, m_files, &m_lexicon);
        m_lexicon.persist(m_physicalRoot);
        persistPlivetTree();
        return;
    }
    // The catalog is a file of its own made from the records alone, which nothing below changes:
    // it is written on the pool while the rest are made and written here. A wait for it that finds
    // it not started yet runs it on this thread.
    const QString root = m_physicalRoot;
    const QFuture<std::optional<QString>> catalog = saveCatalogAside(root, m_files, nextFileId());
    setTreeFromFiles();
    m_services->rewriteLabelIndex(root, m_files, &m_lexicon);
    m_lexicon.persist(root);
    persistPlivetTree();
    if (const std::optional<QString> reason = catalog.result()) catalogWriteFailed(*reason);
}

bool VaultManager::saveCatalog(const QString& root, qint64 nextFileId)
{
    QString reason;
    if (VaultScanner::persistCatalog(root, m_files, nextFileId, &reason)) return true;
    catalogWriteFailed(reason);
    return false;
}

QFuture<std::optional<QString>> VaultManager::saveCatalogAside(const QString& root, const QList<VaultFile>& files,
                                                               qint64 nextFileId)
{
    return QtConcurrent::run([root, files, nextFileId]() -> std::optional<QString> {
        QString reason;
        if (VaultScanner::persistCatalog(root, files, nextFileId, &reason)) return std::nullopt;
        return reason;
    });
}

void VaultManager::catalogWriteFailed(const QString& reason)
{
    setLastError(L10n::t(QStringLiteral("store.catalogWriteFailed"), {reason}, LanguageStore::shared().language()));
}

void VaultManager::persistPlivetTree() { persistPlivetTree(m_physicalRoot); }

void VaultManager::persistPlivetTree(const QString& root)
{
    PlivetSkills::persist(PlivetSkills::extractTree(tagStats(), m_lexicon, LanguageStore::shared().language()), root);
}

QStringList VaultManager::collapseInMemory()
{
    QList<VaultFile> copy = m_files;
    const QStringList names = VaultScanner::collapseDuplicateContent(m_physicalRoot, copy);
    if (names.isEmpty()) return {};
    std::stable_sort(copy.begin(), copy.end(), [](const VaultFile& a, const VaultFile& b) { return a.id < b.id; });
    // The removed records' ids stay spent.
    const qint64 next = nextFileId();
    raiseIdFloor(m_physicalRoot, next);
    setFiles(copy);
    setTreeFromFiles();
    saveCatalog(m_physicalRoot, nextFileId());
    m_services->rewriteLabelIndex(m_physicalRoot, m_files, &m_lexicon);
    persistPlivetTree();
    return names;
}
