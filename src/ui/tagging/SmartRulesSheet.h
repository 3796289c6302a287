#pragma once

#include "l10n/AppLanguage.h"
#include "l10n/LanguageStore.h"
#include "tagging/SmartRule.h"
#include "tagging/SmartRulesStore.h"
#include "tagging/TagGroup.h"
#include "tagging/TagGroupsStore.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SegmentedControl;
class TagGroupsSection;

// The sheet in which the user edits the smart rules and the tag groups of the open workspace.
// Both lists are working copies taken from the stores when the sheet is made; "Save & Apply"
// stores the visible tab's list (rules are then applied to every file at once, and the number
// of files changed is shown); "Done" closes without saving.
class SmartRulesSheet : public QDialog {
    Q_OBJECT
public:
    enum class RulesTab { rules, groups };

    // Applies a rule list to every file of the workspace and returns the number of files that
    // received tags: the vault store's rule run.
    using ApplyRules = std::function<int(const QList<SmartRule>&)>;

    explicit SmartRulesSheet(ApplyRules applySmartRules, AppLanguage lang = LanguageStore::shared().language(),
                             SmartRulesStore& rulesStore = SmartRulesStore::shared(),
                             TagGroupsStore& groupsStore = TagGroupsStore::shared(), QWidget* parent = nullptr);

    static constexpr QSize kSize{580, 430};

    QList<SmartRule> drafts() const { return m_drafts; }
    QList<TagGroup> groupDrafts() const;
    std::optional<int> appliedCount() const { return m_appliedCount; }
    RulesTab tab() const { return m_tab; }
    void setTab(RulesTab tab);
    AppLanguage language() const { return m_lang; }
    void setLanguage(AppLanguage lang);

    // Appends a new rule (new id, both lists empty, enabled).
    void addRule();
    // Removes every rule with this id from the working list.
    void removeRule(const QUuid& id);
    // Stores the rules with both sides non-empty (switched-off ones included) and applies them;
    // the working list keeps every row.
    void saveRules();
    // Stores the groups of more than one tag, an unnamed group named after its first tag; the
    // working list keeps every row as typed.
    void saveGroups();

    // The rule rows in list order (each: condition field, arrow, added-tags field, switch,
    // delete button).
    QList<QWidget*> ruleRows() const { return m_ruleRows; }
    TagGroupsSection* groupsSection() const { return m_groups; }
    SegmentedControl* tabPicker() const { return m_picker; }
    QLabel* appliedLabel() const { return m_applied; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* doneButton() const { return m_done; }
    QToolButton* addRuleButton() const { return m_addRule; }

private:
    QWidget* makeRulesPage();
    // Builds the row of one rule and adds it below the others.
    void appendRuleRow(const SmartRule& rule);
    void retranslate();
    void updateFooter();
    void updateRulesEmptyHint();

    ApplyRules m_apply;
    AppLanguage m_lang;
    SmartRulesStore& m_rulesStore;
    TagGroupsStore& m_groupsStore;
    QList<SmartRule> m_drafts;
    std::optional<int> m_appliedCount;
    RulesTab m_tab = RulesTab::rules;

    SegmentedControl* m_picker = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_rulesTitle = nullptr;
    QLabel* m_rulesExplain = nullptr;
    QLabel* m_rulesEmpty = nullptr;
    QWidget* m_rulesEmptyBox = nullptr;
    QVBoxLayout* m_ruleRowsLayout = nullptr;
    QToolButton* m_addRule = nullptr;
    QList<QWidget*> m_ruleRows;
    TagGroupsSection* m_groups = nullptr;
    QLabel* m_applied = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_save = nullptr;
};
