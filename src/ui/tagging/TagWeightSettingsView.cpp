/*
 * Builds the controls for tuning tag weights and keeps them in step with a TagWeightStore. A user
 * action goes from the control to the store; the store's change signals come back to sync, which
 * writes the stored values into the controls. The category and rule sliders count whole steps, so
 * their handlers divide by 20 or 10 and sync multiplies by the same number. While sync runs,
 * m_syncing keeps these sliders from writing rounded values back.
 */
#include "tagging/TagWeightSettingsView.h"

#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "tagging/TagWeightPreset.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"
#include "widgets/Stepper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain HLine frame is drawn in the WindowText colour, so that role carries the line's tint.
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, StyleKit::primary(p, 0.12));
    line->setPalette(p);
    return line;
}

// The fixed width and right alignment keep the slider beside it from shifting when the number
// changes.
QLabel* valueLabel(int width, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(StyleKit::caption());
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StyleKit::setTextColor(label, StyleKit::secondary(label->palette()));
    return label;
}

QSlider* slider(int steps, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, steps);
    s->setSingleStep(1);
    // QSlider pages by 10 unless told otherwise, which would jump over a quarter or more of these
    // short ranges.
    s->setPageStep(1);
    return s;
}

// Category weights lie on a 0.05 grid and need two decimals, rule weights on a 0.1 grid and need
// one. Any value of decimals other than 2 gives one.
QString format(double value, int decimals) { return QString::asprintf(decimals == 2 ? "%.2f" : "%.1f", value); }

// Slider positions are whole steps; a stored value off the grid shows at its nearest step.
int stepOf(double value, int perUnit) { return static_cast<int>(std::lround(value * perUnit)); }

}  // namespace

// The store is held by reference and must outlive the view. The order of the three calls matters:
// retranslate needs the widgets from build, and sync selects a preset among the segments that
// retranslate has put in.
TagWeightSettingsView::TagWeightSettingsView(TagWeightStore& store, AppLanguage lang, QWidget* parent)
    : QWidget(parent), m_store(store), m_lang(lang)
{
    build();
    retranslate();
    sync();
    // All six changes run the same full sync. The braced list makes auto deduce a single pointer
    // type, so a signal added here must have the same signature as the others.
    for (auto signal : {&TagWeightStore::weightsChanged, &TagWeightStore::rulesChanged,
                        &TagWeightStore::minOccurrencesChanged, &TagWeightStore::maxTagsPerFileChanged,
                        &TagWeightStore::scanCharacterLimitChanged, &TagWeightStore::presetChanged}) {
        connect(&m_store, signal, this, &TagWeightSettingsView::sync);
    }
}

// Runs once, from the constructor. It creates the widgets and their connections; the words come
// later from retranslate and the stored values from sync.
void TagWeightSettingsView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(3);
    m_title = new QLabel(this);
    m_title->setFont(StyleKit::headline());
    header->addWidget(m_title);
    m_subtitle = new QLabel(this);
    StyleKit::makeWrappingCaption(m_subtitle);
    header->addWidget(m_subtitle);
    column->addLayout(header);

    // Preset row.
    auto* presetRow = new QVBoxLayout;
    presetRow->setSpacing(6);
    m_presetCaption = new QLabel(this);
    m_presetCaption->setFont(StyleKit::subheadline());
    presetRow->addWidget(m_presetCaption);
    m_preset = new SegmentedControl(this);
    m_preset->setObjectName(QStringLiteral("presetPicker"));
    presetRow->addWidget(m_preset);
    column->addLayout(presetRow);
    // The segment index is a position in allCases: retranslate fills the segments by walking that
    // list, and sync finds the current one with indexOf on it.
    connect(m_preset, &SegmentedControl::activated, this,
            [this](int index) { m_store.applyPreset(TagWeightPresets::allCases().at(index)); });

    column->addWidget(divider(this));

    // Category rows.
    auto* categories = new QVBoxLayout;
    categories->setSpacing(8);
    for (const TagCategory category : TagCategories::adjustable()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* name = new QLabel(this);
        name->setFixedWidth(92);
        name->setFont(StyleKit::body());
        name->setWordWrap(true);
        row->addWidget(name, 0, Qt::AlignVCenter);
        auto* s = slider(kCategorySteps, this);
        s->setObjectName(QStringLiteral("categorySlider.") + TagCategories::rawValue(category));
        row->addWidget(s, 1, Qt::AlignVCenter);
        auto* value = valueLabel(40, this);
        row->addWidget(value, 0, Qt::AlignVCenter);
        categories->addLayout(row);
        // Kept by category, so that retranslate and sync can find each row's widgets again.
        m_categoryNames.insert(category, name);
        m_categorySliders.insert(category, s);
        m_categoryValues.insert(category, value);
        // Step 27 stores 1.35. The guard matters for stored values off the grid: sync shows 0.52
        // at step 10 (10.4 rounded), and without the guard the resulting valueChanged would
        // overwrite 0.52 with 0.5.
        connect(s, &QSlider::valueChanged, this, [this, category](int step) {
            if (!m_syncing) m_store.setWeight(step / 20.0, category);
        });
    }
    column->addLayout(categories);

    column->addWidget(divider(this));

    // Thresholds.
    auto* thresholds = new QVBoxLayout;
    thresholds->setSpacing(8);
    m_minOccur = new Stepper(this);
    m_minOccur->setObjectName(QStringLiteral("minOccurrencesStepper"));
    m_minOccur->setRange(1, 5);
    m_minOccur->setStep(1);
    // The label gets its text from sync, which joins the caption and the number; there is no
    // separate caption as there is for the tag cap below.
    m_minOccur->label()->setFont(StyleKit::subheadline());
    thresholds->addWidget(m_minOccur, 0, Qt::AlignLeft);
    connect(m_minOccur, &Stepper::valueChanged, this, [this](int v) { m_store.setMinOccurrences(v); });
    auto* capRow = new QHBoxLayout;
    m_maxTagsCaption = new QLabel(this);
    m_maxTagsCaption->setFont(StyleKit::subheadline());
    capRow->addWidget(m_maxTagsCaption, 0, Qt::AlignVCenter);
    capRow->addStretch(1);
    m_maxTags = new Stepper(this);
    m_maxTags->setObjectName(QStringLiteral("maxTagsStepper"));
    // 0 is a valid setting, which sync shows as unlimited; above it the cap moves in fours up to
    // 64.
    m_maxTags->setRange(0, 64);
    m_maxTags->setStep(4);
    m_maxTags->label()->setFont(StyleKit::subheadline());
    // A fixed width keeps the row steady when the text changes between a number and the word for
    // no limit.
    m_maxTags->label()->setFixedWidth(56);
    m_maxTags->label()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    capRow->addWidget(m_maxTags, 0, Qt::AlignVCenter);
    thresholds->addLayout(capRow);
    connect(m_maxTags, &Stepper::valueChanged, this, [this](int v) { m_store.setMaxTagsPerFile(v); });
    column->addLayout(thresholds);

    column->addWidget(divider(this));

    // Custom rules.
    auto* rules = new QVBoxLayout;
    rules->setSpacing(8);
    m_rulesTitle = new QLabel(this);
    m_rulesTitle->setFont(StyleKit::subheadline());
    rules->addWidget(m_rulesTitle);
    m_rulesEmpty = new QLabel(this);
    m_rulesEmpty->setObjectName(QStringLiteral("rulesEmpty"));
    m_rulesEmpty->setFont(StyleKit::caption());
    StyleKit::setTextColor(m_rulesEmpty, StyleKit::secondary(m_rulesEmpty->palette()));
    rules->addWidget(m_rulesEmpty);
    // Rule rows get a layout of their own, so that rows added later by syncRuleRows land between
    // the empty note and the line for a new rule.
    m_ruleRowsLayout = new QVBoxLayout;
    m_ruleRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_ruleRowsLayout->setSpacing(8);
    rules->addLayout(m_ruleRowsLayout);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_newWord = new QLineEdit(this);
    m_newWord->setObjectName(QStringLiteral("newWordField"));
    m_newWord->setFixedWidth(140);
    m_newWord->setFont(StyleKit::body());
    addRow->addWidget(m_newWord, 0, Qt::AlignVCenter);
    m_newWeight = slider(kRuleSteps, this);
    m_newWeight->setObjectName(QStringLiteral("newWeightSlider"));
    m_newWeight->setFixedWidth(100);
    // Position 15 means 1.5, the same start value that add restores. It is set before valueChanged
    // is connected, so the label beside it gets its first text by hand below.
    m_newWeight->setValue(15);
    addRow->addWidget(m_newWeight, 0, Qt::AlignVCenter);
    m_newWeightValue = valueLabel(32, this);
    m_newWeightValue->setObjectName(QStringLiteral("newWeightValue"));
    m_newWeightValue->setText(format(newWeight(), 1));
    addRow->addWidget(m_newWeightValue, 0, Qt::AlignVCenter);
    m_addRule = new QToolButton(this);
    m_addRule->setObjectName(QStringLiteral("addRuleButton"));
    m_addRule->setAutoRaise(true);
    m_addRule->setIconSize(QSize(14, 14));
    m_addRule->setIcon(StyleKit::symbolIcon(QStringLiteral("plus.circle"), 14, StyleKit::accent(palette())));
    addRow->addWidget(m_addRule, 0, Qt::AlignVCenter);
    addRow->addStretch(1);
    rules->addLayout(addRow);
    connect(m_newWord, &QLineEdit::textChanged, this, &TagWeightSettingsView::updateAddButton);
    // This slider only prepares a new rule: its weight does not reach the store until add runs.
    connect(m_newWeight, &QSlider::valueChanged, this, [this] { m_newWeightValue->setText(format(newWeight(), 1)); });
    connect(m_addRule, &QToolButton::clicked, this, &TagWeightSettingsView::add);
    // No textChanged has reached the button yet, so its first state is set here.
    updateAddButton();

    m_rulesHint = new QLabel(this);
    StyleKit::makeWrappingCaption(m_rulesHint);
    rules->addWidget(m_rulesHint);
    column->addLayout(rules);

    // Footer.
    auto* footer = new QHBoxLayout;
    m_reset = new QPushButton(this);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    // In a dialog a push button is otherwise an auto-default button, and Return in a text field
    // could trigger the reset.
    m_reset->setAutoDefault(false);
    footer->addWidget(m_reset, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_footerHint = new QLabel(this);
    m_footerHint->setFont(StyleKit::caption());
    StyleKit::setTextColor(m_footerHint, StyleKit::tertiary(m_footerHint->palette()));
    footer->addWidget(m_footerHint, 0, Qt::AlignVCenter);
    column->addLayout(footer);
    // Reset amounts to choosing the balanced preset, through the same store call that the picker
    // makes.
    connect(m_reset, &QPushButton::clicked, this, [this] { m_store.applyPreset(TagWeightPreset::balanced); });
}

void TagWeightSettingsView::setLanguage(AppLanguage lang)
{
    if (lang == m_lang) return;
    m_lang = lang;
    retranslate();
    sync();
}

// Sets the texts that depend on the language alone. Both callers run sync afterwards, which writes
// the two stepper labels, where words and values mix, and selects the preset again after the
// segments have been replaced.
void TagWeightSettingsView::retranslate()
{
    m_title->setText(l10n("weight.title", m_lang));
    m_subtitle->setText(l10n("weight.subtitle", m_lang));
    m_presetCaption->setText(l10n("weight.preset", m_lang));
    QStringList segments;
    for (const TagWeightPreset preset : TagWeightPresets::allCases()) segments.append(TagWeightPresets::displayName(preset, m_lang));
    m_preset->setItems(segments);
    for (auto it = m_categoryNames.cbegin(); it != m_categoryNames.cend(); ++it) {
        it.value()->setText(TagCategories::displayName(it.key(), m_lang));
    }
    m_maxTagsCaption->setText(l10n("weight.maxTags", m_lang));
    m_rulesTitle->setText(l10n("weight.custom.title", m_lang));
    m_rulesEmpty->setText(l10n("weight.custom.empty", m_lang));
    m_newWord->setPlaceholderText(l10n("weight.custom.word", m_lang));
    m_rulesHint->setText(l10n("weight.custom.hint", m_lang));
    m_reset->setText(StyleKit::buttonText(l10n("weight.reset", m_lang)));
    m_footerHint->setText(l10n("weight.hint", m_lang));
}

// Shows the store's values; only user actions write back.
void TagWeightSettingsView::sync()
{
    // A slider emits valueChanged during setValue itself, so a flag raised for the length of this
    // function is enough for the handlers to tell these changes from a user's drag.
    m_syncing = true;
    m_preset->setCurrentIndex(static_cast<int>(TagWeightPresets::allCases().indexOf(m_store.preset())));
    for (const TagCategory category : TagCategories::adjustable()) {
        const double w = m_store.weight(category);
        // The slider goes to the nearest step while the label prints the stored value: 0.52 puts
        // the slider at 10 and still reads 0.52.
        m_categorySliders.value(category)->setValue(stepOf(w, 20));
        m_categoryValues.value(category)->setText(format(w, 2));
    }
    const int minOccur = m_store.minOccurrences();
    m_minOccur->setValue(minOccur);
    // The separator is the full-width colon, whatever the language.
    m_minOccur->label()->setText(l10n("weight.minOccur", m_lang) + QStringLiteral("\uFF1A") + QString::number(minOccur));
    const int cap = m_store.maxTagsPerFile();
    m_maxTags->setValue(cap);
    m_maxTags->label()->setText(cap == 0 ? l10n("weight.maxTags.unlimited", m_lang) : QString::number(cap));
    syncRuleRows();
    m_syncing = false;
}

// Brings the rule rows in line with the store. After the rebuild step m_ruleRows, m_ruleRowIds and
// the store's rules share one order, so index i means the same rule in all three.
void TagWeightSettingsView::syncRuleRows()
{
    const TagWeightStore::Rules rules = m_store.rules();
    // The ids are compared in order, so moving a rule rebuilds the rows just as adding or removing
    // one does.
    QList<QUuid> ids;
    for (const TagWeightRule& rule : rules) ids.append(rule.id);
    // Rows are rebuilt only when the list of rules changes; a weight change updates its row in
    // place, so a slider being dragged stays under the pointer.
    if (ids != m_ruleRowIds) {
        for (QWidget* row : std::as_const(m_ruleRows)) {
            // A click on a row's remove button can lead here while that button is still handling
            // it, so the row is deleted later. Until then it is hidden, and a box layout gives
            // hidden widgets no room.
            row->hide();
            row->deleteLater();
        }
        m_ruleRows.clear();
        for (const TagWeightRule& rule : rules) {
            QWidget* row = makeRuleRow(rule);
            m_ruleRowsLayout->addWidget(row);
            // Needed when the pane is already on screen, since new children start hidden.
            row->show();
            m_ruleRows.append(row);
        }
        m_ruleRowIds = ids;
    }
    for (qsizetype i = 0; i < rules.size(); ++i) {
        QWidget* row = m_ruleRows.at(i);
        const double w = ruleWeight(ids.at(i));
        auto* s = row->findChild<QSlider*>(QStringLiteral("ruleSlider"));
        // Silences the slider in addition to m_syncing: a weight of 1.23 shows at step 12, and the
        // move must not store 1.2 in its place.
        const QSignalBlocker block(s);
        s->setValue(stepOf(w, 10));
        row->findChild<QLabel*>(QStringLiteral("ruleValue"))->setText(format(w, 1));
        auto* word = row->findChild<QLabel*>(QStringLiteral("ruleWord"));
        // The label's fixed width is in force before the first layout pass, so width() can be used
        // even for a row made a moment ago. The tooltip carries the full word.
        word->setText(word->fontMetrics().elidedText(rules.at(i).word, Qt::ElideRight, word->width()));
        word->setToolTip(rules.at(i).word);
    }
    m_rulesEmpty->setVisible(rules.isEmpty());
}

// Builds a row without its values: syncRuleRows fills in the word, the slider position and the
// number, and finds these parts by object name, so the names must match in both places. The caller
// adds the row to the layout and shows it.
QWidget* TagWeightSettingsView::makeRuleRow(const TagWeightRule& rule)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("ruleRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* word = new QLabel(row);
    word->setObjectName(QStringLiteral("ruleWord"));
    word->setTextFormat(Qt::PlainText);
    word->setFont(StyleKit::body());
    word->setFixedWidth(92);
    line->addWidget(word, 0, Qt::AlignVCenter);
    auto* s = slider(kRuleSteps, row);
    s->setObjectName(QStringLiteral("ruleSlider"));
    s->setFixedWidth(120);
    line->addWidget(s, 0, Qt::AlignVCenter);
    auto* value = valueLabel(32, row);
    value->setObjectName(QStringLiteral("ruleValue"));
    line->addWidget(value, 0, Qt::AlignVCenter);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("ruleRemove"));
    remove->setAutoRaise(true);
    remove->setIconSize(QSize(14, 14));
    remove->setIcon(StyleKit::symbolIcon(QStringLiteral("minus.circle"), 14, StyleKit::secondary(palette())));
    line->addWidget(remove, 0, Qt::AlignVCenter);
    line->addStretch(1);
    // The id is copied because the handlers live longer than the rule reference. An index would
    // not do: it would point at another rule once an earlier one is removed.
    const QUuid id = rule.id;
    connect(s, &QSlider::valueChanged, this, [this, id](int step) {
        // Step 12 stores 1.2.
        if (!m_syncing) setRuleWeight(id, step / 10.0);
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { m_store.removeRule(id); });
    return row;
}

// Searches the store's present list; an id that is not in it gives 1.0.
double TagWeightSettingsView::ruleWeight(const QUuid& id) const
{
    for (const TagWeightRule& rule : m_store.rules()) {
        if (rule.id == id) return rule.weight;
    }
    return 1.0;
}

void TagWeightSettingsView::setRuleWeight(const QUuid& id, double weight)
{
    // The list is copied, changed in one place and set as a whole; an unknown id writes nothing.
    // The ids stay as they were, so a sync that follows updates the row in place and does not
    // interrupt a drag.
    TagWeightStore::Rules rules = m_store.rules();
    for (TagWeightRule& rule : rules) {
        if (rule.id != id) continue;
        rule.weight = weight;
        m_store.setRules(rules);
        return;
    }
}

QString TagWeightSettingsView::newWord() const { return m_newWord->text(); }

double TagWeightSettingsView::newWeight() const { return m_newWeight->value() / 10.0; }

void TagWeightSettingsView::add()
{
    // The word is passed on as typed, without trimming here. Clearing the field then runs
    // updateAddButton, and moving the slider back refreshes its number, both through the
    // connections made in build.
    m_store.addRule(m_newWord->text(), newWeight());
    m_newWord->clear();
    m_newWeight->setValue(15);
}

// Keeps add from running with a blank word, since the button's click is the one connection that
// leads to it.
void TagWeightSettingsView::updateAddButton() { m_addRule->setEnabled(!Text::isBlank(m_newWord->text())); }
