/*
 * Drives the tag weight pane with simulated clicks and key presses and checks both the store
 * behind it and the texts on screen. The fixture builds a chain of settings, box, store and pane,
 * and a change may enter at either end: through a widget to be read from the store, or through the
 * store to be read from the pane. The tests separate edits that turn the preset into Custom
 * (category sliders, adding a rule) from those that leave it alone (rule sliders, rule removal,
 * steppers). Several tests build on the state left by their earlier steps, so the order of clicks
 * matters.
 */
#include "tagging/TagWeightSettingsView.h"

#include "foundation/Defaults.h"
#include "l10n/L10n.h"
#include "tagging/TagWeightBox.h"
#include "tagging/TagWeightPreset.h"
#include "widgets/SegmentedControl.h"
#include "widgets/Stepper.h"

#include "TempHome.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Decodes as UTF-8 because some expected texts hold non-ASCII characters, such as the full-width
// colon in the stepper labels.
QString u(const char* s) { return QString::fromUtf8(s); }

// A segment is found by its preset's position in allCases(), so the picker must list its items in
// that same order. A preset absent from the list would give -1.
int presetIndex(TagWeightPreset p) { return static_cast<int>(TagWeightPresets::allCases().indexOf(p)); }

class WeightPane : public TempHomeTest {
protected:
    // Declaration order is construction order: each member below is built from ones above it, and
    // destruction runs the other way, so the pane goes first. Reordering them would hand out
    // objects not yet constructed.
    Defaults defaults{home.file(QStringLiteral("settings.json"))};
    TagWeightBox box{&defaults};
    TagWeightStore store{box, &defaults};
    TagWeightSettingsView pane{store, AppLanguage::en};

    void SetUp() override
    {
        pane.resize(520, pane.sizeHint().height());
        pane.show();
        // A fatal failure in SetUp makes gtest skip the test body, so no clicks are sent to a
        // window that did not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }
    void clickSegment(TagWeightPreset p)
    {
        // mouseClick takes a position local to the widget it is given, so the segment's rectangle
        // is used in the picker's own coordinates.
        QTest::mouseClick(pane.presetPicker(), Qt::LeftButton, {}, pane.presetPicker()->segmentRect(presetIndex(p)).center());
    }
    // Leaves out rows that are hidden themselves, so a row kept in ruleRows() but hidden counts as
    // gone. isHidden() does not depend on whether the parents are on screen.
    QList<QWidget*> rows() const
    {
        QList<QWidget*> out;
        for (QWidget* r : pane.ruleRows()) {
            if (!r->isHidden()) out.append(r);
        }
        return out;
    }
    // The name must be the objectName of a label inside the row, because findChild gives null when
    // nothing matches.
    static QString rowText(QWidget* row, const char* name) { return row->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
};

TEST_F(WeightPane, ShowsTheStoreInEnglish)
{
    EXPECT_EQ(pane.presetPicker()->items(), (QStringList{u("Concise"), u("Balanced"), u("Complete"), u("Custom")}));
    EXPECT_EQ(pane.presetPicker()->currentIndex(), presetIndex(TagWeightPreset::balanced));
    EXPECT_EQ(pane.categoryValue(TagCategory::person)->text(), u("0.35"));
    EXPECT_EQ(pane.categoryValue(TagCategory::concept_)->text(), u("1.00"));
    // The slider holds whole steps of 0.05, not the weight itself: 7 * 0.05 = 0.35, the value its
    // label shows.
    EXPECT_EQ(pane.categorySlider(TagCategory::person)->value(), 7);
    EXPECT_EQ(pane.categorySlider(TagCategory::manual), nullptr);  // manual has no row
    EXPECT_EQ(pane.minOccurrencesStepper()->label()->text(), u("Minimum occurrences：2"));
    EXPECT_EQ(pane.maxTagsStepper()->label()->text(), u("Unlimited"));
    EXPECT_EQ(pane.resetButton()->text(), u("Restore defaults"));
    EXPECT_EQ(pane.newWordField()->placeholderText(), u("Keyword"));
    EXPECT_EQ(pane.newWordField()->width(), 140);
    EXPECT_EQ(pane.newWeightSlider()->width(), 100);
    EXPECT_EQ(pane.findChild<QLabel*>(QStringLiteral("newWeightValue"))->text(), u("1.5"));
    EXPECT_FALSE(pane.rulesEmptyLabel()->isHidden());
    EXPECT_EQ(pane.rulesEmptyLabel()->text(), u("No custom rules yet"));
}

TEST_F(WeightPane, ACategorySliderSwitchesToCustomAndStoresEachStep)
{
    // One press of Right is one step of 0.05, so the two presses below give 0.35 and then 0.40.
    QSlider* slider = pane.categorySlider(TagCategory::place);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::place), 0.35);
    EXPECT_EQ(store.preset(), TagWeightPreset::custom);
    EXPECT_EQ(pane.presetPicker()->currentIndex(), presetIndex(TagWeightPreset::custom));
    EXPECT_EQ(pane.categoryValue(TagCategory::place)->text(), u("0.35"));
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(box.snapshot().weights.value(u("place")), 0.4);  // handed to the tagger at once
    // The category without a slider still has a weight in the store, and it reads 2.0 after
    // another category was changed.
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::manual), 2.0);
}

TEST_F(WeightPane, RuleSlidersRemovalAndSteppersKeepThePreset)
{
    TagWeightRule rule;
    rule.word = u("invoice");
    rule.weight = 1.5;
    store.setRules({rule});
    // Setting the preset on the store keeps the rule, as the next line requires. A click on the
    // Balanced segment differs: it clears the rules, as PresetSegmentsApplyTheirPreset shows.
    store.setPreset(TagWeightPreset::balanced);
    ASSERT_EQ(rows().size(), 1);
    QWidget* row = rows().at(0);
    EXPECT_EQ(rowText(row, "ruleWord"), u("invoice"));
    EXPECT_EQ(rowText(row, "ruleValue"), u("1.5"));

    QSlider* slider = row->findChild<QSlider*>(QStringLiteral("ruleSlider"));
    EXPECT_EQ(slider->width(), 120);
    // Rule weights move in steps of 0.1 and show one decimal, where category weights move by 0.05
    // and show two.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(store.rules().at(0).weight, 1.6);
    EXPECT_EQ(rowText(row, "ruleValue"), u("1.6"));
    // The click on ruleRemove further down goes through this same pointer, so it too relies on the
    // row surviving the change.
    EXPECT_EQ(rows().at(0), row);  // updated in place, not rebuilt

    QTest::mouseClick(pane.minOccurrencesStepper()->incrementButton(), Qt::LeftButton);
    EXPECT_EQ(store.minOccurrences(), 3);
    QTest::mouseClick(pane.maxTagsStepper()->incrementButton(), Qt::LeftButton);
    EXPECT_EQ(store.maxTagsPerFile(), 4);
    // The rule behind row is removed by this click, so from here on the rows are fetched again and
    // the old pointers are left alone.
    QTest::mouseClick(row->findChild<QToolButton*>(QStringLiteral("ruleRemove")), Qt::LeftButton);
    EXPECT_TRUE(store.rules().isEmpty());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(store.preset(), TagWeightPreset::balanced);
    EXPECT_EQ(pane.presetPicker()->currentIndex(), presetIndex(TagWeightPreset::balanced));
}

TEST_F(WeightPane, AddingARuleSwitchesToCustomAndResetsTheAddRow)
{
    EXPECT_FALSE(pane.addRuleButton()->isEnabled());
    QTest::keyClicks(pane.newWordField(), u("   "));
    EXPECT_FALSE(pane.addRuleButton()->isEnabled());  // blank words cannot be added
    pane.newWordField()->clear();
    // The spaces around the word are typed on purpose: the stored rule must read "Plivet", trimmed
    // but with its capital kept.
    QTest::keyClicks(pane.newWordField(), u("  Plivet "));
    QTest::keyClick(pane.newWordField(), Qt::Key_Return);  // Return adds nothing
    EXPECT_TRUE(store.rules().isEmpty());
    // Moves the weight off its starting 1.5, so that the return to 1.5 after adding can be told
    // from a slider that was not touched.
    QTest::keyClick(pane.newWeightSlider(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(pane.newWeight(), 1.6);
    QTest::mouseClick(pane.addRuleButton(), Qt::LeftButton);

    ASSERT_EQ(store.rules().size(), 1);
    EXPECT_EQ(store.rules().at(0).word, u("Plivet"));
    EXPECT_DOUBLE_EQ(store.rules().at(0).weight, 1.6);
    EXPECT_EQ(store.preset(), TagWeightPreset::custom);
    EXPECT_EQ(pane.presetPicker()->currentIndex(), presetIndex(TagWeightPreset::custom));
    EXPECT_TRUE(pane.newWord().isEmpty());
    EXPECT_DOUBLE_EQ(pane.newWeight(), 1.5);
    EXPECT_TRUE(pane.rulesEmptyLabel()->isHidden());
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rowText(rows().at(0), "ruleValue"), u("1.6"));
}

TEST_F(WeightPane, PresetSegmentsApplyTheirPreset)
{
    store.addRule(u("keep"), 2.0);
    store.setWeight(1.75, TagCategory::concept_);
    // Both clicks run before the first check, so the values below describe the state after
    // Balanced and then Custom, not after either one alone.
    clickSegment(TagWeightPreset::balanced);
    clickSegment(TagWeightPreset::custom);  // defaults back, rules kept
    EXPECT_EQ(store.preset(), TagWeightPreset::custom);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::concept_), 1.0);
    EXPECT_EQ(pane.categoryValue(TagCategory::concept_)->text(), u("1.00"));
    EXPECT_TRUE(store.rules().isEmpty());  // Balanced, chosen first, cleared them

    // The rule is put back because the list is empty by now. Its survival shows that the second
    // click on Custom did no work, while the click on Concise then clears it.
    store.addRule(u("keep"), 2.0);
    clickSegment(TagWeightPreset::custom);  // already chosen: nothing happens
    EXPECT_EQ(store.rules().size(), 1);
    clickSegment(TagWeightPreset::concise);
    EXPECT_EQ(store.preset(), TagWeightPreset::concise);
    EXPECT_TRUE(store.rules().isEmpty());
    EXPECT_EQ(pane.categoryValue(TagCategory::person)->text(), u("0.05"));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(WeightPane, RestoreDefaultsKeepsTheCap)
{
    // The values set here differ from the ones expected after the reset, so each check can tell a
    // restored value (4 back to 2, 0.5 back to 0.9) from the kept cap of 8.
    store.setMaxTagsPerFile(8);
    store.setMinOccurrences(4);
    store.setWeight(0.5, TagCategory::ai);
    store.addRule(u("x"), 1.0);
    QTest::mouseClick(pane.resetButton(), Qt::LeftButton);
    EXPECT_EQ(store.preset(), TagWeightPreset::balanced);
    EXPECT_EQ(store.maxTagsPerFile(), 8);
    EXPECT_EQ(pane.maxTagsStepper()->label()->text(), u("8"));
    EXPECT_EQ(store.minOccurrences(), 2);
    EXPECT_EQ(store.scanCharacterLimit(), 40000);
    EXPECT_DOUBLE_EQ(store.weight(TagCategory::ai), 0.9);
    EXPECT_TRUE(store.rules().isEmpty());
}

TEST_F(WeightPane, SteppersKeepToTheirRanges)
{
    Stepper* cap = pane.maxTagsStepper();
    QStringList labels{cap->label()->text()};
    // The cap goes from Unlimited to 4 and on by 4 up to 64, which takes 16 clicks. The limit of
    // 20 ends the loop even if the button stays enabled.
    for (int i = 0; i < 20; ++i) {
        if (!cap->incrementButton()->isEnabled()) break;
        QTest::mouseClick(cap->incrementButton(), Qt::LeftButton);
        labels.append(cap->label()->text());
    }
    EXPECT_EQ(labels, (QStringList{u("Unlimited"), u("4"), u("8"), u("12"), u("16"), u("20"), u("24"), u("28"), u("32"),
                                   u("36"), u("40"), u("44"), u("48"), u("52"), u("56"), u("60"), u("64")}));
    EXPECT_EQ(store.maxTagsPerFile(), 64);
    EXPECT_FALSE(cap->incrementButton()->isEnabled());

    Stepper* minOccur = pane.minOccurrencesStepper();
    // The minimum starts at 2, so a single click reaches the lower end, 1.
    QTest::mouseClick(minOccur->decrementButton(), Qt::LeftButton);
    EXPECT_EQ(store.minOccurrences(), 1);
    EXPECT_FALSE(minOccur->decrementButton()->isEnabled());
    // Six clicks from 1 would give 7. The value stops at 5, so the last two have no effect.
    for (int i = 0; i < 6; ++i) QTest::mouseClick(minOccur->incrementButton(), Qt::LeftButton);
    EXPECT_EQ(store.minOccurrences(), 5);
    EXPECT_EQ(minOccur->label()->text(), u("Minimum occurrences：5"));
    EXPECT_EQ(store.preset(), TagWeightPreset::balanced);
}

TEST_F(WeightPane, ChangingTheLanguageRedrawsEveryText)
{
    pane.setLanguage(AppLanguage::de);
    const AppLanguage de = AppLanguage::de;
    EXPECT_EQ(pane.presetPicker()->items().at(2), L10n::t(u("weight.preset.full"), de));
    EXPECT_EQ(pane.resetButton()->text(), L10n::t(u("weight.reset"), de));
    EXPECT_EQ(pane.maxTagsStepper()->label()->text(), L10n::t(u("weight.maxTags.unlimited"), de));
    // The full-width colon is expected in German as well as in English, joined to the translated
    // text rather than part of it.
    EXPECT_EQ(pane.minOccurrencesStepper()->label()->text(), L10n::t(u("weight.minOccur"), de) + u("：2"));
    EXPECT_EQ(pane.rulesEmptyLabel()->text(), L10n::t(u("weight.custom.empty"), de));
    bool foundCategory = false;
    // Looks through every label in the pane and needs just one match, so the check does not depend
    // on where the category's name is placed.
    for (QLabel* l : pane.findChildren<QLabel*>()) foundCategory |= l->text() == TagCategories::displayName(TagCategory::person, de);
    EXPECT_TRUE(foundCategory);
}

}  // namespace
