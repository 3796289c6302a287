/*
 * Tests the tag field, which shows its tags as chips followed by a text field for the next one.
 * Typed or pasted text is a draft until a comma or Return commits it; it is then split, trimmed
 * and added to the list, and the chips are redrawn. Most tests send keys to the draft field and
 * compare the tag list, the chips and the number of change signals. The last ones cover the
 * wrapped layout, the least height, and how the field handles keys and focus inside a larger
 * window.
 */
#include "tagging/TagListField.h"

#include "tagging/WrapLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The chips in list order, as the layout holds them.
QList<QWidget*> chips(const TagListField& field)
{
    QList<QWidget*> out;
    // The layout holds the draft field as well as the chips, so the field is skipped by its
    // pointer.
    for (int i = 0; i < field.wrapLayout()->count(); ++i) {
        QWidget* w = field.wrapLayout()->itemAt(i)->widget();
        if (w && w != field.draftEdit()) out.append(w);
    }
    return out;
}

// Reads the labels and not tags(), so a test can show that the chips on screen match the list.
QStringList chipTexts(const TagListField& field)
{
    QStringList out;
    for (QWidget* chip : chips(field)) out.append(chip->findChild<QLabel*>(QStringLiteral("chipText"))->text());
    return out;
}

TEST(TagListFieldSplit, CutsOnlyAtCommasAndTrimsBlanks)
{
    // In the second case the cuts leave "  one ", an empty part, " two" and "three  ". Trimming
    // and dropping the empty part give three tags. The fullwidth comma cuts like the plain one.
    const struct {
        const char* text;
        QStringList parts;
    } cases[] = {
        {"a,b", {u("a"), u("b")}},
        {"  one ,, two，three  ", {u("one"), u("two"), u("three")}},
        {",,,", {}},
        {" , \t, ", {}},
        {"a、b;c", {u("a、b;c")}},                  // ideographic comma and semicolon stay
        {"x\n, y", {u("x\n"), u("y")}},             // line breaks are not trimmed
        {"dup,dup, dup", {u("dup"), u("dup"), u("dup")}},
        {"a,\u0301b", {u("a,\u0301b")}},            // a comma carrying a mark is no comma
    };
    // The input text is printed on failure, as the loop alone would not tell which case broke.
    for (const auto& c : cases) EXPECT_EQ(TagListField::split(u(c.text)), c.parts) << c.text;
}

class TagListFieldTest : public ::testing::Test {
protected:
    TagListField field{u("Type a tag, press return")};
    // Declared after field because members are built in that order and the spy connects to a
    // finished field.
    QSignalSpy changed{&field, &TagListField::tagsChanged};
    QLineEdit* edit() { return field.draftEdit(); }
};

TEST_F(TagListFieldTest, TypingACommaMakesTheDraftAChipAtOnce)
{
    QTest::keyClicks(edit(), u("ab"));
    // Letters alone stay in the draft; the list changes with the comma.
    EXPECT_TRUE(field.tags().isEmpty());
    QTest::keyClicks(edit(), u(","));
    EXPECT_EQ(field.tags(), QStringList{u("ab")});
    EXPECT_TRUE(field.draft().isEmpty());
    QTest::keyClicks(edit(), u("cd"));
    edit()->insert(u("，"));  // the fullwidth comma too (typed through an input method)
    EXPECT_EQ(field.tags(), (QStringList{u("ab"), u("cd")}));
    // One signal for "ab" and one for "cd"; the typed letters cause none.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(chipTexts(field), field.tags());
}

// The pasted text goes through the same split as typed text: both kinds of comma cut, outer blanks
// go and the empty part between two commas is dropped.
TEST_F(TagListFieldTest, PastedTextBecomesSeveralChips)
{
    QApplication::clipboard()->setText(u("  red ,, green，blue  "));
    edit()->paste();
    EXPECT_EQ(field.tags(), (QStringList{u("red"), u("green"), u("blue")}));
    EXPECT_TRUE(field.draft().isEmpty());
    // Three tags were added, but one paste is one change.
    EXPECT_EQ(changed.count(), 1);
}

// Qt has separate codes for the main Return key and the keypad's Enter, and both have to commit.
// The list keeps duplicates, so "invoice" ends up in it twice.
TEST_F(TagListFieldTest, ReturnCommitsTrimmedTextEvenWhenAlreadyListed)
{
    QTest::keyClicks(edit(), u("  invoice  "));
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::keyClicks(edit(), u("invoice"));
    QTest::keyClick(edit(), Qt::Key_Enter);
    EXPECT_EQ(field.tags(), (QStringList{u("invoice"), u("invoice")}));
    EXPECT_TRUE(field.draft().isEmpty());
}

// A draft that splits into nothing is still cleared, but the list stays the same and no signal is
// sent.
TEST_F(TagListFieldTest, BlankOrCommaOnlyDraftsAddNothing)
{
    QTest::keyClicks(edit(), u("   "));
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_TRUE(field.draft().isEmpty());
    QTest::keyClicks(edit(), u(",,"));
    EXPECT_TRUE(field.draft().isEmpty());
    EXPECT_TRUE(field.tags().isEmpty());
    EXPECT_EQ(changed.count(), 0);
}

// Escape is tried in three states: with no tags, with "c" in the draft, and with the draft emptied
// again. Just the last one removes a tag, "b", so a half-typed draft protects the list.
TEST_F(TagListFieldTest, EscapeRemovesTheLastTagOnlyWithAnEmptyDraft)
{
    QTest::keyClick(edit(), Qt::Key_Escape);  // empty list: nothing
    EXPECT_EQ(changed.count(), 0);
    field.setTags({u("a"), u("b")});
    QTest::keyClicks(edit(), u("c"));
    QTest::keyClick(edit(), Qt::Key_Escape);
    EXPECT_EQ(field.tags(), (QStringList{u("a"), u("b")}));
    EXPECT_EQ(field.draft(), u("c"));
    QTest::keyClick(edit(), Qt::Key_Backspace);
    QTest::keyClick(edit(), Qt::Key_Escape);
    EXPECT_EQ(field.tags(), QStringList{u("a")});
}

// Two tags have the same text, so removing by value could take the wrong one. A click on the third
// chip has to leave the first "same" in place.
TEST_F(TagListFieldTest, ARemoveButtonRemovesExactlyItsPosition)
{
    field.setTags({u("same"), u("other"), u("same")});
    QList<QWidget*> shown = chips(field);
    ASSERT_EQ(shown.size(), 3);
    QTest::mouseClick(shown.at(2)->findChild<QToolButton*>(QStringLiteral("chipRemove")), Qt::LeftButton);
    EXPECT_EQ(field.tags(), (QStringList{u("same"), u("other")}));
    // The chips are fetched again because the list has changed; pointers from before the click may
    // belong to widgets that are gone.
    shown = chips(field);
    QTest::mouseClick(shown.at(0)->findChild<QToolButton*>(QStringLiteral("chipRemove")), Qt::LeftButton);
    EXPECT_EQ(field.tags(), QStringList{u("other")});
    EXPECT_EQ(chipTexts(field), QStringList{u("other")});
}

// Tags set by code have to show up as chips too, and an empty list has to take them all away.
TEST_F(TagListFieldTest, OutsideChangesRedrawTheChips)
{
    field.setTags({u("x"), u("y")});
    EXPECT_EQ(chipTexts(field), (QStringList{u("x"), u("y")}));
    field.setTags({});
    EXPECT_TRUE(chips(field).isEmpty());
}

// Works out the expected places with WrapLayout's own functions and compares them with the real
// widgets, so it checks that the field passes on the right sizes, inset and spacing.
TEST_F(TagListFieldTest, ChipsAndFieldFlowByTheWrapGeometry)
{
    field.setTags({u("alpha"), u("beta"), u("a much longer tag"), u("z")});
    field.resize(220, field.heightForWidth(220));
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));

    QList<QWidget*> items = chips(field);
    items.append(edit());
    QList<QSizeF> sizes;
    for (QWidget* w : items) sizes.append(QSizeF(w->sizeHint()));
    // The field keeps 6 pixels free on each side, so 220 leaves 208 for the chips, with gaps of 6.
    // The height of 1000 is simply more than enough.
    const QList<QRectF> expected = WrapLayout::placeSubviews(QRectF(6, 6, 220 - 12, 1000), sizes, 6);
    for (qsizetype i = 0; i < items.size(); ++i) EXPECT_EQ(items.at(i)->geometry(), expected.at(i).toRect()) << i;
    const QSizeF fit = WrapLayout::sizeThatFits(220 - 12, sizes, 6);
    // The 12 are the upper and lower inset of 6 each. When the content needs less than 22, the
    // minimum of 34 decides.
    EXPECT_EQ(field.heightForWidth(220), qMax(34, int(fit.height()) + 12));
    EXPECT_GT(expected.last().top(), expected.first().top());  // it did wrap
    EXPECT_GE(edit()->sizeHint().width(), TagListField::kMinimumDraftWidth);
}

// The least height has to hold in both ways a layout can ask for it, by width and by size hint.
TEST(TagListFieldLook, AnEmptyFieldIsAtLeast34High)
{
    TagListField field{QString()};
    EXPECT_GE(field.heightForWidth(300), 34);
    EXPECT_GE(field.sizeHint().height(), 34);
    EXPECT_EQ(field.placeholder(), QString());
    field.setPlaceholder(u("Group tags, press Return"));
    EXPECT_EQ(field.draftEdit()->placeholderText(), u("Group tags, press Return"));
}

// In a dialog Return would press the default button and Escape would close it. The field has to
// keep both keys for itself, so the click count stays 0 and the dialog open.
TEST(TagListFieldInDialog, ReturnAndEscapeStayInTheField)
{
    QDialog dialog;
    auto* column = new QVBoxLayout(&dialog);
    // Made without a parent; adding it to the layout hands it over to the dialog.
    auto* field = new TagListField(u("tags"));
    column->addWidget(field);
    auto* button = new QPushButton(u("OK"));
    column->addWidget(button);
    button->setDefault(true);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(field->draftEdit(), u("a"));
    QTest::keyClick(field->draftEdit(), Qt::Key_Return);
    // Return has emptied the draft, so this Escape removes the tag "a" again.
    QTest::keyClick(field->draftEdit(), Qt::Key_Escape);
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(field->tags().isEmpty());  // added by Return, removed by Escape
}

TEST(TagListFieldFocus, AClickOnTheFieldFocusesTheTextField)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* other = new QLineEdit;
    column->addWidget(other);
    auto* field = new TagListField(u("tags"), {u("one")});
    column->addWidget(field);
    window.show();
    // A widget gets keyboard focus only in an active window, so the test waits for that before it
    // goes on.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Puts the focus elsewhere first, so the check cannot pass because the draft field had it from
    // the start.
    other->setFocus();
    // Three pixels from the right edge lies within the inset of 6, so the click hits the field
    // itself and neither a chip nor the text field.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 3, field->height() / 2));
    EXPECT_TRUE(field->draftEdit()->hasFocus());
}

}  // namespace
