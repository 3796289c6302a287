/*
 * Drives the smart rules sheet, which edits tag rules and tag groups on two tabs and stores the
 * current tab's list when its save button is clicked. The fixture binds both stores to a temporary
 * folder and gives the sheet an apply callback that records the rules it receives and answers with
 * a chosen file count. Tests compare up to four places: the sheet's working lists, the stores in
 * memory, the files on disk and the recorded calls. Lists put into the stores have to be there
 * before open(), because the sheet copies them into its drafts.
 */
#include "tagging/SmartRulesSheet.h"

#include "tagging/TagGroupsSection.h"
#include "tagging/TagListField.h"
#include "widgets/SegmentedControl.h"
#include "widgets/ToggleSwitch.h"

#include "Fixtures.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Fields not set here keep their defaults, so two rules made from the same arguments compare
// equal.
SmartRule rule(const QStringList& required, const QStringList& add, bool enabled = true)
{
    SmartRule r;
    r.requiredTags = required;
    r.addTags = add;
    r.enabled = enabled;
    return r;
}

TagGroup group(const QString& name, const QStringList& tags)
{
    TagGroup g;
    g.name = name;
    g.tags = tags;
    return g;
}

// Keeps one pair of stores for the whole test, so a sheet opened later sees what an earlier one
// saved.
class RulesSheet : public ::testing::Test {
protected:
    // Declared before the stores, so it is destroyed after them and the folder outlasts both.
    QTemporaryDir dir;
    SmartRulesStore rulesStore;
    TagGroupsStore groupsStore;
    // One entry per call of the apply callback. Its size shows how often rules were applied, and
    // an empty list inside it is still a call.
    QList<QList<SmartRule>> applied;
    // The answer the callback gives as the number of updated files. A test sets it before it
    // clicks save.
    int filesChanged = 0;

    void SetUp() override
    {
        // Made up front, so that a save does not depend on a store creating the folder itself.
        ASSERT_TRUE(QDir().mkpath(dir.path() + u("/.plivet")));
        rulesStore.bind(dir.path());
        groupsStore.bind(dir.path());
    }

    // The callback and the stores belong to the fixture, so the sheet must be gone before the
    // fixture is; the tests hold it in a local variable.
    std::unique_ptr<SmartRulesSheet> open()
    {
        auto sheet = std::make_unique<SmartRulesSheet>(
            [this](const QList<SmartRule>& rules) {
                applied.append(rules);
                return filesChanged;
            },
            AppLanguage::en, rulesStore, groupsStore);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return sheet;
    }

    // Leaves out rows that were hidden themselves. isHidden() does not look at the parents, so a
    // row on the tab in the background still counts.
    static QList<QWidget*> visible(const QList<QWidget*>& rows)
    {
        QList<QWidget*> out;
        for (QWidget* r : rows) {
            if (!r->isHidden()) out.append(r);
        }
        return out;
    }
    // Return turns the typed draft into a tag; without it the text would stay in the edit field
    // and be missing from tags().
    static void type(TagListField* field, const QString& text)
    {
        QTest::keyClicks(field->draftEdit(), text);
        QTest::keyClick(field->draftEdit(), Qt::Key_Return);
    }
    // A row has two fields of the same class, so the object name is needed to tell the required
    // tags from the added ones.
    static TagListField* required(QWidget* row) { return row->findChild<TagListField*>(QStringLiteral("requiredTagsField")); }
    static TagListField* added(QWidget* row) { return row->findChild<TagListField*>(QStringLiteral("addTagsField")); }
    // Decodes the file itself, past the store's memory. The optional keeps a stored empty list
    // apart from a file that does not decode.
    std::optional<QList<SmartRule>> storedRules() const
    {
        return SmartRule::decodeList(Fixtures::readFile(SmartRulesStore::filePath(dir.path())));
    }
};

TEST_F(RulesSheet, OpensFixedOnTheRulesTabWithTheStoredListsAndNoResult)
{
    // Set without save(): the sheet takes its lists from the stores in memory.
    rulesStore.setRules({rule({u("invoice"), u("2026")}, {u("to reimburse")})});
    groupsStore.setGroups({group(u("States"), {u("open"), u("done")})});
    const auto sheet = open();
    EXPECT_EQ(sheet->size(), QSize(580, 430));
    EXPECT_EQ(sheet->tab(), SmartRulesSheet::RulesTab::rules);
    EXPECT_EQ(sheet->tabPicker()->items(), (QStringList{u("Tag Rules"), u("Tag Groups")}));
    EXPECT_EQ(sheet->tabPicker()->currentIndex(), 0);
    EXPECT_EQ(sheet->drafts(), rulesStore.rules());
    EXPECT_EQ(sheet->groupDrafts(), groupsStore.groups());
    // The count is optional, and no value means that nothing was applied yet.
    EXPECT_FALSE(sheet->appliedCount());
    EXPECT_TRUE(sheet->appliedLabel()->isHidden());
    ASSERT_EQ(sheet->ruleRows().size(), 1);
    EXPECT_EQ(required(sheet->ruleRows().at(0))->tags(), (QStringList{u("invoice"), u("2026")}));
    EXPECT_EQ(required(sheet->ruleRows().at(0))->placeholder(), u("Type a tag, press return"));
    EXPECT_EQ(sheet->saveButton()->text(), u("Save && Apply"));  // "&" shown as itself, not as a mnemonic
    EXPECT_EQ(sheet->doneButton()->text(), u("Done"));
    EXPECT_EQ(sheet->addRuleButton()->text(), u("Add Rule"));
    EXPECT_FALSE(sheet->findChild<QLabel*>(QStringLiteral("rulesEmpty"))->isVisibleTo(sheet.get()));
}

// Saving with no rules is a real save: the callback runs once with an empty list, and an empty
// list reaches the disk.
TEST_F(RulesSheet, SavingNoRulesStoresAnEmptyListAndShowsZero)
{
    const auto sheet = open();
    EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("rulesEmpty"))->isVisibleTo(sheet.get()));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_TRUE(applied.at(0).isEmpty());
    EXPECT_EQ(storedRules(), QList<SmartRule>{});
    // Zero is a result of its own, unlike the missing count before a save, so the line has to
    // appear.
    EXPECT_EQ(sheet->appliedCount(), 0);
    EXPECT_FALSE(sheet->appliedLabel()->isHidden());
    EXPECT_EQ(sheet->appliedLabel()->text(), u("Applied: 0 files updated"));
    EXPECT_TRUE(sheet->isVisible());  // the sheet stays open
}

// Two rows are added. The first gets required tags alone, the second gets both sides but is
// switched off. Saving passes on the second and keeps both in the sheet, so unfinished work is not
// lost.
TEST_F(RulesSheet, ARuleWithAnEmptySideIsNotStoredButStaysInTheSheet)
{
    filesChanged = 3;
    const auto sheet = open();
    QTest::mouseClick(sheet->addRuleButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->addRuleButton(), Qt::LeftButton);
    ASSERT_EQ(sheet->ruleRows().size(), 2);
    type(required(sheet->ruleRows().at(0)), u("invoice"));  // nothing on the right
    type(required(sheet->ruleRows().at(1)), u("receipt"));
    type(added(sheet->ruleRows().at(1)), u("expenses"));
    // A new rule starts switched on, so a single click turns it off.
    QTest::mouseClick(sheet->ruleRows().at(1)->findChild<ToggleSwitch*>(), Qt::LeftButton);  // switched off
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);

    ASSERT_EQ(applied.size(), 1);
    ASSERT_EQ(applied.at(0).size(), 1);
    EXPECT_EQ(applied.at(0).at(0).requiredTags, QStringList{u("receipt")});
    EXPECT_FALSE(applied.at(0).at(0).enabled);  // kept although off
    // The callback, the store and the file all have to hold the same filtered list.
    EXPECT_EQ(rulesStore.rules(), applied.at(0));
    EXPECT_EQ(storedRules(), applied.at(0));
    EXPECT_EQ(sheet->drafts().size(), 2);
    EXPECT_EQ(sheet->drafts().at(0).requiredTags, QStringList{u("invoice")});
    EXPECT_EQ(sheet->appliedLabel()->text(), u("Applied: 3 files updated"));
}

// The first Return commits "a". The second one meets an empty draft, the case where the key could
// travel on to the dialog and press a default button.
TEST_F(RulesSheet, ReturnInATagFieldNeitherSavesNorCloses)
{
    const auto sheet = open();
    QTest::mouseClick(sheet->addRuleButton(), Qt::LeftButton);
    type(required(sheet->ruleRows().at(0)), u("a"));
    QTest::keyClick(required(sheet->ruleRows().at(0))->draftEdit(), Qt::Key_Return);
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_TRUE(sheet->isVisible());
}

// Saves rules first and groups second with one sheet, to show that the second save leaves the
// rules and the recorded call alone and clears the result line.
TEST_F(RulesSheet, SavingGroupsStoresKeptGroupsLeavesRulesAndHidesTheResult)
{
    const QList<SmartRule> rulesBefore{rule({u("a")}, {u("b")})};
    rulesStore.setRules(rulesBefore);
    // Saved as well as set, so the rules are on disk before the sheet opens.
    rulesStore.save();
    const auto sheet = open();
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);  // a rules save shows the line
    EXPECT_FALSE(sheet->appliedLabel()->isHidden());

    sheet->setTab(SmartRulesSheet::RulesTab::groups);
    EXPECT_TRUE(sheet->appliedLabel()->isHidden());  // hidden on the groups tab
    sheet->setTab(SmartRulesSheet::RulesTab::rules);
    EXPECT_FALSE(sheet->appliedLabel()->isHidden());  // and back with the count
    sheet->setTab(SmartRulesSheet::RulesTab::groups);

    TagGroupsSection* section = sheet->groupsSection();
    // Four drafts for four cases: a blank name with two tags, a name with outer spaces, a single
    // tag, and nothing at all. A group needs two tags to be kept, so the first two are stored and
    // the others dropped.
    section->setDrafts({group(u("   "), {u("to reimburse"), u("reimbursed")}), group(u(" Status "), {u("open"), u("done")}),
                        group(u("Solo"), {u("only")}), group(QString(), {})});
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);

    const QList<TagGroup> stored = groupsStore.groups();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).name, u("to reimburse"));  // blank name: the first tag
    EXPECT_EQ(stored.at(1).name, u(" Status "));       // kept with its spaces
    EXPECT_EQ(TagGroup::decodeList(Fixtures::readFile(TagGroupsStore::filePath(dir.path()))), stored);
    EXPECT_EQ(sheet->groupDrafts().size(), 4);  // the sheet keeps every row as typed
    EXPECT_EQ(sheet->groupDrafts().at(0).name, u("   "));
    EXPECT_EQ(rulesStore.rules(), rulesBefore);
    EXPECT_EQ(applied.size(), 1);  // groups apply nothing
    // The count is cleared and not just hidden with the tab, which is why the line stays away
    // after switching back to the rules.
    EXPECT_FALSE(sheet->appliedCount());
    sheet->setTab(SmartRulesSheet::RulesTab::rules);
    EXPECT_TRUE(sheet->appliedLabel()->isHidden());
}

TEST_F(RulesSheet, ATwoTagGroupIsStoredAOneTagGroupIsNot)
{
    const auto sheet = open();
    sheet->setTab(SmartRulesSheet::RulesTab::groups);
    QTest::mouseClick(sheet->groupsSection()->addButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->groupsSection()->addButton(), Qt::LeftButton);
    const QList<QWidget*> rows = sheet->groupsSection()->rows();
    // A comma commits the text before it, so "x,y," makes two tags without Return and "z," makes
    // one.
    QTest::keyClicks(rows.at(0)->findChild<TagListField*>()->draftEdit(), u("x,y,"));
    QTest::keyClicks(rows.at(1)->findChild<TagListField*>()->draftEdit(), u("z,"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_EQ(groupsStore.groups().size(), 1);
    EXPECT_EQ(groupsStore.groups().at(0).tags, (QStringList{u("x"), u("y")}));
    // No name was typed, so the group takes its first tag as its name.
    EXPECT_EQ(groupsStore.groups().at(0).name, u("x"));
}

// Deleting a row touches the working list alone, and Done closes the sheet without saving, so the
// stores and the file keep both rules.
TEST_F(RulesSheet, DeletingAndClosingWithDoneChangesNothingStored)
{
    const QList<SmartRule> stored{rule({u("a")}, {u("b")}), rule({u("c")}, {u("d")})};
    rulesStore.setRules(stored);
    rulesStore.save();
    const auto sheet = open();
    QTest::mouseClick(sheet->ruleRows().at(0)->findChild<QToolButton*>(QStringLiteral("deleteRuleButton")), Qt::LeftButton);
    EXPECT_EQ(sheet->drafts().size(), 1);
    // With the first rule gone the second moves up to index 0, which shows that the right row was
    // removed.
    EXPECT_EQ(sheet->drafts().at(0), stored.at(1));
    EXPECT_EQ(visible(sheet->ruleRows()).size(), 1);
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(rulesStore.rules(), stored);
    EXPECT_EQ(storedRules(), stored);
    EXPECT_TRUE(applied.isEmpty());
}

// The inner scope destroys the first sheet before the second is opened, so the second can get its
// rows from the store alone.
TEST_F(RulesSheet, ReopeningShowsTheStoredListsWithoutTheLeftOutRows)
{
    {
        const auto sheet = open();
        QTest::mouseClick(sheet->addRuleButton(), Qt::LeftButton);
        QTest::mouseClick(sheet->addRuleButton(), Qt::LeftButton);
        // The first row gets both sides and the second stays empty: two drafts in the sheet, one
        // rule stored.
        type(required(sheet->ruleRows().at(0)), u("left"));
        type(added(sheet->ruleRows().at(0)), u("right"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        EXPECT_EQ(sheet->drafts().size(), 2);
    }
    const auto again = open();
    ASSERT_EQ(again->drafts().size(), 1);
    EXPECT_EQ(again->drafts().at(0).addTags, QStringList{u("right")});
    // The count belongs to the sheet that did the saving and is not carried over by the store.
    EXPECT_FALSE(again->appliedCount());
}

// Adds a rule, switches to the groups, adds a group and switches back. Neither list is saved, yet
// each has to keep its one draft.
TEST_F(RulesSheet, ThePickerSwitchesTabsAndKeepsBothWorkingLists)
{
    const auto sheet = open();
    QTest::mouseClick(sheet->addRuleButton(), Qt::LeftButton);
    SegmentedControl* picker = sheet->tabPicker();
    // Index 1 is the groups tab and index 0 the rules tab, in the order of the picker's items.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center());
    EXPECT_EQ(sheet->tab(), SmartRulesSheet::RulesTab::groups);
    QTest::mouseClick(sheet->groupsSection()->addButton(), Qt::LeftButton);
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(0).center());
    EXPECT_EQ(sheet->tab(), SmartRulesSheet::RulesTab::rules);
    EXPECT_EQ(sheet->drafts().size(), 1);
    EXPECT_EQ(sheet->groupDrafts().size(), 1);
}

}  // namespace
