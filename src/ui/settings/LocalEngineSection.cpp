/*
 * Shows the local engine's settings and keeps them in step with a LocalEngineModel that the
 * section creates. build() makes the widgets once and files the blocks in m_items and the
 * alternative status rows in m_statusRows. User actions call the model's setters and start
 * methods; the model answers with changed, and sync() then rewrites the widgets from its state and
 * settings. Which blocks are visible is also the model's decision, through status() and shows().
 * Show and hide events tell the model when to work for a visible view.
 */
#include "settings/LocalEngineSection.h"

#include "engines/EmbedPull.h"
#include "engines/LLMSettings.h"
#include "l10n/L10n.h"
#include "platform/LocalServerApp.h"
#include "settings/EmbedRecommendRow.h"
#include "settings/LocalField.h"
#include "settings/MLXModelBlock.h"
#include "settings/MLXStatusBlock.h"
#include "settings/MissingModelRow.h"
#include "settings/SettingsRows.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

using Item = LocalEngineModel::Item;
using Status = LocalEngineModel::Status;
using SettingsRows::columnOf;
using SettingsRows::columnWidget;
using SettingsRows::rowOf;
using SettingsRows::rowWidget;

namespace {

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

void makeSelectable(QLabel* label) { label->setTextInteractionFlags(Qt::TextSelectableByMouse); }

}  // namespace

LocalEngineSection::LocalEngineSection(AppLanguage lang, QWidget* parent)
    : QWidget(parent), m_lang(lang), m_model(LocalEngineModel::create(lang))
{
    // Set before anything can be clicked. The links read m_opener at the moment of the click, so
    // an opener put in later also applies to links that already exist.
    m_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    build();
    // The first fill is done by hand, since the widgets start without the model's values and
    // changed is not connected yet.
    sync();
    connect(m_model.get(), &LocalEngineModel::changed, this, &LocalEngineSection::sync);
}

LocalEngineSection::~LocalEngineSection()
{
    // The model may live on in the tasks the buttons started; it stops probing now and no
    // longer reaches this view.
    m_model->disappear();
    // QObject's destructor would cut the connection too, but only after the members of this class
    // are gone. A changed signal in between would run sync() on a half-destroyed object.
    m_model->disconnect(this);
}

void LocalEngineSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when the window is minimized or
    // restored. Only showing by the program counts as appearing, such as a switch to this tab or
    // to the local engine.
    if (!event->spontaneous()) m_model->appear();
}

void LocalEngineSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The same test as in showEvent() keeps the pair balanced: a minimized window neither stops
    // the model's work here nor starts it again when restored.
    if (!event->spontaneous()) m_model->disappear();
}

QToolButton* LocalEngineSection::downloadLink(const QString& labelKey, QWidget* parent)
{
    QToolButton* link = SettingsRows::button(parent, QStringLiteral("arrow.down.app"), L10n::t(labelKey, m_lang));
    // The page address is asked for at the click and goes through m_opener, so both download links
    // open in the same way.
    connect(link, &QToolButton::clicked, this, [this] { m_opener(LocalServerApp::downloadPage()); });
    return link;
}

QLabel* LocalEngineSection::hint(const char* key, bool selectable)
{
    QLabel* label = SettingsRows::wrappingCaption(this, QColor(), l10n(key, m_lang));
    if (selectable) makeSelectable(label);
    return label;
}

void LocalEngineSection::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Registers a block and places it in one step. The order of the calls is the order on screen,
    // while the Item key lets sync() ask the model whether the block is shown; a widget added to
    // the column without a key would stay visible under every runtime.
    const auto add = [this, column](Item item, QWidget* widget) {
        m_items.insert(item, widget);
        column->addWidget(widget);
    };

    // 1. Runtime picker.
    QWidget* header = columnWidget(this, 4);
    QVBoxLayout* headerColumn = columnOf(header);
    headerColumn->addWidget(SettingsRows::caption(header, QColor(), l10n("settings.chatRuntime", m_lang)));
    m_picker = new SegmentedControl(header);
    m_picker->setObjectName(QStringLiteral("runtimePicker"));
    QStringList labels;
    // The text key is put together from the runtime's raw value, so each entry of runtimes() needs
    // a text under "settings.chatRuntime." followed by that value.
    for (const QString& runtime : LocalEngineModel::runtimes())
        labels.append(L10n::t(QStringLiteral("settings.chatRuntime.") + runtime, m_lang));
    m_picker->setItems(labels);
    m_picker->setMaximumWidth(LocalField::kMaxWidth);
    headerColumn->addWidget(m_picker);
    // The labels were made by walking runtimes(), so the index selects the same entry there. An
    // index outside the list gives an empty string.
    connect(m_picker, &SegmentedControl::activated, this,
            [this](int index) { m_model->setRuntime(LocalEngineModel::runtimes().value(index)); });
    add(Item::header, header);

    add(Item::status, buildStatus());
    add(Item::embedRuntime, buildEmbedRuntime());

    // 4-7. Address, chat model, in-process model, embedding model.
    m_address = new LocalField(l10n("settings.runtimeAddress", m_lang), LLMSettings().localBaseURL, m_lang, this);
    connect(m_address, &LocalField::edited, this, [this](const QString& text) { m_model->setLocalBaseURL(text); });
    add(Item::address, m_address);
    m_chatModel = new LocalField(l10n("settings.chatModel", m_lang), QStringLiteral("qwen2.5:7b"), m_lang, this);
    connect(m_chatModel, &LocalField::edited, this, [this](const QString& text) { m_model->setLocalChatModel(text); });
    add(Item::chatModel, m_chatModel);
    // This block is handed the model itself, so no signal is wired here; sync() still has to call
    // its sync() for it to follow changes.
    m_mlxModel = new MLXModelBlock(*m_model, this);
    add(Item::mlxModel, m_mlxModel);
    m_embedModel = new LocalField(l10n("settings.embeddingModel", m_lang), QStringLiteral("bge-m3"), m_lang, this);
    connect(m_embedModel, &LocalField::edited, this, [this](const QString& text) { m_model->setLocalEmbedModel(text); });
    add(Item::embedModel, m_embedModel);

    // 8-10. Pull row, missing models.
    m_recommend = new EmbedRecommendRow(m_lang, this);
    // The click only starts the pull. Progress, success and failure come back through the model's
    // changed signal and reach the row in sync().
    connect(m_recommend, &EmbedRecommendRow::downloadRequested, this, [this] { m_model->startPull(); });
    add(Item::recommendation, m_recommend);
    m_missingChat = new MissingModelRow(m_lang, this);
    // A name picked in this row is written to the same setting as text typed in the chat model
    // field, so the field shows it after the next sync().
    connect(m_missingChat, &MissingModelRow::apply, this, [this](const QString& name) { m_model->setLocalChatModel(name); });
    add(Item::missingChatModel, m_missingChat);
    m_missingEmbed = new MissingModelRow(m_lang, this);
    connect(m_missingEmbed, &MissingModelRow::apply, this,
            [this](const QString& name) { m_model->setLocalEmbedModel(name); });
    add(Item::missingEmbedModel, m_missingEmbed);

    // 11-14. Tools and hints.
    add(Item::tools, buildTools());
    add(Item::modelHint, hint("settings.localModelHint", true));
    add(Item::embedHint, hint("settings.embeddingHint", false));
    add(Item::explanation, hint("settings.localExplanation", false));
}

QWidget* LocalEngineSection::buildStatus()
{
    // Holds the alternative rows for the engine's status on top of each other. sync() shows the
    // one whose key equals the model's status, so the spacing can be 0.
    QWidget* status = columnWidget(this, 0);

    QWidget* unavailable = rowWidget(status, 6);
    rowOf(unavailable)->addWidget(
        SettingsRows::symbol(unavailable, QStringLiteral("exclamationmark.triangle.fill"), SettingsRows::orange()), 0,
        Qt::AlignVCenter);
    m_appleText = SettingsRows::wrappingCaption(unavailable, SettingsRows::orange());
    rowOf(unavailable)->addWidget(m_appleText, 1, Qt::AlignVCenter);
    m_statusRows.insert(Status::appleUnavailable, unavailable);

    QWidget* ready = rowWidget(status, 6);
    rowOf(ready)->addWidget(SettingsRows::dot(ready, SettingsRows::green()), 0, Qt::AlignVCenter);
    rowOf(ready)->addWidget(SettingsRows::wrappingCaption(ready, QColor(), l10n("settings.appleHint", m_lang)), 1,
                            Qt::AlignVCenter);
    m_statusRows.insert(Status::appleReady, ready);

    m_mlxStatus = new MLXStatusBlock(*m_model, status);
    m_statusRows.insert(Status::mlx, m_mlxStatus);

    QWidget* server = rowWidget(status, 6);
    // The colour here is a starting value; sync() recolours the dot whenever the model reports a
    // change.
    m_serverDot = SettingsRows::dot(server, StyleKit::secondary(palette()));
    rowOf(server)->addWidget(m_serverDot, 0, Qt::AlignVCenter);
    m_serverText = SettingsRows::caption(server);
    rowOf(server)->addWidget(m_serverText, 1, Qt::AlignVCenter);
    m_serverDownload = downloadLink(QStringLiteral("settings.downloadOllama"), server);
    rowOf(server)->addWidget(m_serverDownload, 0, Qt::AlignVCenter);
    m_statusRows.insert(Status::server, server);

    // The iteration order has no visible effect, since at most one row is shown at a time.
    // std::as_const keeps the range loop from detaching the container.
    for (QWidget* row : std::as_const(m_statusRows)) columnOf(status)->addWidget(row);
    return status;
}

QWidget* LocalEngineSection::buildEmbedRuntime()
{
    // Two alternatives share this block: a single line while the embedding runtime is online, and
    // a warning with action buttons while it is not.
    QWidget* block = columnWidget(this, 0);

    m_embedOnline = rowWidget(block, 6);
    rowOf(m_embedOnline)->addWidget(SettingsRows::dot(m_embedOnline, SettingsRows::green()), 0, Qt::AlignVCenter);
    rowOf(m_embedOnline)->addWidget(SettingsRows::caption(m_embedOnline, QColor(), l10n("settings.embedOnline", m_lang)),
                                    1, Qt::AlignVCenter);
    columnOf(block)->addWidget(m_embedOnline);

    m_embedOffline = columnWidget(block, 6);
    QVBoxLayout* offline = columnOf(m_embedOffline);
    QHBoxLayout* warning = SettingsRows::row(6);
    // Top alignment keeps the symbol beside the first line when the warning wraps onto several.
    warning->addWidget(
        SettingsRows::symbol(m_embedOffline, QStringLiteral("exclamationmark.triangle.fill"), SettingsRows::orange()), 0,
        Qt::AlignTop);
    m_embedOfflineText = SettingsRows::wrappingCaption(m_embedOffline, SettingsRows::orange());
    warning->addWidget(m_embedOfflineText, 1, Qt::AlignTop);
    offline->addLayout(warning);
    QHBoxLayout* actions = SettingsRows::row(6);
    // Launch and download are both created here, but sync() shows one of them, depending on
    // whether the runtime is installed.
    m_launch = SettingsRows::button(m_embedOffline, QStringLiteral("play.circle"), l10n("settings.launchOllama", m_lang));
    connect(m_launch, &QToolButton::clicked, this, [this] { m_model->launchServer(); });
    actions->addWidget(m_launch);
    m_embedDownload = downloadLink(QStringLiteral("settings.downloadOllama.embed"), m_embedOffline);
    actions->addWidget(m_embedDownload);
    actions->addStretch(1);
    offline->addLayout(actions);
    columnOf(block)->addWidget(m_embedOffline);
    return block;
}

QWidget* LocalEngineSection::buildTools()
{
    QWidget* tools = columnWidget(this, 10);
    QVBoxLayout* stack = columnOf(tools);

    QHBoxLayout* buttons = SettingsRows::row(8);
    m_refresh = SettingsRows::button(tools, QStringLiteral("arrow.clockwise"), l10n("llm.refreshModels", m_lang));
    // Refresh and automatic configuration only start work in the model; the new lists and the note
    // appear with a later sync().
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_model->startRefreshModelList(); });
    buttons->addWidget(m_refresh);
    m_autoConfig = SettingsRows::button(tools, QStringLiteral("wand.and.stars"), l10n("settings.autoConfig", m_lang));
    connect(m_autoConfig, &QToolButton::clicked, this, [this] { m_model->startApplyRecommendedConfig(); });
    buttons->addWidget(m_autoConfig);
    m_noModels = SettingsRows::caption(tools, QColor(), l10n("llm.noModels", m_lang));
    buttons->addWidget(m_noModels, 1);
    buttons->addStretch();  // takes the room while the caption is hidden
    stack->addLayout(buttons);

    m_note = SettingsRows::wrappingCaption(tools);
    makeSelectable(m_note);
    stack->addWidget(m_note);

    m_copyRow = rowWidget(tools, 6);
    auto* command = new QLabel(EmbedPull::command(), m_copyRow);
    // Plain text keeps QLabel from guessing at rich text, so the command is displayed exactly as
    // it is copied.
    command->setTextFormat(Qt::PlainText);
    command->setFont(StyleKit::fixedFont(10));
    makeSelectable(command);
    rowOf(m_copyRow)->addWidget(command);
    m_copy = SettingsRows::button(m_copyRow, QString(), l10n("settings.copyCmd", m_lang));
    // The text is taken from EmbedPull::command() again and not from the label, so the clipboard
    // gets the same command whatever part of the label is selected.
    connect(m_copy, &QToolButton::clicked, this, [] { QGuiApplication::clipboard()->setText(EmbedPull::command()); });
    rowOf(m_copyRow)->addWidget(m_copy);
    rowOf(m_copyRow)->addStretch(1);
    stack->addWidget(m_copyRow);
    return tools;
}

// Rewrites the whole section from the model on each change instead of tracking what changed. It
// can run at any time after build(), and hidden rows are updated too, so they are right when they
// come into view.
void LocalEngineSection::sync()
{
    const LocalEngineModel& model = *m_model;
    const LocalEngineModel::State& state = model.state();
    const LLMSettings settings = model.settings();

    // A stored runtime that is not in runtimes() gives -1, which matches no segment.
    m_picker->setCurrentIndex(static_cast<int>(LocalEngineModel::runtimes().indexOf(settings.localChatRuntime)));

    // Status.
    const Status status = model.status();
    for (auto it = m_statusRows.cbegin(); it != m_statusRows.cend(); ++it) it.value()->setVisible(it.key() == status);
    // The reason is itself a text key: it is translated first and the result is then inserted into
    // the surrounding sentence.
    if (status == Status::appleUnavailable)
        m_appleText->setText(L10n::t(QStringLiteral("settings.appleUnavailable"),
                                     {L10n::t(state.appleReason.value_or(QString()), m_lang)}, m_lang));
    SettingsRows::setDot(m_serverDot, state.localOnline ? SettingsRows::green() : StyleKit::secondary(palette()));
    m_serverText->setText(state.localOnline
                              ? L10n::t(QStringLiteral("settings.localOnline"), {settings.localBaseURL}, m_lang)
                              : l10n("settings.localOffline", m_lang));
    m_serverDownload->setVisible(!state.localOnline);
    m_mlxStatus->sync();

    // Embedding runtime.
    m_embedOnline->setVisible(state.embedRuntimeOnline);
    m_embedOffline->setVisible(!state.embedRuntimeOnline);
    // One flag picks both the message and the button. An installed but stopped runtime gets "not
    // running" with Launch; a runtime that is not installed gets "offline" with Download. While
    // the runtime is online the enclosing block is hidden, so neither is seen.
    m_embedOfflineText->setText(l10n(state.embedInstalled ? "settings.embedNotRunning" : "settings.embedOffline", m_lang));
    m_launch->setVisible(state.embedInstalled);
    m_embedDownload->setVisible(!state.embedInstalled);

    // Fields.
    m_address->setValue(settings.localBaseURL);
    m_chatModel->setValue(settings.localChatModel);
    // The choices come from the model and can change when its lists are refreshed, so they are set
    // again each time along with the value.
    m_chatModel->setChoices(model.chatChoices());
    m_embedModel->setValue(settings.localEmbedModel);
    m_embedModel->setChoices(model.embedChoices());
    m_mlxModel->sync();

    m_recommend->sync(model);
    // With nothing missing the row keeps its last content; whether it is seen is settled by the
    // loop at the end.
    if (const auto missing = model.missingChatModel()) m_missingChat->setMissing(*missing);
    if (const auto missing = model.missingEmbedModel()) m_missingEmbed->setMissing(*missing);

    // Tools.
    m_noModels->setVisible(model.showsNoModels());
    m_note->setVisible(state.autoConfigNote.has_value());
    m_note->setText(state.autoConfigNote.value_or(QString()));
    // The command is offered only when a note is shown and the embedding model is what is missing;
    // a note on anything else appears without it.
    m_copyRow->setVisible(state.autoConfigNote.has_value() && state.autoConfigMissingEmbed);

    // Hiding a block here leaves the visibility set on its inner rows above untouched, so a block
    // that returns shows the right parts at once.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) it.value()->setVisible(model.shows(it.key()));
}
