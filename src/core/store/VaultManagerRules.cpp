// Smart rules over all files, and the debounce that runs them after tag changes.
#include "store/VaultManager.h"

#include "foundation/Text.h"
#include "tagging/AutoTagger.h"

namespace {

// Some key of the tag's key group equals a key the file holds, or (two characters or more) is
// contained in one.
bool satisfied(const QSet<QString>& tagKeys, const QSet<QString>& fileKeys)
{
    // The containment runs one way: a tag key "tax" is met by a file key "taxes", but a tag key
    // "taxes" is not met by a file key "tax". An empty set on either side gives false.
    for (const QString& x : tagKeys) {
        const bool longEnough = Text::graphemeCount(x) >= 2;
        for (const QString& key : fileKeys) {
            if (key == x || (longEnough && key.contains(x))) return true;
        }
    }
    return false;
}

}  // namespace

// True tells runSmartRules to leave the tag out. Take a group of "draft" and "final" and a file
// tagged "draft": a rule that adds "final" on the condition "paid" gets true and is blocked, while
// one whose condition is "draft" gets false and may add it. File tags that share a key with the
// added tag are the same state, not a sibling, and are passed over.
bool VaultManager::fileHoldsSiblingState(const QStringList& fileTags, const QString& adding,
                                         const QStringList& ruleCondition) const
{
    const QList<TagGroup> groups = activeTagGroups();
    if (groups.isEmpty()) return false;
    const QSet<QString> addingKeys = tagKeyGroup(adding);
    for (const TagGroup& group : groups) {
        if (!isGroupMember(group, adding)) continue;
        for (const QString& tag : fileTags) {
            if (!isGroupMember(group, tag) || addingKeys.contains(Text::foldedKey(tag))) continue;
            // The first sibling state decides: a rule may move a file between states only when its
            // own condition names a state of that group.
            for (const QString& required : ruleCondition) {
                if (isGroupMember(group, required)) return false;
            }
            return true;
        }
    }
    return false;
}

// A deferred call returns 0 at once, so 0 does not prove that no rule matched.
int VaultManager::applySmartRules(const QList<SmartRule>& rules)
{
    if (deferWhileRefreshing([this, rules] { applySmartRules(rules); })) return 0;
    return runSmartRules(rules);
}

// Rules run in list order, once per file, and a later rule sees what earlier ones added. With
// "invoice" adding "finance" and then "finance" adding "taxes", a file tagged "invoice" gets both;
// in the reverse order this pass adds just "finance".
int VaultManager::runSmartRules(const QList<SmartRule>& rules)
{
    QList<SmartRule> active;
    for (const SmartRule& rule : rules) {
        // A rule without required tags would fire on every file, because the loop over its
        // conditions would never clear fires.
        if (rule.enabled && !rule.requiredTags.isEmpty() && !rule.addTags.isEmpty()) active.append(rule);
    }
    if (active.isEmpty() || m_files.isEmpty()) return 0;

    int counted = 0;
    {
        FilesBatch batch(*this);
        for (qsizetype position = 0; position < m_files.size(); ++position) {
            const QStringList fileTags = m_files[position].tags;
            QSet<QString> keys;
            for (const QString& tag : fileTags) keys.insert(Text::foldedKey(tag));
            // An empty key would equal an empty key in a tag's group and satisfy a condition that
            // the file does not meet.
            keys.remove(QString());

            QStringList additions;
            for (const SmartRule& rule : std::as_const(active)) {
                bool fires = true;
                for (const QString& required : rule.requiredTags) {
                    if (!satisfied(tagKeyGroup(required), keys)) {
                        fires = false;
                        break;
                    }
                }
                if (!fires) continue;
                for (const QString& tag : rule.addTags) {
                    const QSet<QString> tagKeys = tagKeyGroup(tag);
                    if (satisfied(tagKeys, keys)) continue;
                    if (fileHoldsSiblingState(fileTags, tag, rule.requiredTags)) continue;
                    keys.unite(tagKeys);
                    additions.append(tag);
                }
            }
            if (additions.isEmpty()) continue;
            applyTags(position, AutoTagger::uniqued(fileTags + additions));
            ++counted;
        }
    }
    if (counted > 0) persistAll();
    return counted;
}

void VaultManager::scheduleSmartRules() { m_smartRulesDebounce.start(); }
