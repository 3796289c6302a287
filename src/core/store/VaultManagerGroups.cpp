// Tag matching across letter case, accents and the lexicon's languages; tag-group exclusivity.
#include "store/VaultManager.h"

#include "foundation/Text.h"
#include "tagging/TagGroupsStore.h"

namespace {

// The key hits the group when it equals one of its keys, or contains one of two characters or
// more. Deliberately one way: «homework» is a «work», «wo» is not.
bool hits(const QString& key, const QSet<QString>& group)
{
    for (const QString& x : group) {
        if (x == key) return true;
        if (Text::graphemeCount(x) >= 2 && key.contains(x)) return true;
    }
    return false;
}

}  // namespace

QSet<QString> VaultManager::tagKeyGroup(const QString& tag) const
{
    QSet<QString> keys{Text::foldedKey(tag)};
    for (const QString& alias : m_lexicon.aliases(tag)) keys.insert(Text::foldedKey(alias));
    keys.remove(QString());
    return keys;
}

bool VaultManager::isGroupMember(const TagGroup& group, const QString& tag) const
{
    const QString key = Text::foldedKey(tag);
    if (key.isEmpty()) return false;
    for (const QString& member : group.tags) {
        if (hits(key, tagKeyGroup(member))) return true;
    }
    return false;
}

std::optional<QString> VaultManager::currentGroupMember(const QStringList& fileTags, const TagGroup& group) const
{
    for (const QString& member : group.tags) {
        const QSet<QString> keys = tagKeyGroup(member);
        for (const QString& tag : fileTags) {
            const QString key = Text::foldedKey(tag);
            if (!key.isEmpty() && hits(key, keys)) return member;
        }
    }
    return std::nullopt;
}

QStringList VaultManager::clearGroupStates(const QStringList& tags, const TagGroup& group) const
{
    QStringList out;
    for (const QString& tag : tags) {
        if (!isGroupMember(group, tag)) out.append(tag);
    }
    return out;
}

QList<TagGroup> VaultManager::activeTagGroups() const
{
    QList<TagGroup> active;
    for (const TagGroup& group : TagGroupsStore::shared().groups()) {
        if (group.enabled && group.tags.size() > 1) active.append(group);
    }
    return active;
}

QStringList VaultManager::enforceTagGroups(const QStringList& tags) const
{
    const QList<TagGroup> groups = activeTagGroups();
    if (groups.isEmpty() || tags.isEmpty()) return tags;
    QList<bool> dropped(tags.size(), false);
    for (const TagGroup& group : groups) {
        QList<qsizetype> members;
        for (qsizetype i = 0; i < tags.size(); ++i) {
            if (!dropped[i] && isGroupMember(group, tags[i])) members.append(i);
        }
        // The newest state (nearest the end) stays.
        for (qsizetype j = 0; j + 1 < members.size(); ++j) dropped[members[j]] = true;
    }
    QStringList out;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (!dropped[i]) out.append(tags[i]);
    }
    return out;
}
