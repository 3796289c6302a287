/*
 * Lets the user choose, name and download the in-process model, with the LocalEngineModel holding
 * the state. The constructor builds the widgets once and routes user actions to the model's
 * setters and its download call. It reads no settings except the language, so the block shows real
 * values only after sync(), which copies the settings and the download state into the widgets. The
 * size menu and the id field are two views of one value: both write through setMLXModel and both
 * are refreshed from localMLXModel.
 */
#include "settings/MLXModelBlock.h"

#include "engines/LLMSettings.h"
#include "engines/LocalEngineModel.h"
#include "engines/MLXMachine.h"
#include "engines/MLXPresets.h"
#include "l10n/L10n.h"
#include "settings/LocalField.h"
#include "settings/SettingsRows.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

QIcon chevronIcon(const QColor& color) { return SystemSymbol::icon(QStringLiteral("chevron.up.chevron.down"), 9, color); }

}  // namespace

// The model is kept by reference and used by the click and edit handlers, so it must outlive this
// block.
MLXModelBlock::MLXModelBlock(LocalEngineModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_lang(model.language())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Size menu.
    auto* menuStack = new QVBoxLayout;
    menuStack->setSpacing(4);
    menuStack->addWidget(SettingsRows::caption(this, QColor(), l10n("settings.mlx.pickModel", m_lang)));
    m_presetButton = new QToolButton(this);
    m_presetButton->setObjectName(QStringLiteral("mlxPresetMenu"));
    m_presetButton->setPopupMode(QToolButton::InstantPopup);
    m_presetButton->setAutoRaise(true);
    m_presetButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_presetButton->setFont(StyleKit::caption());
    m_presetButton->setIconSize(QSize(11, 11));
    m_presetButton->setIcon(SystemSymbol::icon(QStringLiteral("cpu"), 11, StyleKit::primary(palette(), 0.85)));
    m_presetButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The built-in menu arrow is removed because the separate chevron button after the label takes
    // its place.
    m_presetButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_presetMenu = new QMenu(m_presetButton);
    m_presetButton->setMenu(m_presetMenu);
    for (const MLXPreset& preset : MLXPresets::all()) {
        // The entry starts without text, since its wording depends on the bandwidth and the
        // recommended preset, which sync() looks up. The preset id is stored as the action's data
        // so that sync() can find the preset again.
        QAction* action = m_presetMenu->addAction(QString());
        action->setCheckable(true);
        action->setData(preset.id);
        const QString id = preset.id;
        connect(action, &QAction::triggered, this, [this, id] { m_model.setMLXModel(id); });
    }
    auto* menuRow = SettingsRows::row(5);
    menuRow->addWidget(m_presetButton);
    // The chevrons close the label; they open the same menu.
    auto* chevron = new QToolButton(this);
    chevron->setAutoRaise(true);
    chevron->setIconSize(QSize(9, 9));
    chevron->setIcon(chevronIcon(StyleKit::secondary(palette())));
    // Without focus of its own the chevron adds no second Tab stop for the same menu.
    chevron->setFocusPolicy(Qt::NoFocus);
    connect(chevron, &QToolButton::clicked, m_presetButton, &QToolButton::showMenu);
    menuRow->addWidget(chevron);
    menuRow->addStretch(1);
    menuStack->addLayout(menuRow);
    m_speed = new QLabel(this);
    m_speed->setTextFormat(Qt::PlainText);
    m_speed->setFont(StyleKit::systemFont(9));
    StyleKit::setTextColor(m_speed, StyleKit::tertiary(m_speed->palette()));
    menuStack->addWidget(m_speed);
    column->addLayout(menuStack);

    // Model id and mirror.
    m_modelField = new LocalField(l10n("settings.mlx.model", m_lang), MLXPresets::defaultID(), m_lang, this);
    // edited reports only what the user does, so the setValue calls in sync() do not come back
    // here as new settings.
    connect(m_modelField, &LocalField::edited, this, [this](const QString& text) { m_model.setMLXModel(text); });
    column->addWidget(m_modelField);
    // The default mirror is only a placeholder: it shows while the field is empty and is not
    // written to the settings from here.
    m_mirrorField = new LocalField(l10n("settings.mlx.mirror", m_lang), LLMSettings::defaultMLXMirror(), m_lang, this);
    connect(m_mirrorField, &LocalField::edited, this, [this](const QString& text) { m_model.setMLXMirror(text); });
    column->addWidget(m_mirrorField);

    // Download.
    auto* downloadRow = SettingsRows::row(8);
    // The "Downloaded" mark and the download button share this row, and sync() shows at most one
    // of them.
    m_downloaded = SettingsRows::rowWidget(this, 4);
    QHBoxLayout* downloaded = SettingsRows::rowOf(m_downloaded);
    downloaded->addWidget(
        SettingsRows::symbol(m_downloaded, QStringLiteral("checkmark.circle.fill"), SettingsRows::green(), 10));
    QLabel* downloadedText =
        SettingsRows::caption(m_downloaded, SettingsRows::green(), l10n("settings.mlx.readyShort", m_lang));
    downloadedText->setWordWrap(false);  // a short text: one line
    downloaded->addWidget(downloadedText);
    downloadRow->addWidget(m_downloaded);
    m_download = new QPushButton(StyleKit::buttonText(l10n("settings.mlx.download", m_lang)), this);
    m_download->setFont(StyleKit::smallControl());
    m_download->setIcon(SystemSymbol::icon(QStringLiteral("arrow.down.circle"), 11, Qt::white));
    StyleKit::makeProminent(m_download);
    connect(m_download, &QPushButton::clicked, this, [this] { m_model.startMLXDownload(); });
    downloadRow->addWidget(m_download);
    downloadRow->addStretch(1);
    column->addLayout(downloadRow);

    // Hints.
    for (const char* key : {"settings.mlxHint", "settings.mlx.noReuse"}) {
        column->addWidget(SettingsRows::wrappingCaption(this, QColor(), l10n(key, m_lang)));
    }
}

// Safe to repeat at any model change: it creates no widgets and makes no connections, and its
// writes to the two fields emit no edit.
void MLXModelBlock::sync()
{
    const LLMSettings settings = m_model.settings();
    const QString chosen = settings.localMLXModel;
    const int bandwidth = MLXMachine::bandwidthGBs();
    const QString recommended = MLXMachine::recommendedID();

    m_presetButton->setText(StyleKit::buttonText(MLXPresets::displayName(chosen)));
    for (QAction* action : m_presetMenu->actions()) {
        // The id stored in the constructor leads back to the preset; an id that is no longer found
        // leaves its entry as it was.
        const MLXPreset* preset = MLXPresets::find(action->data().toString());
        if (!preset) continue;
        action->setText(StyleKit::buttonText(MLXPresets::menuEntryText(*preset, bandwidth, recommended, m_lang)));
        // A click toggles the entry's own check mark, and no action group ties the entries
        // together, so each mark is set afresh from the chosen id. An id typed by hand that
        // matches no preset leaves the whole menu unchecked.
        action->setChecked(preset->id == chosen);
    }
    // There may be no estimate for the chosen id; the label is then hidden rather than left with
    // the text of the previous model.
    const auto speed = MLXPresets::speedCaption(chosen, bandwidth, m_lang);
    m_speed->setVisible(speed.has_value());
    if (speed) m_speed->setText(*speed);

    m_modelField->setValue(chosen);
    m_mirrorField->setValue(settings.localMLXMirror);

    // The row state decides both widgets by comparison, so a state that is neither downloaded nor
    // offer hides them both.
    const LocalEngineModel::MLXDownloadRow row = m_model.mlxDownloadRow();
    m_downloaded->setVisible(row == LocalEngineModel::MLXDownloadRow::downloaded);
    m_download->setVisible(row == LocalEngineModel::MLXDownloadRow::offer);
}
