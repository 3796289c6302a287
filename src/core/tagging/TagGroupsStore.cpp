#include "tagging/TagGroupsStore.h"

#include "foundation/AtomicFile.h"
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
    if (groups == m_groups) return;
    m_groups = groups;
    Q_EMIT groupsChanged();
}

void TagGroupsStore::bind(const QString& root)
{
    if (m_root && *m_root == root) return;
    m_root = root;
    load();
}

void TagGroupsStore::load()
{
    m_loaded = false;
    QList<TagGroup> result;
    if (hasRoot()) {
        if (const auto bytes = AtomicFile::read(filePath(*m_root))) {
            if (auto decoded = TagGroup::decodeList(*bytes)) result = std::move(*decoded);
        }
    }
    setGroups(result);
    m_loaded = true;
}

void TagGroupsStore::save()
{
    if (!m_loaded || !hasRoot()) return;
    if (!WorkspaceStoreFile::hiddenFolderInsideRoot(*m_root)) return;
    WorkspaceStoreFile::writeKeepingUnreadable(filePath(*m_root), TagGroup::encodeList(m_groups),
                                               [](const QByteArray& b) { return TagGroup::decodeList(b).has_value(); });
}
