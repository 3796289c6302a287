/*
 * Builds the input field and its row of tools, and turns their events into signals for the owner.
 * Changes made through setText() and setDeepMode() stay silent, so the owner can push its state in
 * without hearing it back as an edit. setState() picks which of three stacked controls shows, and
 * setLanguage() fills in the texts, including a freshly built action menu.
 */
#include "chat/ChatComposer.h"

#include "chat/ChatCircleButton.h"
#include "chat/ChatInputEdit.h"
#include "chat/ChatStyle.h"
#include "l10n/L10n.h"
#include "widgets/BusySpinner.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"
#include "widgets/ToggleSwitch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using ChatStyle::Tone;

namespace {

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

}  // namespace

ChatComposer::ChatComposer(AppLanguage lang, QWidget* parent)
    : RoundedBox({Tone::secondary, 0.1, 16, Tone::secondary, 0.16}, parent), m_lang(lang)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_input = new ChatInputEdit(this);
    m_input->setFont(StyleKit::body());
    auto* field = new QVBoxLayout;
    field->setContentsMargins(14, 12, 14, 8);
    field->addWidget(m_input);
    column->addLayout(field);
    connect(m_input, &ChatInputEdit::edited, this, &ChatComposer::textEdited);
    // Return in the field and a click on the send button end in the same signal. Return does not
    // look at the send button's enabled state, so the receiver must decide whether sending is
    // possible.
    connect(m_input, &ChatInputEdit::submitRequested, this, &ChatComposer::submitRequested);

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(10, 0, 10, 10);
    tools->setSpacing(8);

    auto* deep = new QHBoxLayout;
    deep->setSpacing(4);
    m_deepLabel = ChatStyle::label(QString(), StyleKit::caption(), Tone::primary, this, false);
    m_deep = new ToggleSwitch(this);
    deep->addWidget(m_deepLabel, 0, Qt::AlignVCenter);
    deep->addWidget(m_deep, 0, Qt::AlignVCenter);
    tools->addLayout(deep);
    connect(m_deep, &ToggleSwitch::toggled, this, &ChatComposer::deepModeEdited);

    m_actions = new QToolButton(this);
    m_actions->setAutoRaise(true);
    m_actions->setFont(StyleKit::caption());
    m_actions->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_actions->setIconSize(QSize(11, 11));
    // The button has no action of its own; a click opens the menu at once.
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_menu = new QMenu(m_actions);
    m_actions->setMenu(m_menu);
    tools->addWidget(m_actions, 0, Qt::AlignVCenter);

    tools->addStretch(1);

    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setFont(StyleKit::caption());
    m_clear->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ChatStyle::setTone(m_clear, Tone::secondary);
    tools->addWidget(m_clear, 0, Qt::AlignVCenter);
    connect(m_clear, &QToolButton::clicked, this, &ChatComposer::clearRequested);

    auto* control = new QWidget(this);
    // The fixed size keeps the row from shifting when the send, stop and progress pages change
    // places.
    control->setFixedSize(ChatCircleButton::kSide, ChatCircleButton::kSide);
    m_control = new QStackedLayout(control);
    m_send = new ChatCircleButton(ChatCircleButton::Kind::send, control);
    m_stop = new ChatCircleButton(ChatCircleButton::Kind::stop, control);
    // The stacked layout stretches its pages to the full area, so the spinner sits in a wrapper
    // that centres it.
    auto* stopping = new QWidget(control);
    auto* centre = new QHBoxLayout(stopping);
    centre->setContentsMargins(0, 0, 0, 0);
    m_stopping = new BusySpinner(14, stopping);
    centre->addWidget(m_stopping, 0, Qt::AlignCenter);
    // The order of these three pages gives the indices 0, 1 and 2 that setState() selects.
    m_control->addWidget(m_send);
    m_control->addWidget(m_stop);
    m_control->addWidget(stopping);
    tools->addWidget(control, 0, Qt::AlignVCenter);
    connect(m_send, &QAbstractButton::clicked, this, &ChatComposer::submitRequested);
    connect(m_stop, &QAbstractButton::clicked, this, &ChatComposer::stopRequested);

    column->addLayout(tools);
    // These calls come last because they reach into the widgets created above.
    setState(false, false, false);
    refreshIcons();
    setLanguage(lang);
}

void ChatComposer::setLanguage(AppLanguage lang)
{
    m_lang = lang;
    m_input->setPlaceholderText(l10n("ai.placeholder", lang));
    m_deepLabel->setText(l10n("ai.deep", lang));
    m_deep->setAccessibleName(l10n("ai.deep", lang));
    m_deep->setToolTip(l10n("ai.thinkingProcess", lang));
    m_deepLabel->setToolTip(l10n("ai.thinkingProcess", lang));
    m_actions->setText(StyleKit::buttonText(l10n("ai.actions", lang)));
    m_clear->setText(StyleKit::buttonText(l10n("ai.clear", lang)));
    m_clear->setToolTip(l10n("ai.clear", lang));
    m_send->setToolTip(l10n("ai.send", lang));
    m_send->setAccessibleName(l10n("ai.send", lang));
    m_stop->setToolTip(l10n("ai.stop", lang));
    m_stop->setAccessibleName(l10n("ai.stop", lang));
    // The item texts are fixed when the items are created, so a new language needs new items.
    rebuildMenu();
}

void ChatComposer::rebuildMenu()
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // rebuilds do not report one choice several times.
    m_menu->clear();
    for (const AgentActionKind kind : AgentActionKinds::allCases()) {
        QAction* item = m_menu->addAction(StyleKit::buttonText(AgentActionKinds::localizedLabel(kind, m_lang)));
        item->setData(static_cast<int>(kind));
        // The lambda holds its own copy of the kind, since the loop variable is gone by the time
        // the item is chosen.
        connect(item, &QAction::triggered, this, [this, kind] { Q_EMIT actionChosen(kind); });
    }
}

QString ChatComposer::text() const { return m_input->text(); }

void ChatComposer::setText(const QString& text) { m_input->setText(text); }

bool ChatComposer::deepMode() const { return m_deep->isChecked(); }

void ChatComposer::setDeepMode(bool deep)
{
    // With the switch's signals blocked, toggled is not emitted and so neither is deepModeEdited.
    // The blocker lasts to the end of the function, and the repaint is requested directly rather
    // than left to a signal.
    const QSignalBlocker quiet(m_deep);
    m_deep->setChecked(deep);
    m_deep->update();
}

void ChatComposer::setState(bool asking, bool stopping, bool canSend)
{
    m_send->setEnabled(canSend);
    m_send->update();
    // The stopping flag counts only while a question runs: asking and stopping gives 2, asking
    // alone gives 1, and stopping without asking still gives 0.
    m_control->setCurrentIndex(!asking ? 0 : !stopping ? 1 : 2);
}

void ChatComposer::refreshIcons()
{
    // The colour is passed in when the icon is made, so the icon has to be made again when the
    // palette changes; changeEvent() does that.
    m_actions->setIcon(SystemSymbol::icon(QStringLiteral("bolt.badge.plus"), 11, ChatStyle::color(Tone::primary, palette(), 0.85)));
}

void ChatComposer::changeEvent(QEvent* event)
{
    RoundedBox::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refreshIcons();
}
