#pragma once

#include "l10n/AppLanguage.h"
#include "l10n/LanguageStore.h"
#include "tagging/TagCategory.h"
#include "tagging/TagWeightStore.h"

#include <QMap>
#include <QUuid>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class QPushButton;
class QVBoxLayout;
class SegmentedControl;
class Stepper;

// The pane in which the user tunes automatic tagging: preset, category weights, minimum
// occurrences, tag cap and custom word rules. A plain view over the weight store: every control
// writes through it at once, and the pane follows every change of the store. Hosted by the
// settings window's Tags tab and by the onboarding.
class TagWeightSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit TagWeightSettingsView(TagWeightStore& store = TagWeightStore::shared(),
                                   AppLanguage lang = LanguageStore::shared().language(), QWidget* parent = nullptr);

    AppLanguage language() const { return m_lang; }
    // Redraws every text in the new language.
    void setLanguage(AppLanguage lang);

    // The word and weight typed for a new rule.
    QString newWord() const;
    double newWeight() const;

    // Category sliders run over 0…2 in steps of 0.05, rule sliders over 0…3 in steps of 0.1.
    static constexpr int kCategorySteps = 40;
    static constexpr int kRuleSteps = 30;

    SegmentedControl* presetPicker() const { return m_preset; }
    QSlider* categorySlider(TagCategory category) const { return m_categorySliders.value(category); }
    QLabel* categoryValue(TagCategory category) const { return m_categoryValues.value(category); }
    Stepper* minOccurrencesStepper() const { return m_minOccur; }
    Stepper* maxTagsStepper() const { return m_maxTags; }
    // One row per rule of the store, in order (each: word, slider, value, remove button).
    QList<QWidget*> ruleRows() const { return m_ruleRows; }
    QLabel* rulesEmptyLabel() const { return m_rulesEmpty; }
    QLineEdit* newWordField() const { return m_newWord; }
    QSlider* newWeightSlider() const { return m_newWeight; }
    QToolButton* addRuleButton() const { return m_addRule; }
    QPushButton* resetButton() const { return m_reset; }

private:
    void build();
    void retranslate();
    void sync();
    void syncRuleRows();
    QWidget* makeRuleRow(const TagWeightRule& rule);
    double ruleWeight(const QUuid& id) const;
    void setRuleWeight(const QUuid& id, double weight);
    void add();
    void updateAddButton();

    TagWeightStore& m_store;
    AppLanguage m_lang;
    bool m_syncing = false;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_presetCaption = nullptr;
    SegmentedControl* m_preset = nullptr;
    QMap<TagCategory, QLabel*> m_categoryNames;
    QMap<TagCategory, QSlider*> m_categorySliders;
    QMap<TagCategory, QLabel*> m_categoryValues;
    Stepper* m_minOccur = nullptr;
    QLabel* m_maxTagsCaption = nullptr;
    Stepper* m_maxTags = nullptr;
    QLabel* m_rulesTitle = nullptr;
    QLabel* m_rulesEmpty = nullptr;
    QVBoxLayout* m_ruleRowsLayout = nullptr;
    QList<QWidget*> m_ruleRows;
    QList<QUuid> m_ruleRowIds;
    QLineEdit* m_newWord = nullptr;
    QSlider* m_newWeight = nullptr;
    QLabel* m_newWeightValue = nullptr;
    QToolButton* m_addRule = nullptr;
    QLabel* m_rulesHint = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_footerHint = nullptr;
};
