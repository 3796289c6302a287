/*
 * Tests the two widgets around tag groups: a row that offers a group's tags as buttons, and the
 * section in which the groups are edited. The row reports a click through one of two callbacks,
 * pick or clear, and the tests record both in a Clicks object. The section keeps a working list
 * that the tests read back with drafts() after clicking and typing. The section's own tests do not
 * show it on screen, so they ask for visibility relative to the section.
 */
#include "tagging/GroupTransitionRow.h"
#include "tagging/TagGroupsSection.h"
#include "tagging/TagListField.h"

#include "l10n/L10n.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Leaves enabled at its default, as the tests here set just the name and the tags.
TagGroup group(const QString& name, const QStringList& tags)
{
    TagGroup g;
    g.name = name;
    g.tags = tags;
    return g;
}

// Records what a row reports: the picked tags in order, and how often a clear was asked for.
struct Clicks {
    QStringList picks;
    int clears = 0;
};

// The callbacks hold a reference to clicks, so it has to be declared before the row and outlive
// it. An empty active means that no tag of the group is held.
std::unique_ptr<GroupTransitionRow> row(const TagGroup& g, std::optional<QString> active, Clicks& clicks)
{
    return std::make_unique<GroupTransitionRow>(
        g, active, [&clicks](const QString& tag) { clicks.picks.append(tag); }, [&clicks] { ++clicks.clears; });
}

// Three tags with the middle one held, so a highlight that stuck to the first or last button would
// be noticed.
TEST(GroupTransitionRow, OneButtonPerMemberTheHeldOneHighlighted)
{
    Clicks clicks;
    const auto r = row(group(u("Reimbursement"), {u("to reimburse"), u("reimbursed"), u("archived")}), u("reimbursed"), clicks);
    const QList<QAbstractButton*> buttons = r->memberButtons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons.at(0)->text(), u("to reimburse"));
    EXPECT_FALSE(GroupTransitionRow::isActive(buttons.at(0)));
    EXPECT_TRUE(GroupTransitionRow::isActive(buttons.at(1)));
    EXPECT_FALSE(GroupTransitionRow::isActive(buttons.at(2)));
    ASSERT_NE(r->findChild<QLabel*>(QStringLiteral("groupName")), nullptr);
    EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("groupName"))->text(), u("Reimbursement"));
}

// The row is told the held tag once, when it is made, and clicking does not change it. A click on
// "done" therefore asks for a clear, and the later click on "open" is a plain pick.
TEST(GroupTransitionRow, ClickingTheHeldMemberClearsAnyOtherPicks)
{
    Clicks clicks;
    const auto r = row(group(u("States"), {u("open"), u("done")}), u("done"), clicks);
    QTest::mouseClick(r->memberButtons().at(1), Qt::LeftButton);
    EXPECT_EQ(clicks.clears, 1);
    EXPECT_TRUE(clicks.picks.isEmpty());
    QTest::mouseClick(r->memberButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(clicks.picks, QStringList{u("open")});
    // Still 1: switching to another tag reports the pick alone, with no clear before it.
    EXPECT_EQ(clicks.clears, 1);
}

// With nothing held there is nothing to clear, so both clicks arrive as picks in button order.
TEST(GroupTransitionRow, WithoutAHeldMemberEveryClickIsAPick)
{
    Clicks clicks;
    const auto r = row(group(QString(), {u("a"), u("b")}), std::nullopt, clicks);
    EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("groupName")), nullptr);  // no name, only the buttons
    for (QAbstractButton* b : r->memberButtons()) {
        EXPECT_FALSE(GroupTransitionRow::isActive(b));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(clicks.picks, (QStringList{u("a"), u("b")}));
    EXPECT_EQ(clicks.clears, 0);
}

// "Paid" and "paid" differ in case, so the button is not highlighted and a click on it picks the
// tag where it would otherwise clear it.
TEST(GroupTransitionRow, MatchingIsExactText)
{
    Clicks clicks;
    const auto r = row(group(u("g"), {u("Paid"), u("open")}), u("paid"), clicks);
    EXPECT_FALSE(GroupTransitionRow::isActive(r->memberButtons().at(0)));
    QTest::mouseClick(r->memberButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(clicks.picks, QStringList{u("Paid")});
    EXPECT_EQ(clicks.clears, 0);
}

class GroupsSection : public ::testing::Test {
protected:
    // Skips rows that are hidden themselves, so a deleted row whose widget is still listed is not
    // counted.
    static QList<QWidget*> visibleRows(const TagGroupsSection& s)
    {
        QList<QWidget*> out;
        for (QWidget* r : s.rows()) {
            if (!r->isHidden()) out.append(r);
        }
        return out;
    }
};

TEST_F(GroupsSection, AnEmptyListShowsExplanationHintAndAddButton)
{
    TagGroupsSection section({}, AppLanguage::en);
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("groupsExplain"))->text(),
              u("Tags within one group are mutually exclusive per file: adding one automatically removes the others."));
    // isVisibleTo() answers as if the section were on screen, which it is not here; isVisible()
    // would be false.
    EXPECT_TRUE(section.emptyHint()->isVisibleTo(&section));
    EXPECT_EQ(section.emptyHint()->text(), L10n::t(u("groups.empty"), AppLanguage::en));
    EXPECT_EQ(section.addButton()->text(), u("Add Group"));
    EXPECT_TRUE(section.rows().isEmpty());
}

// Starts with one filled group, so that deleting the new row can be seen to leave the old one
// untouched.
TEST_F(GroupsSection, AddAppendsAnEmptyRowAndDeleteRemovesOnlyThatOne)
{
    TagGroupsSection section({group(u("Keep"), {u("x"), u("y")})}, AppLanguage::en);
    // Counts the change signals: one for the added row and one for the deleted row make the 2
    // expected at the end.
    QSignalSpy changed(&section, &TagGroupsSection::draftsChanged);
    QTest::mouseClick(section.addButton(), Qt::LeftButton);
    ASSERT_EQ(section.drafts().size(), 2);
    // A copy, so the values stay readable whatever the section does to its list later.
    const TagGroup added = section.drafts().at(1);
    EXPECT_TRUE(added.name.isEmpty());
    EXPECT_TRUE(added.tags.isEmpty());
    EXPECT_TRUE(added.enabled);
    EXPECT_FALSE(section.emptyHint()->isVisibleTo(&section));
    QWidget* newRow = section.rows().at(1);
    EXPECT_TRUE(newRow->findChild<QLineEdit*>(QStringLiteral("groupNameField"))->text().isEmpty());
    EXPECT_EQ(newRow->findChild<QLineEdit*>(QStringLiteral("groupNameField"))->placeholderText(),
              u("Group name (e.g. Reimbursement)"));
    EXPECT_EQ(newRow->findChild<TagListField*>()->placeholder(), u("Group tags, press Return"));
    EXPECT_EQ(newRow->findChild<QLineEdit*>(QStringLiteral("groupNameField"))->width(), 130);

    // newRow is the row being deleted, so it must not be used after this click.
    QTest::mouseClick(newRow->findChild<QToolButton*>(QStringLiteral("deleteGroupButton")), Qt::LeftButton);
    ASSERT_EQ(section.drafts().size(), 1);
    EXPECT_EQ(section.drafts().at(0).name, u("Keep"));
    EXPECT_EQ(visibleRows(section).size(), 1);
    EXPECT_EQ(changed.count(), 2);
}

// Neither Return nor a change of focus is needed: the name follows the keys, and the commas, the
// last one included, turn the typed tags into entries.
TEST_F(GroupsSection, EditsGoStraightIntoTheWorkingList)
{
    TagGroupsSection section({group(QString(), {})}, AppLanguage::en);
    QWidget* r = section.rows().at(0);
    QTest::keyClicks(r->findChild<QLineEdit*>(QStringLiteral("groupNameField")), u("  States "));
    QTest::keyClicks(r->findChild<TagListField*>()->draftEdit(), u("open,done,"));
    ASSERT_EQ(section.drafts().size(), 1);
    EXPECT_EQ(section.drafts().at(0).name, u("  States "));  // kept as typed
    EXPECT_EQ(section.drafts().at(0).tags, (QStringList{u("open"), u("done")}));
}

// The change of language has to reach rows that already exist, not just the section's own button.
TEST_F(GroupsSection, TextsFollowTheLanguage)
{
    TagGroupsSection section({group(QString(), {})}, AppLanguage::en);
    section.setLanguage(AppLanguage::ja);
    EXPECT_EQ(section.addButton()->text(), L10n::t(u("groups.add"), AppLanguage::ja));
    EXPECT_EQ(section.rows().at(0)->findChild<TagListField*>()->placeholder(),
              L10n::t(u("groups.tagsPlaceholder"), AppLanguage::ja));
}

}  // namespace
