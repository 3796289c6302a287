/*
 * Exercises the rules that add or drop tags: membership in tag groups, the single state kept per
 * active group, smart rules, and the delayed run of those rules after an edit. Groups and saved
 * rules live in shared stores that VaultManager consults while it works, so a test has to set them
 * before the step that should see them. The smart rule tests go through run(), which opens a
 * store, applies the given rules once and returns the count with the resulting tags. The delay
 * tests start from updateTags, which schedules a run, and then drive the event loop up to it.
 */
#include "TagStore.h"

#include "tagging/SmartRule.h"
#include "tagging/TagGroup.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>

namespace {

// Twenty-six letters plus seven, 33 in all, which is long enough for the cleaning to drop the tag.
const QString k33 = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefg");

class VaultTagGroupsTest : public TagStoreTest {};

TEST_F(VaultTagGroupsTest, MembershipFoldsAndContainsOneWay)
{
    VaultManager& store = open({});
    struct Case {
        QStringList members;
        QString tag;
        bool member;
    };
    // Both sides are folded before they are compared, so "wörk" equals "work". A tag belongs if it
    // contains a member: "homework" contains "work", while "wo" is only a part of it. Members of
    // one character need equality, otherwise "a" would claim "cat".
    const Case cases[] = {
        {{"work", "home"}, "Work", true},     {{"work", "home"}, "wörk", true},   {{"work", "home"}, "homework", true},
        {{"work", "home"}, " HOME ", true},   {{"work", "home"}, "wo", false},    {{"work", "home"}, "", false},
        {{"work", "home"}, "   ", false},     {{"a", "b"}, "A", true},            {{"a", "b"}, "cat", false},
        {{"a", "b"}, "ab", false},            // one-character members match only themselves
        {{"cat", "dog"}, "Katze", true},      // the lexicon's German name for a member
        {{"cat", "dog"}, "犬", true},         // and its Japanese name for the other
        {{"cat", "dog"}, "catalogue", true},  // contains a member
        {{"catalogue", "x"}, "cat", false},   // is contained in one: no
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.isGroupMember(group(c.members), c.tag), c.member)
            << c.members.join(",").toStdString() << " / " << c.tag.toStdString();
        // Disabled or not, the question has the same answer.
        EXPECT_EQ(store.isGroupMember(group(c.members, false), c.tag), c.member);
    }
}

TEST_F(VaultTagGroupsTest, KeyGroupsHoldTheLexiconNames)
{
    VaultManager& store = open({});
    // The lexicon entry for "Cat" contributes its names in other languages, each as a folded key,
    // which is how "Katze" can match a group or a rule that says "cat".
    const QSet<QString> keys = store.tagKeyGroup("Cat");
    EXPECT_TRUE(keys.contains("cat"));
    EXPECT_TRUE(keys.contains("katze"));
    EXPECT_TRUE(keys.contains(QString::fromUtf8("猫")));
    EXPECT_FALSE(keys.contains(QString()));
    // Here the result is just the tag's own key, in lower case and without the umlaut.
    EXPECT_EQ(store.tagKeyGroup("Zither Räume"), QSet<QString>{"zither raume"});
    EXPECT_TRUE(store.tagKeyGroup("  ").isEmpty());
}

TEST_F(VaultTagGroupsTest, TheGroupsOrderDecidesTheCurrentMember)
{
    VaultManager& store = open({});
    const TagGroup states = group({"pending", "settled"});
    // The group's order counts, not the order of the tags: "settled" stands first in the list, yet
    // "pending" is first in the group and wins.
    EXPECT_EQ(store.currentGroupMember({"settled", "pending"}, states), "pending");
    EXPECT_EQ(store.currentGroupMember({"x", "Settled"}, states), "settled");  // the member's own text
    EXPECT_EQ(store.currentGroupMember({"", "x"}, states), std::nullopt);
    // Members are removed by folded key, so "Pending" goes too, and the remaining tags keep their
    // order.
    EXPECT_EQ(store.clearGroupStates({"invoice", "Pending", "x", "settled"}, states), (QStringList{"invoice", "x"}));
}

TEST_F(VaultTagGroupsTest, EnforcementKeepsTheLastMemberOfEachActiveGroup)
{
    struct Case {
        QList<TagGroup> groups;
        QStringList tags;
        QStringList kept;
    };
    // The last member in tag order survives. "homework" contains "work" and so is a member, which
    // is why it gives way to the later "Work". A group with a single member is not active and
    // drops nothing. In the case with two groups "draft" falls to "final" first; if the second
    // group still saw it, it would beat the earlier "shared".
    const Case cases[] = {
        {{group({"pending", "settled"})}, {"pending", "x", "settled"}, {"x", "settled"}},
        {{group({"pending", "settled"})}, {"settled", "x", "pending"}, {"x", "pending"}},
        {{group({"pending", "settled"}, false)}, {"pending", "x", "settled"}, {"pending", "x", "settled"}},
        {{group({"pending"})}, {"pending", "pending work"}, {"pending", "pending work"}},
        {{group({"work", "home"})}, {"homework", "Work", "x"}, {"Work", "x"}},
        // A tag dropped for an earlier group is not seen by a later one.
        {{group({"draft", "final"}), group({"draft", "shared"})}, {"shared", "draft", "final"}, {"shared", "final"}},
        {{}, {"pending", "settled"}, {"pending", "settled"}},
    };
    for (const Case& c : cases) {
        // The groups must be in the shared store before applyTags, which enforces them on the new
        // list.
        TagGroupsStore::shared().setGroups(c.groups);
        VaultManager& store = open({stored(1, "a.txt", {})});
        store.applyTags(0, c.tags);
        EXPECT_EQ(file(1).tags, c.kept) << c.tags.join(",").toStdString();
        EXPECT_EQ(noteTags(file(1)), c.kept);
    }
}

class VaultSmartRulesTest : public TagStoreTest {
protected:
    // The tags each file has after one run of the rules, and the run's count.
    std::pair<int, QList<QStringList>> run(const QList<QStringList>& fileTags, const QList<SmartRule>& rules)
    {
        QList<VaultFile> files;
        qint64 id = 1;
        for (const QStringList& tags : fileTags) {
            // Ids and names count up from 1, as in f1.txt and f2.txt, so the returned lists can be
            // compared with the input by position.
            files.append(stored(id, QStringLiteral("f%1.txt").arg(id), tags));
            ++id;
        }
        // The opened store stays in vm, so a test can go on with it after run() has returned.
        VaultManager& store = open(files);
        const int count = store.applySmartRules(rules);
        QList<QStringList> out;
        for (const VaultFile& f : store.files()) out.append(f.tags);
        return {count, out};
    }
};

TEST_F(VaultSmartRulesTest, ConditionsMatchLikeGroupMembers)
{
    struct Case {
        QStringList tags;
        SmartRule rule;
        QStringList after;
    };
    // Containment works in two ways here. A condition holds if a present tag contains it, as
    // "Category" does with "cat", and an addition is skipped if a present tag already contains it,
    // as "sandy beaches" does with "beach".
    const Case cases[] = {
        {{"Category"}, rule({"cat"}, {"animal"}), {"Category", "animal"}},  // the folded key contains «cat»
        {{"cat"}, rule({"c"}, {"letter"}), {"cat"}},                        // one character: only «c» itself
        {{"C"}, rule({"c"}, {"letter"}), {"C", "letter"}},
        {{"Katze"}, rule({"cat"}, {"pet"}), {"Katze", "pet"}},              // the lexicon's German name
        {{"invoice", "paid"}, rule({"invoice", "paid"}, {"done"}), {"invoice", "paid", "done"}},
        {{"invoice"}, rule({"invoice", "paid"}, {"done"}), {"invoice"}},    // every condition must hold
        {{"x", "Beach"}, rule({"x"}, {"beach"}), {"x", "Beach"}},           // present in another case
        {{"x", "sandy beaches"}, rule({"x"}, {"beach"}), {"x", "sandy beaches"}},  // part of a longer tag
        {{"x"}, rule({"x"}, {"yak"}, false), {"x"}},                          // disabled
        {{"x"}, rule({}, {"yak"}), {"x"}},                                    // no condition
        {{"x"}, rule({"x"}, {}), {"x"}},                                    // nothing to add
        {{"x"}, rule({""}, {"yak"}), {"x"}},                                  // a blank condition never holds
    };
    for (const Case& c : cases) {
        const auto [count, after] = run({c.tags}, {c.rule});
        EXPECT_EQ(after.value(0), c.after) << c.tags.join(",").toStdString() << " -> " << c.rule.addTags.join(",").toStdString();
        // The count is of files, not of tags, and each case has one file, so it can only be 0 or
        // 1.
        EXPECT_EQ(count, c.after == c.tags ? 0 : 1);
    }
}

TEST_F(VaultSmartRulesTest, LaterRulesSeeEarlierAdditionsWithinOneRun)
{
    const SmartRule a = rule({"x"}, {"yak"});
    const SmartRule b = rule({"yak"}, {"zebra"});
    // With a first, "yak" is there when b looks for it, so both tags arrive and the file counts
    // once.
    EXPECT_EQ(run({{"x"}}, {a, b}), std::make_pair(1, QList<QStringList>{{"x", "yak", "zebra"}}));
    // With b first, "yak" is still missing when b is tested. The rules are passed through once per
    // run, not repeated until nothing changes.
    EXPECT_EQ(run({{"x"}}, {b, a}), std::make_pair(1, QList<QStringList>{{"x", "yak"}}));
    // The next run takes the next step.
    VaultManager& store = *vm;
    EXPECT_EQ(store.applySmartRules({b, a}), 1);
    EXPECT_EQ(file(1).tags, (QStringList{"x", "yak", "zebra"}));
    // Both additions are present by now, so a further run changes no file.
    EXPECT_EQ(store.applySmartRules({b, a}), 0);
}

TEST_F(VaultSmartRulesTest, ARuleDoesNotReplaceAStateUnlessItsConditionNamesOne)
{
    TagGroupsStore::shared().setGroups({group({"pending", "settled"})});
    // An added "pending" would come last and the enforcement would then drop "settled". The
    // addition is therefore refused while the file holds a state of the group and no condition
    // names one.
    EXPECT_EQ(run({{"invoice", "settled"}}, {rule({"invoice"}, {"pending"})}),
              std::make_pair(0, QList<QStringList>{{"invoice", "settled"}}));
    // A transition: the condition names a state of the group, the added state wins.
    EXPECT_EQ(run({{"invoice", "settled"}}, {rule({"settled"}, {"pending"})}),
              std::make_pair(1, QList<QStringList>{{"invoice", "pending"}}));
    // One state among the conditions is enough; the plain tag "invoice" beside it does not matter.
    EXPECT_EQ(run({{"invoice", "pending"}}, {rule({"invoice", "pending"}, {"settled"})}),
              std::make_pair(1, QList<QStringList>{{"invoice", "settled"}}));
    // A file with no state of the group takes one.
    EXPECT_EQ(run({{"invoice"}}, {rule({"invoice"}, {"pending"})}), std::make_pair(1, QList<QStringList>{{"invoice", "pending"}}));
}

TEST_F(VaultSmartRulesTest, InactiveGroupsRefuseNothing)
{
    // A group is inactive when it is switched off or when it has a single member. Neither the
    // refusal nor the enforcement applies then, so both states end up side by side.
    for (const QList<TagGroup>& groups : {QList<TagGroup>{group({"pending", "settled"}, false)}, QList<TagGroup>{group({"pending"})}}) {
        TagGroupsStore::shared().setGroups(groups);
        EXPECT_EQ(run({{"invoice", "settled"}}, {rule({"invoice"}, {"pending"})}),
                  std::make_pair(1, QList<QStringList>{{"invoice", "settled", "pending"}}));
    }
}

TEST_F(VaultSmartRulesTest, ARunPersistsOnceAndCountsFilesWhoseAdditionsWereCleanedAway)
{
    const auto [count, after] = run({{"x"}, {"x"}, {"wolf"}}, {rule({"x"}, {"yak"})});
    // Two of the three files carry "x"; the one with "wolf" is not counted.
    EXPECT_EQ(count, 2);
    // Saving comes once per run, not once per changed file.
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
    EXPECT_EQ(ws.catalog().files.value(1).tags, (QStringList{"x", "yak"}));
    EXPECT_FALSE(vm->smartRulesPending());  // a run schedules nothing

    // The file is counted because the rule matched and had something to add. The cleaning then
    // drops the addition, so the count is 1 although the tags are the same as before.
    const auto [cleaned, unchanged] = run({{"x"}}, {rule({"x"}, {k33})});
    EXPECT_EQ(cleaned, 1);
    EXPECT_EQ(unchanged, QList<QStringList>{{"x"}});
}

TEST_F(VaultSmartRulesTest, NoActiveRulesOrNoFilesWriteNothing)
{
    // Three ways to have nothing to do: no rule, only a disabled one, and no files. Each has to
    // end before anything is saved.
    EXPECT_EQ(run({{"x"}}, {}).first, 0);
    EXPECT_EQ(run({{"x"}}, {rule({"x"}, {"yak"}, false)}).first, 0);
    EXPECT_EQ(run({}, {rule({"x"}, {"yak"})}).first, 0);
    EXPECT_FALSE(catalogExists());
    EXPECT_EQ(services->labelIndexWrites.load(), 0);
}

// The debounce runs on the store's timer; the tests shorten or lengthen the wait and drive the
// event loop themselves, so nothing depends on how fast the machine is.
class VaultRulesDebounceTest : public TagStoreTest {
protected:
    // A rule whose addition the cleaning always removes: every run counts the file and persists,
    // so each run shows as one label-index write.
    void countRuns() { SmartRulesStore::shared().setRules({rule({"x"}, {k33})}); }
    static void spinEvents()
    {
        // Several rounds give a due timer the chance to fire, so an unwanted run would show.
        // processEvents does not wait for events to arrive; the 10 ms only limit a round.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

TEST_F(VaultRulesDebounceTest, ABurstOfChangesLeadsToOneRunAfterTheLast)
{
    VaultManager& store = open({stored(1, "a.txt", {"x"})});
    countRuns();
    EXPECT_EQ(store.smartRulesDelay(), VaultManager::kSmartRulesDelay);
    EXPECT_EQ(VaultManager::kSmartRulesDelay, std::chrono::milliseconds(1500));
    EXPECT_FALSE(store.smartRulesPending());

    // With an hour to go, a label-index write inside the loop can only come from an edit, not from
    // a run of the rules.
    store.setSmartRulesDelayForTesting(std::chrono::hours(1));
    for (int change = 0; change < 3; ++change) {
        store.updateTags(file(1), {"x", QStringLiteral("edit%1").arg(change)});
        EXPECT_TRUE(store.smartRulesPending());
        spinEvents();  // time passes; the wait is not over
    }
    const int before = services->labelIndexWrites.load();  // one per edit so far
    EXPECT_EQ(before, 3);

    // The wait ends: one run, nothing more pending.
    store.setSmartRulesDelayForTesting(std::chrono::milliseconds(0));
    ASSERT_TRUE(spinUntil([&] { return !store.smartRulesPending(); }));
    // Further rounds after the run, so that a second one would be counted. Three edits and one run
    // make four writes.
    spinEvents();
    EXPECT_EQ(services->labelIndexWrites.load(), before + 1);
}

TEST_F(VaultRulesDebounceTest, TheRulesAreReadWhenTheWaitEnds)
{
    VaultManager& store = open({stored(1, "a.txt", {"x"})});
    store.setSmartRulesDelayForTesting(std::chrono::milliseconds(0));
    // The run is scheduled before the rule exists. It cannot start until the event loop turns in
    // spinUntil, so the rule saved in between is the one it finds.
    store.updateTags(file(1), {"x"});
    SmartRulesStore::shared().setRules({rule({"x"}, {"yak"})});  // saved after the change
    ASSERT_TRUE(spinUntil([&] { return file(1).tags.contains("yak"); }));
    EXPECT_EQ(ws.catalog().files.value(0).tags, (QStringList{"x", "yak"}));
}

TEST_F(VaultRulesDebounceTest, APendingRunEndsWithTheStore)
{
    VaultManager& store = open({stored(1, "a.txt", {"x"})});
    countRuns();
    store.setSmartRulesDelayForTesting(std::chrono::milliseconds(0));
    store.updateTags(file(1), {"x"});
    // Taken after the edit's own write and before the event loop turns, so the scheduled run is
    // not yet in this number.
    const int writes = services->labelIndexWrites.load();
    // Destroying the store has to cancel the timer, or the run would work on a deleted object. The
    // reference store must not be used from here on.
    vm.reset();
    spinEvents();
    EXPECT_EQ(services->labelIndexWrites.load(), writes);
}

TEST_F(VaultRulesDebounceTest, ARefreshBindsTheWorkspacesRulesAndGroupsAndRunsTheRules)
{
    ws.write("vault/2024/01/a.txt", "a");
    ws.write("vault/2024/01/b.txt", "b");
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/01/a.txt", "a", {"invoice", "settled"}),
                     VaultWorkspace::entry(2, "vault/2024/01/b.txt", "b", {"invoice"})},
                    3);
    // Rules and groups are written as workspace files, and the test sets neither shared store
    // itself. What the stores hold at the end therefore came from the refresh.
    ws.write(".plivet/smart_rules.json", SmartRule::encodeList({rule({"invoice"}, {"pending"})}));
    ws.write(".plivet/tag_groups.json", TagGroup::encodeList({group({"pending", "settled"})}));
    // This store is not made by open(), because its records have to come from the catalog on disk
    // through refresh().
    VaultManager store(ws.root(), services);
    // waitFor spins an event loop until the coroutine has finished, so the checks below see the
    // completed refresh.
    QCoro::waitFor(store.refresh());
    ASSERT_EQ(store.files().size(), 2);
    EXPECT_EQ(store.files()[0].tags, (QStringList{"invoice", "settled"}));  // refused: it holds a state
    EXPECT_EQ(store.files()[1].tags, (QStringList{"invoice", "pending"}));
    EXPECT_EQ(ws.catalog().files.value(1).tags, (QStringList{"invoice", "pending"}));
    EXPECT_EQ(SmartRulesStore::shared().rules().size(), 1);
    EXPECT_EQ(TagGroupsStore::shared().groups().size(), 1);
    // The refresh has run the rules itself and leaves no delayed run behind.
    EXPECT_FALSE(store.smartRulesPending());
}

}  // namespace
