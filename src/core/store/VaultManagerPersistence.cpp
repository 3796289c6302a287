// Bringing the workspace's index files in line with the records in memory.
#include "store/VaultManager.h"

#include "assistant/PlivetSkills.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "vault/VaultScanner.h"

#include <algorithm>

void VaultManager::persistAll()
{
    saveCatalog(m_physicalRoot, nextFileId());
    setTreeFromFiles();
    m_services->rewriteLabelIndex(m_physicalRoot, m_files, &m_lexicon);
    m_lexicon.persist(m_physicalRoot);
    persistPlivetTree();
}

bool VaultManager::saveCatalog(const QString& root, qint64 nextFileId)
{
    QString reason;
    if (VaultScanner::persistCatalog(root, m_files, nextFileId, &reason)) return true;
    setLastError(L10n::t(QStringLiteral("store.catalogWriteFailed"), {reason}, LanguageStore::shared().language()));
    return false;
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
