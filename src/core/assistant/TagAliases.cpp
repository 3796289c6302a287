/*
 * Remembers a tag's aliases and their lower-cased ids for a few lexicon revisions. Both public
 * lookups go through itemOf, which fills the shared tables on first request under one mutex and
 * hands out copies of what it stored.
 */
#include "assistant/TagAliases.h"

#include "foundation/Text.h"
#include "tagging/PlivetLexicon.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace TagAliases {

namespace {

constexpr qsizetype kRevisionsKept = 4;

struct Item {
    QStringList aliases;
    std::vector<FeatureInterner::Id> lowered;
};

struct Tables {
    std::mutex lock;
    QList<quint64> order;  // revisions, oldest first
    QHash<quint64, QHash<QString, std::shared_ptr<const Item>>> byRevision;
};

// Never deleted, so the tables stay usable while other static objects are destroyed at exit.
Tables& tables()
{
    static Tables* t = new Tables;
    return *t;
}

std::shared_ptr<const Item> itemOf(const QString& tag, const PlivetLexicon* lexicon)
{
    // Revision 0 is no lexicon: no lexicon has it.
    const quint64 revision = lexicon ? lexicon->revision() : 0;
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    auto table = t.byRevision.find(revision);
    if (table == t.byRevision.end()) {
        // Drops the revision added first, not the one used least: with 1 to 4 kept, asking for 5
        // removes 1 even if it was just used.
        if (t.order.size() >= kRevisionsKept) t.byRevision.remove(t.order.takeFirst());
        t.order.append(revision);
        table = t.byRevision.insert(revision, {});
    }
    const auto it = table->constFind(tag);
    if (it != table->cend()) return it.value();

    // Built with the lock held, so each tag is computed once per kept revision; the lexicon must
    // not call back into this cache meanwhile.
    auto item = std::make_shared<Item>();
    item->aliases = lexicon ? lexicon->aliases(tag) : QStringList{tag};
    QStringList lowered;
    for (const QString& alias : std::as_const(item->aliases)) lowered.append(Text::lowercased(alias));
    item->lowered = FeatureInterner::internSorted(lowered);
    table->insert(tag, item);
    return item;
}

}  // namespace

QStringList of(const QString& tag, const PlivetLexicon* lexicon) { return itemOf(tag, lexicon)->aliases; }

std::vector<FeatureInterner::Id> loweredIds(const QString& tag, const PlivetLexicon* lexicon)
{
    return itemOf(tag, lexicon)->lowered;
}

void clear()
{
    Tables& t = tables();
    std::lock_guard guard(t.lock);
    // Both containers must be emptied together, or the eviction order would name revisions that
    // are gone.
    t.order.clear();
    t.byRevision.clear();
}

}  // namespace TagAliases
