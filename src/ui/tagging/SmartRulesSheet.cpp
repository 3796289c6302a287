/*
 * Edits smart rules and tag groups on two pages of a fixed-size modal dialog and writes the
 * visible page's list to its store on request. Rule edits travel from the row widgets through
 * signals into m_drafts, while the groups' working list lives in TagGroupsSection and is read back
 * when saving. m_ruleRows runs parallel to m_drafts, index by index, so whatever adds or removes
 * an entry in one must do the same in the other. Page and picker index 0 stands for rules and 1
 * for groups throughout.
 */
#include "tagging/SmartRulesSheet.h"

#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "tagging/TagGroupsSection.h"
#include "tagging/TagListField.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"
#include "widgets/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

// A tab's content scrolls when its rows outgrow the fixed sheet.
QScrollArea* scrolling(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    return area;
}

QPushButton* footerButton(QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setFont(StyleKit::smallControl());
    // Return in a text field belongs to the field, never to a button of the sheet.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

}  // namespace

// Both stores are held by reference and must outlive the sheet. The drafts are copied in the
// initialiser list because makeRulesPage() builds its rows from them.
SmartRulesSheet::SmartRulesSheet(ApplyRules applySmartRules, AppLanguage lang, SmartRulesStore& rulesStore,
                                 TagGroupsStore& groupsStore, QWidget* parent)
    : QDialog(parent), m_apply(std::move(applySmartRules)), m_lang(lang), m_rulesStore(rulesStore),
      m_groupsStore(groupsStore), m_drafts(rulesStore.rules())
{
    setFixedSize(kSize);
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_picker = new SegmentedControl(this);
    m_picker->setObjectName(QStringLiteral("tabPicker"));
    column->addWidget(m_picker);

    m_pages = new QStackedWidget(this);
    // The order of these two additions sets the page indexes that setTab() uses.
    m_pages->addWidget(scrolling(makeRulesPage(), m_pages));
    m_groups = new TagGroupsSection(groupsStore.groups(), m_lang);
    m_pages->addWidget(scrolling(m_groups, m_pages));
    // The pages take the flexible space; the footer stays at the bottom.
    column->addWidget(m_pages, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    m_applied = new QLabel(this);
    m_applied->setObjectName(QStringLiteral("appliedLabel"));
    m_applied->setFont(StyleKit::caption());
    StyleKit::setTextColor(m_applied, StyleKit::secondary(m_applied->palette()));
    footer->addWidget(m_applied, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_done = footerButton(this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    footer->addWidget(m_done, 0, Qt::AlignVCenter);
    m_save = footerButton(this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    StyleKit::makeProminent(m_save);
    footer->addWidget(m_save, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    connect(m_picker, &SegmentedControl::activated, this,
            [this](int index) { setTab(index == 0 ? RulesTab::rules : RulesTab::groups); });
    // Closing this way leaves both stores untouched; edits that were not saved stay in the working
    // lists and go with the sheet.
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_tab == RulesTab::groups) {
            saveGroups();
        } else {
            saveRules();
        }
    });

    // Runs once the pages, the groups section and the footer exist, since it dereferences them
    // all. It also gives the picker its items before one is selected.
    retranslate();
    m_picker->setCurrentIndex(0);
    updateFooter();
}

// Called from the constructor before the groups section and the footer exist, so nothing here may
// call retranslate() or updateFooter(). The labels get their texts later, from retranslate(). The
// page is returned without a parent, for scrolling() to hand to its area.
QWidget* SmartRulesSheet::makeRulesPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_rulesTitle = new QLabel(page);
    m_rulesTitle->setFont(StyleKit::headline());
    column->addWidget(m_rulesTitle);
    m_rulesExplain = new QLabel(page);
    m_rulesExplain->setObjectName(QStringLiteral("rulesExplain"));
    StyleKit::makeWrappingCaption(m_rulesExplain);
    column->addWidget(m_rulesExplain);
    m_rulesEmpty = new QLabel;
    m_rulesEmpty->setObjectName(QStringLiteral("rulesEmpty"));
    StyleKit::makeWrappingCaption(m_rulesEmpty);
    // The hint sits in a box of its own so that hiding the box also removes the 24 pixels above
    // and below the text.
    m_rulesEmptyBox = new QWidget(page);
    auto* emptyBox = new QVBoxLayout(m_rulesEmptyBox);
    emptyBox->setContentsMargins(0, 24, 0, 24);
    emptyBox->addWidget(m_rulesEmpty);
    column->addWidget(m_rulesEmptyBox);

    m_ruleRowsLayout = new QVBoxLayout;
    m_ruleRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_ruleRowsLayout->setSpacing(12);
    for (const SmartRule& rule : std::as_const(m_drafts)) appendRuleRow(rule);
    column->addLayout(m_ruleRowsLayout);

    m_addRule = StyleKit::smallButton(QStringLiteral("plus"), QStringLiteral(" "), page);
    m_addRule->setObjectName(QStringLiteral("addRuleButton"));
    column->addWidget(m_addRule, 0, Qt::AlignLeft);
    column->addStretch(1);
    connect(m_addRule, &QToolButton::clicked, this, &SmartRulesSheet::addRule);
    updateRulesEmptyHint();
    return page;
}

// Adds widgets only: the rule must already be in m_drafts at the position this row will take,
// which is the end of m_ruleRows. The fields are filled before their signals are connected, so the
// initial values are not written back as edits.
void SmartRulesSheet::appendRuleRow(const SmartRule& rule)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ruleRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    auto* required = new TagListField(l10n("rules.matchPlaceholder", m_lang), rule.requiredTags, row);
    required->setObjectName(QStringLiteral("requiredTagsField"));
    line->addWidget(required, 1, Qt::AlignVCenter);

    auto* arrow = new QLabel(row);
    arrow->setPixmap(StyleKit::symbol(QStringLiteral("arrow.right"), 10, StyleKit::secondary(arrow->palette()),
                                      devicePixelRatioF()));
    line->addWidget(arrow, 0, Qt::AlignVCenter);

    auto* add = new TagListField(l10n("rules.addPlaceholder", m_lang), rule.addTags, row);
    add->setObjectName(QStringLiteral("addTagsField"));
    line->addWidget(add, 1, Qt::AlignVCenter);

    auto* enabled = new ToggleSwitch(row);
    enabled->setObjectName(QStringLiteral("enabledSwitch"));
    enabled->setChecked(rule.enabled);
    enabled->setAccessibleName(l10n("rules.enabled", m_lang));
    line->addWidget(enabled, 0, Qt::AlignVCenter);

    auto* remove = StyleKit::smallButton(QStringLiteral("trash"), QString(), row);
    remove->setObjectName(QStringLiteral("deleteRuleButton"));
    line->addWidget(remove, 0, Qt::AlignVCenter);

    // Looks the row up when a signal arrives, not when the row is built, because deletions shift
    // positions. With three rows, deleting the first makes the last row write to draft 1 instead
    // of 2. A row already taken out of the list gives -1, and its edit is dropped.
    const auto at = [this, row]() { return m_ruleRows.indexOf(row); };
    connect(required, &TagListField::tagsChanged, this, [this, at](const QStringList& tags) {
        if (const qsizetype i = at(); i >= 0) m_drafts[i].requiredTags = tags;
    });
    connect(add, &TagListField::tagsChanged, this, [this, at](const QStringList& tags) {
        if (const qsizetype i = at(); i >= 0) m_drafts[i].addTags = tags;
    });
    connect(enabled, &ToggleSwitch::toggled, this, [this, at](bool on) {
        if (const qsizetype i = at(); i >= 0) m_drafts[i].enabled = on;
    });
    // Copied because `rule` is a reference that need not live as long as the button's handler.
    const QUuid id = rule.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { removeRule(id); });

    m_ruleRowsLayout->addWidget(row);
    row->show();
    m_ruleRows.append(row);
}

QList<TagGroup> SmartRulesSheet::groupDrafts() const { return m_groups->drafts(); }

// Serves picker clicks and outside callers alike, keeping picker, page and m_tab in step. m_tab
// also decides what the save button stores and whether the footer shows the count.
void SmartRulesSheet::setTab(RulesTab tab)
{
    m_tab = tab;
    m_picker->setCurrentIndex(tab == RulesTab::rules ? 0 : 1);
    m_pages->setCurrentIndex(tab == RulesTab::rules ? 0 : 1);
    updateFooter();
}

void SmartRulesSheet::setLanguage(AppLanguage lang)
{
    if (lang == m_lang) return;
    // Set before retranslate(), which reads it for each text, including the count in the footer.
    m_lang = lang;
    m_groups->setLanguage(lang);
    retranslate();
}

void SmartRulesSheet::retranslate()
{
    m_picker->setItems({l10n("rules.tab", m_lang), l10n("groups.tab", m_lang)});
    m_rulesTitle->setText(l10n("rules.title", m_lang));
    m_rulesExplain->setText(l10n("rules.explain", m_lang));
    m_rulesEmpty->setText(l10n("rules.empty", m_lang));
    m_addRule->setText(StyleKit::buttonText(l10n("rules.add", m_lang)));
    m_done->setText(StyleKit::buttonText(l10n("rules.done", m_lang)));
    m_save->setText(StyleKit::buttonText(l10n("rules.save", m_lang)));
    for (QWidget* row : std::as_const(m_ruleRows)) {
        // A row holds two TagListFields, so they are told apart by object name. The results are
        // used unchecked: these names must match the ones given in appendRuleRow().
        row->findChild<TagListField*>(QStringLiteral("requiredTagsField"))->setPlaceholder(l10n("rules.matchPlaceholder", m_lang));
        row->findChild<TagListField*>(QStringLiteral("addTagsField"))->setPlaceholder(l10n("rules.addPlaceholder", m_lang));
        row->findChild<ToggleSwitch*>()->setAccessibleName(l10n("rules.enabled", m_lang));
    }
    updateFooter();
}

void SmartRulesSheet::addRule()
{
    // One object goes to both the list and the row, so the row's delete button carries the id of
    // its draft. Until both sides have tags, saveRules() leaves the new rule out.
    const SmartRule rule;
    m_drafts.append(rule);
    appendRuleRow(rule);
    updateRulesEmptyHint();
}

void SmartRulesSheet::removeRule(const QUuid& id)
{
    // Walks from the end so that a removal does not shift entries still to be visited, and takes
    // the row at the same index to keep the lists parallel. For ids A, B, A, removing A drops
    // index 2, then 0, and leaves B with its own row. An unknown id removes nothing.
    for (qsizetype i = m_drafts.size() - 1; i >= 0; --i) {
        if (m_drafts.at(i).id != id) continue;
        m_drafts.removeAt(i);
        QWidget* row = m_ruleRows.takeAt(i);
        // The row's own button may have sent this: it goes once the event is done.
        row->hide();
        row->deleteLater();
    }
    updateRulesEmptyHint();
}

void SmartRulesSheet::saveRules()
{
    QList<SmartRule> kept;
    for (const SmartRule& rule : std::as_const(m_drafts)) {
        // Of the drafts [a] to [b], [a] to [] and [] to [b], only the first is kept; the other two
        // stay on screen as unfinished rows.
        if (!rule.requiredTags.isEmpty() && !rule.addTags.isEmpty()) kept.append(rule);
    }
    m_rulesStore.setRules(kept);
    m_rulesStore.save();
    // Applies the same filtered list that was just stored. Without a callback the count is 0,
    // which is still a value, so the footer shows it.
    m_appliedCount = m_apply ? m_apply(kept) : 0;
    updateFooter();
}

void SmartRulesSheet::saveGroups()
{
    QList<TagGroup> kept;
    // Each group is a copy, so the name filled in below reaches the store but not the text field.
    for (TagGroup group : m_groups->drafts()) {
        if (Text::trimmedWhitespace(group.name).isEmpty()) group.name = group.tags.isEmpty() ? QString() : group.tags.first();
        if (group.tags.size() > 1) kept.append(group);
    }
    m_groupsStore.setGroups(kept);
    m_groupsStore.save();
    // Forgets the last rule run, so its count does not come back when the user returns to the
    // rules tab.
    m_appliedCount.reset();
    updateFooter();
}

void SmartRulesSheet::updateFooter()
{
    // Tests whether a count exists, not whether it is above zero. The count outlives a tab change:
    // it is hidden on the groups tab and returns with the rules tab. The dereference below relies
    // on this test.
    const bool shown = m_appliedCount && m_tab == RulesTab::rules;
    m_applied->setText(shown ? L10n::t(QStringLiteral("rules.applied"), {QString::number(*m_appliedCount)}, m_lang)
                             : QString());
    m_applied->setVisible(shown);
}

// Goes by the drafts, not the widgets, so the hint returns as soon as the last rule is removed,
// even while its row still awaits deletion.
void SmartRulesSheet::updateRulesEmptyHint() { m_rulesEmptyBox->setVisible(m_drafts.isEmpty()); }
