/*
 * Lets the user choose between the cloud and the local engine and edit the cloud provider's
 * settings. The widgets are built once and afterwards only shown, hidden and refilled by sync,
 * which reads the shared draft and the engine choice kept here. Edits go the other way: a field, a
 * chip or the model menu calls the draft, and the draft's changed signal brings sync back. The
 * engine choice does not pass through the draft and is stored at once.
 */
#include "settings/AIEngineTab.h"

#include "dreams/CapsuleButton.h"
#include "engines/AIEngineType.h"
#include "engines/LLMProviderPreset.h"
#include "l10n/L10n.h"
#include "app/ChromeTextField.h"
#include "settings/LocalEngineSection.h"
#include "settings/SettingsRows.h"
#include "shell/ThemeStore.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/BusySpinner.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using SettingsRows::columnOf;
using SettingsRows::columnWidget;

namespace {

constexpr int kEngineMaxWidth = 480;
const QString kCloud = QStringLiteral("cloud");
const QString kLocal = QStringLiteral("local");

// Fixes the order of the chips, with the custom one last. buildChipGrid creates the chips from
// this list and syncChips matches them to it by index, so both have to use the same order.
QList<LLMProviderPreset> chipPresets()
{
    QList<LLMProviderPreset> presets = LLMProviderPreset::all();
    presets.append(LLMProviderPreset::custom());
    return presets;
}

// A selected chip is white on the accent colour. The others take a faint tint that contrasts with
// the theme, white on dark and black on light, at 6 percent for the fill and 18 or 16 percent for
// the outline.
CapsuleButton::Look chipLook(bool selected, bool dark, const QPalette& palette)
{
    const QMargins padding(10, 5, 10, 5);
    if (selected) {
        QColor fill = StyleKit::accent(palette);
        fill.setAlphaF(0.85f);
        return {Qt::white, fill, StyleKit::accent(palette), padding};
    }
    const QColor base = dark ? QColor(Qt::white) : QColor(Qt::black);
    QColor fill = base;
    fill.setAlphaF(0.06f);
    QColor outline = base;
    outline.setAlphaF(dark ? 0.18f : 0.16f);
    return {StyleKit::primary(palette), fill, outline, padding};
}

// A plain text button in the caption font that takes no focus.
QToolButton* plainButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(StyleKit::buttonText(text));
    button->setFont(StyleKit::caption());
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCursor(Qt::PointingHandCursor);
    // Flush with the captions and fields it stands beside.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    return button;
}

QLineEdit* chromeField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    ChromeTextField::apply(field);
    return field;
}

}  // namespace

AIEngineTab::AIEngineTab(std::shared_ptr<CloudSettingsDraft> draft, AppLanguage lang, QWidget* parent)
    : QWidget(parent), m_draft(std::move(draft)), m_lang(lang), m_engineRaw(AIEngineTypes::storedChoiceRaw())
{
    // The key page button reads this member at the time of the click, so an opener set later takes
    // effect without connecting again.
    m_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    build();
    // Has to follow build, as it writes to the widgets created there; it also gives them their
    // first values and visibility.
    sync();
    connect(m_draft.get(), &CloudSettingsDraft::changed, this, &AIEngineTab::sync);
    // The chips' colours are computed values, so they have to be set anew when the theme changes.
    connect(&ThemeStore::shared(), &ThemeStore::modeChanged, this, &AIEngineTab::syncChips);
}

void AIEngineTab::setLinkOpener(LinkOpener opener)
{
    m_opener = std::move(opener);
    // Passes on the member, since the parameter has been moved from. The local section exists by
    // now because the constructor runs build.
    m_local->setLinkOpener(m_opener);
}

void AIEngineTab::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto t = [this](const char* key) { return L10n::t(QString::fromLatin1(key), m_lang); };

    // 1. What this tab is about.
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(SettingsRows::headline(this, t("llm.title")));
    m_llmHint = SettingsRows::caption(this, QColor(), t("llm.hint"));
    m_llmHint->setFont(StyleKit::callout());
    header->addWidget(m_llmHint);
    column->addLayout(header);

    // 2. The engine choice, with the local engine right under it.
    auto* engine = new QVBoxLayout;
    engine->setSpacing(8);
    engine->addWidget(SettingsRows::headline(this, t("settings.engineTitle")));
    m_engine = new SegmentedControl(this);
    m_engine->setObjectName(QStringLiteral("enginePicker"));
    // The order counts: chooseEngine and sync take index 0 as cloud and index 1 as local.
    m_engine->setItems({t("settings.engineCloud"), t("settings.engineLocal")});
    m_engine->setMaximumWidth(kEngineMaxWidth);
    connect(m_engine, &SegmentedControl::activated, this, &AIEngineTab::chooseEngine);
    engine->addWidget(m_engine);
    m_local = new LocalEngineSection(m_lang, this);
    engine->addWidget(m_local);
    column->addLayout(engine);

    // 3. The cloud provider.
    m_cloud = columnWidget(this, 16);
    // The builders parent their blocks to m_cloud, so it has to exist before the first of them
    // runs.
    columnOf(m_cloud)->addWidget(buildChipGrid());
    columnOf(m_cloud)->addWidget(buildKeyField());
    columnOf(m_cloud)->addWidget(buildModelBlock());
    columnOf(m_cloud)->addWidget(buildURLField());
    m_addressHint = SettingsRows::caption(m_cloud);
    m_addressHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    columnOf(m_cloud)->addWidget(m_addressHint);
    column->addWidget(m_cloud);

    // 4. The status line, under either engine.
    m_status = SettingsRows::caption(this);
    m_status->setObjectName(QStringLiteral("llmStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_status);
}

// Makes one chip per preset in a grid. They start out in the unselected light look; the sync after
// build gives them their real one.
QWidget* AIEngineTab::buildChipGrid()
{
    QWidget* block = columnWidget(m_cloud, 8);
    columnOf(block)->addWidget(SettingsRows::caption(block, QColor(), L10n::t(QStringLiteral("llm.presets"), m_lang)));
    auto* gridHost = new QWidget(block);
    auto* grid = new AdaptiveGridLayout(kChipMinWidth, kChipSpacing, gridHost);
    for (const LLMProviderPreset& preset : chipPresets()) {
        auto* chip = new CapsuleButton(L10n::t(preset.titleKey, m_lang), chipLook(false, false, palette()), gridHost);
        chip->setFont(StyleKit::smallControl());
        chip->setProperty("presetId", preset.id);
        // The preset is captured by value, because the list the loop walks is a temporary that is
        // gone when a click comes. The custom chip is told apart by its id and takes its own call
        // on the draft.
        connect(chip, &CapsuleButton::clicked, this, [this, preset] {
            if (preset.id == LLMProviderPreset::custom().id)
                m_draft->applyCustom();
            else
                m_draft->apply(preset, true);
        });
        grid->addWidget(chip);
        m_chips.append(chip);
    }
    columnOf(block)->addWidget(gridHost);
    return block;
}

// Builds a caption with a text field below it. The block is the return value, while the field
// comes back through the reference, so a caller can pass its member and wire it up right after.
QWidget* AIEngineTab::fieldBlock(const char* captionKey, QLineEdit*& field)
{
    QWidget* block = columnWidget(m_cloud, 4);
    columnOf(block)->addWidget(SettingsRows::caption(block, QColor(), L10n::t(QString::fromLatin1(captionKey), m_lang)));
    field = chromeField(block);
    columnOf(block)->addWidget(field);
    return block;
}

QWidget* AIEngineTab::buildKeyField()
{
    QWidget* block = fieldBlock("llm.apiKey", m_key);
    m_key->setObjectName(QStringLiteral("apiKeyField"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(L10n::t(QStringLiteral("llm.placeholderKey"), m_lang));
    // textEdited reports the user's edits but not setText, so a refill by follow does not go back
    // into the draft.
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString& text) { m_draft->setApiKey(text); });
    m_keyPage = plainButton(L10n::t(QStringLiteral("llm.getKey"), m_lang), block);
    QPalette linkPalette = m_keyPage->palette();
    linkPalette.setColor(QPalette::ButtonText, StyleKit::accent(palette()));
    m_keyPage->setPalette(linkPalette);
    connect(m_keyPage, &QToolButton::clicked, this, [this] {
        // Only a secure page address goes to the browser.
        const auto page = m_draft->keyPage();
        // QUrl keeps the scheme in lower case, so a plain comparison is enough. Without a page the
        // click does nothing.
        if (page && page->scheme() == QLatin1String("https")) m_opener(*page);
    });
    columnOf(block)->addWidget(m_keyPage, 0, Qt::AlignLeft);
    return block;
}

// Creates all the forms of model entry, one below the other; syncModelBlock then shows the one
// that the draft's model form names. The two typed fields and the menu write to the same model in
// the draft.
QWidget* AIEngineTab::buildModelBlock()
{
    QWidget* block = columnWidget(m_cloud, 4);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(SettingsRows::caption(block, QColor(), L10n::t(QStringLiteral("llm.model"), m_lang)));
    head->addStretch(1);
    m_refresh = plainButton(L10n::t(QStringLiteral("llm.refreshModels"), m_lang), block);
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_draft->startRefresh(); });
    head->addWidget(m_refresh);
    columnOf(block)->addLayout(head);

    // (a) A custom endpoint's model is typed.
    m_customModel = chromeField(block);
    m_customModel->setPlaceholderText(L10n::t(QStringLiteral("llm.placeholderModelCustom"), m_lang));
    connect(m_customModel, &QLineEdit::textEdited, this, [this](const QString& text) { m_draft->setModel(text); });
    columnOf(block)->addWidget(m_customModel);

    // (b) While listing.
    m_loading = SettingsRows::rowWidget(block, 8);
    SettingsRows::rowOf(m_loading)->addWidget(new BusySpinner(12, m_loading), 0, Qt::AlignVCenter);
    SettingsRows::rowOf(m_loading)->addWidget(
        SettingsRows::caption(m_loading, QColor(), L10n::t(QStringLiteral("llm.loadingModels"), m_lang)), 1,
        Qt::AlignVCenter);
    columnOf(block)->addWidget(m_loading);

    // (c) A menu of the listed and suggested models.
    m_picker = new QComboBox(block);
    m_picker->setObjectName(QStringLiteral("modelPicker"));
    m_picker->setFocusPolicy(Qt::NoFocus);
    // Sized by a minimum contents length instead of the longest entry, so a long model id does not
    // widen the tab.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated comes from a choice by the user, not from setCurrentIndex. The index is looked up
    // in m_pickerItems, which syncModelBlock keeps equal to the menu's rows; an index outside the
    // list would give an empty model.
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { m_draft->setModel(m_pickerItems.value(index)); });
    columnOf(block)->addWidget(m_picker);

    // (d) Nothing listed: type it, and how to get a list.
    m_freeBlock = columnWidget(block, 4);
    m_freeModel = chromeField(m_freeBlock);
    m_freeModel->setPlaceholderText(L10n::t(QStringLiteral("llm.placeholderModel"), m_lang));
    connect(m_freeModel, &QLineEdit::textEdited, this, [this](const QString& text) { m_draft->setModel(text); });
    columnOf(m_freeBlock)->addWidget(m_freeModel);
    columnOf(m_freeBlock)->addWidget(
        SettingsRows::caption(m_freeBlock, QColor(), L10n::t(QStringLiteral("llm.noModels"), m_lang)));
    columnOf(block)->addWidget(m_freeBlock);
    return block;
}

QWidget* AIEngineTab::buildURLField()
{
    QWidget* block = fieldBlock("llm.baseURL", m_url);
    m_url->setObjectName(QStringLiteral("baseURLField"));
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString& text) { m_draft->setBaseURL(text); });
    return block;
}

void AIEngineTab::chooseEngine(int index)
{
    // Any index other than 1 counts as cloud. Choosing the engine already in use ends at the next
    // line, with nothing stored.
    const QString raw = index == 1 ? kLocal : kCloud;
    if (raw == m_engineRaw) return;
    m_engineRaw = raw;
    AIEngineTypes::setStoredChoiceRaw(raw);
    // sync is connected to the draft and not to the stored choice, so it is called directly.
    sync();
}

void AIEngineTab::follow(QLineEdit* field, const QString& value)
{
    // Only a change from elsewhere (a chip, a picked model) is written back: typing keeps its cursor.
    if (field->text() != value) field->setText(value);
}

// Brings the widgets in line with the engine choice and the draft. It also runs after changes that
// came from this tab's own fields, so refilling must not disturb a field that is being typed in.
void AIEngineTab::sync()
{
    const bool cloud = m_engineRaw == kCloud;
    const bool local = m_engineRaw == kLocal;
    m_llmHint->setVisible(cloud);
    // A stored value that is neither cloud nor local gives -1 here, and both engine sections stay
    // hidden.
    m_engine->setCurrentIndex(cloud ? 0 : local ? 1 : -1);
    m_local->setVisible(local);
    m_cloud->setVisible(cloud);

    const LLMSettings& draft = m_draft->draft();
    const bool custom = draft.usesCustomEndpoint;
    syncChips();
    follow(m_key, draft.apiKey);
    m_keyPage->setVisible(m_draft->keyPage().has_value());
    syncModelBlock();
    follow(m_url, draft.baseURL);
    m_url->setPlaceholderText(
        L10n::t(QString::fromLatin1(custom ? "llm.placeholderURLCustom" : "llm.placeholderURL"), m_lang));
    // Without a hint the label keeps its old text, which the visibility call after the switch
    // hides.
    switch (m_draft->hint()) {
    case CloudSettingsDraft::Hint::custom:
        m_addressHint->setText(L10n::t(QStringLiteral("llm.customHint"), m_lang));
        break;
    case CloudSettingsDraft::Hint::localServer:
        m_addressHint->setText(L10n::t(QStringLiteral("llm.ollamaHint"), m_lang));
        break;
    case CloudSettingsDraft::Hint::none:
        break;
    }
    m_addressHint->setVisible(m_draft->hint() != CloudSettingsDraft::Hint::none);

    const auto& status = m_draft->status();
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
}

// Called by sync for a changed selection and directly for a changed theme, so it reads both
// afresh.
void AIEngineTab::syncChips()
{
    const bool dark = ThemeStore::shared().resolvedDark();
    const QList<LLMProviderPreset> presets = chipPresets();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        const bool selected = m_draft->isChipSelected(presets.at(i));
        m_chips.at(i)->setLook(chipLook(selected, dark, palette()));
        m_chips.at(i)->setProperty("selected", selected);
    }
}

void AIEngineTab::syncModelBlock()
{
    const LLMSettings& draft = m_draft->draft();
    const CloudSettingsDraft::ModelForm form = m_draft->modelForm();
    // A custom endpoint gets no refresh button at all; for a preset the button stays visible and
    // is merely disabled while the draft cannot refresh.
    m_refresh->setVisible(!draft.usesCustomEndpoint);
    m_refresh->setEnabled(m_draft->canRefresh());
    m_customModel->setVisible(form == CloudSettingsDraft::ModelForm::customField);
    m_loading->setVisible(form == CloudSettingsDraft::ModelForm::loading);
    m_picker->setVisible(form == CloudSettingsDraft::ModelForm::picker);
    m_freeBlock->setVisible(form == CloudSettingsDraft::ModelForm::freeField);
    // Both typed fields follow the model even while hidden, so the one that appears after a change
    // of form already shows the current value.
    follow(m_customModel, draft.model);
    follow(m_freeModel, draft.model);

    const QStringList items = m_draft->pickerModels();
    // The rows are rebuilt only when the list differs, since sync runs on each reported change of
    // the draft. m_pickerItems is replaced together with the rows, or a chosen index would name
    // the wrong model.
    if (items != m_pickerItems) {
        const QSignalBlocker quiet(m_picker);
        m_picker->clear();
        m_picker->addItems(items);  // item texts are plain; ids from the network are never markup
        m_pickerItems = items;
    }
    const QSignalBlocker quiet(m_picker);
    // Set on each run, because filling an empty menu makes its first row current. With the rows a
    // and b and the model b the index is 1; a model that is not listed gives -1, which leaves no
    // row chosen instead of a wrong one.
    m_picker->setCurrentIndex(static_cast<int>(items.indexOf(draft.model)));
}
