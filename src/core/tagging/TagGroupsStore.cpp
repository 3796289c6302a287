/*
 * Keeps the bound workspace's tag groups in memory, replacing them when another root is bound and
 * writing them only on an explicit save after a load.
 */
#include "tagging/TagGroupsStore.h"

#include "tagging/WorkspaceStoreFile.h"

TagGroupsStore& TagGroupsStore::shared()
{
    static TagGroupsStore* store = new TagGroupsStore();
    return *store;
}

TagGroupsStore::TagGroupsStore(QObject* parent) : QObject(parent) {}

QString TagGroupsStore::filePath(const QString& root)
{
    return WorkspaceStoreFile::hiddenPath(root, QStringLiteral("tag_groups.json"));
}

void TagGroupsStore::setGroups(const QList<TagGroup>& groups)
{
    // An equal list returns early, so loading a workspace whose groups match the current ones
    // emits nothing.
    if (groups == m_groups) return;
    m_groups = groups;
    Q_EMIT groupsChanged();
}

void TagGroupsStore::bind(const QString& root)
{
    // An unset root differs from an empty one: the first bind to "" still goes on to load, which
    // then gives an empty list.
    if (m_root && *m_root == root) return;
    m_root = root;
    load();
}

void TagGroupsStore::load()
{
    // The flag stays down while groupsChanged is emitted, so a directly connected slot that calls
    // save() during loading writes nothing.
    m_loaded = false;
    setGroups(hasRoot() ? WorkspaceStoreFile::readList<TagGroup>(filePath(*m_root)) : QList<TagGroup>());
    m_loaded = true;
}

void TagGroupsStore::save()
{
    if (!m_loaded || !hasRoot()) return;
    WorkspaceStoreFile::writeList(*m_root, filePath(*m_root), m_groups);
}
