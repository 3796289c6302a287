#include "tagging/SmartRulesStore.h"

#include "foundation/AtomicFile.h"
#include "tagging/WorkspaceStoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SmartRulesStore& SmartRulesStore::shared()
{
    static SmartRulesStore* store = new SmartRulesStore();
    return *store;
}

SmartRulesStore::SmartRulesStore(QObject* parent) : QObject(parent) {}

QString SmartRulesStore::filePath(const QString& root)
{
    return WorkspaceStoreFile::hiddenPath(root, QStringLiteral("smart_rules.json"));
}

QString SmartRulesStore::legacyFilePath(const QString& root)
{
    return QDir(root).filePath(QStringLiteral("smart_rules.json"));
}

void SmartRulesStore::setRules(const QList<SmartRule>& rules)
{
    if (rules == m_rules) return;
    m_rules = rules;
    Q_EMIT rulesChanged();
}

void SmartRulesStore::bind(const QString& root)
{
    if (m_root && *m_root == root) return;
    migrateLegacyFile(root);
    m_root = root;
    load();
}

// The older layout's rules win over the hidden file's. The hidden file is replaced only once the
// legacy file has been read and its bytes written in its place, and the legacy file goes only
// after that, so a failure at any step loses no rules (the move is tried again at the next bind).
void SmartRulesStore::migrateLegacyFile(const QString& root)
{
    if (root.isEmpty()) return;
    const QString legacy = legacyFilePath(root);
    if (!QFileInfo::exists(legacy)) return;
    if (!WorkspaceStoreFile::makeHiddenFolder(root)) return;
    const auto bytes = AtomicFile::read(legacy);
    if (!bytes) return;
    if (!AtomicFile::write(filePath(root), *bytes, nullptr, /*createFolder=*/false)) return;
    QFile::remove(legacy);
}

void SmartRulesStore::load()
{
    m_loaded = false;
    setRules(hasRoot() ? WorkspaceStoreFile::readList<SmartRule>(filePath(*m_root)) : QList<SmartRule>());
    m_loaded = true;
}

void SmartRulesStore::save()
{
    if (!m_loaded || !hasRoot()) return;
    WorkspaceStoreFile::writeList(*m_root, filePath(*m_root), m_rules);
}
