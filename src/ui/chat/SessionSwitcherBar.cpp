/*
 * Shows the session state of the controller above the chat. The buttons only call the controller;
 * its change signals run the update methods, which read the state afresh and bring the title,
 * icons, toast, list and rename dialog into line with it. The list widget exists only while the
 * list is open, and the rename dialog only for a rename. Updates can be repeated without harm,
 * because the list and the dialog are created only when there is none.
 */
#include "chat/SessionSwitcherBar.h"

#include "agent/ChatController.h"
#include "chat/ChatStyle.h"
#include "chat/SessionListView.h"
#include "chat/SessionRenameDialog.h"
#include "l10n/L10n.h"
#include "shell/ThemeStore.h"
#include "widgets/MiddleElidedLabel.h"
#include "widgets/StyleKit.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

SessionSwitcherBar::SessionSwitcherBar(ChatController& chat, ThemeStore& theme, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_theme(theme)
{
    const AppLanguage lang = chat.language();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 10, 6);
    header->setSpacing(6);
    m_new = StyleKit::smallButton(QStringLiteral("plus"), L10n::t(QStringLiteral("sessions.new"), lang), this);
    header->addWidget(m_new);
    m_title = new MiddleElidedLabel(1, this);
    m_title->setFont(StyleKit::caption());
    ChatStyle::setTone(m_title, ChatStyle::Tone::secondary);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    // Takes the room while the title is hidden.
    header->addStretch(0);
    header->addSpacing(4);
    m_history = StyleKit::smallButton(QStringLiteral("clock.arrow.circlepath"),
                                      L10n::t(QStringLiteral("sessions.title"), lang), this);
    m_history->setToolTip(L10n::t(QStringLiteral("sessions.title"), lang));
    m_history->setAccessibleName(L10n::t(QStringLiteral("sessions.title"), lang));
    header->addWidget(m_history);
    column->addLayout(header);

    m_toast = ChatStyle::label(QString(), StyleKit::caption(), ChatStyle::Tone::secondary, this, false);
    m_toast->setContentsMargins(12, 0, 12, 4);
    m_toastOpacity = new QGraphicsOpacityEffect(m_toast);
    m_toast->setGraphicsEffect(m_toastOpacity);
    m_toastFade = new QPropertyAnimation(m_toastOpacity, "opacity", this);
    m_toastFade->setDuration(150);
    m_toastFade->setEasingCurve(QEasingCurve::InOutQuad);
    // Reached at the end of a fade in as well as a fade out, so the label is hidden only when the
    // controller has no toast. A fade cut short by stop() does not finish and does not get here.
    connect(m_toastFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_chat.sessionToast()) m_toast->hide();
    });
    m_toast->hide();
    column->addWidget(m_toast);
    column->addWidget(StyleKit::divider(this));

    m_listHolder = new QWidget(this);
    auto* holder = new QVBoxLayout(m_listHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    m_listHolder->setMaximumHeight(kListMaxHeight);
    m_listHolder->hide();
    column->addWidget(m_listHolder);

    connect(m_new, &QToolButton::clicked, &chat, [c = &chat] { c->newSession(); });
    connect(m_history, &QToolButton::clicked, &chat, [c = &chat] { c->toggleSessionList(); });
    connect(&chat, &ChatController::sessionFileChanged, this, &SessionSwitcherBar::updateHeader);
    connect(&chat, &ChatController::showSessionListChanged, this, &SessionSwitcherBar::updateList);
    connect(&chat, &ChatController::sessionToastChanged, this, &SessionSwitcherBar::updateToast);
    connect(&chat, &ChatController::renameTargetChanged, this, &SessionSwitcherBar::updateRename);
    // paintEvent() asks the theme each time, so a change of mode needs no more than a repaint.
    connect(&theme, &ThemeStore::modeChanged, this, qOverload<>(&QWidget::update));
    updateHeader();
    updateList();
    // The effect starts at Qt's default opacity of 0.7. With no toast yet, this fades it to 0
    // behind the hidden label, so a later toast fades in from nothing.
    updateToast();
}

void SessionSwitcherBar::updateHeader()
{
    m_title->setVisible(m_chat.sessionFile().has_value());
    m_title->setText(m_chat.sessionFile() ? m_chat.currentSessionTitle() : QString());
}

void SessionSwitcherBar::updateIcons()
{
    // The ink is baked into the icons when they are made, so they are made again after a palette
    // change, and also when the list opens or closes, as the history symbol depends on that.
    const QColor ink = StyleKit::primary(palette(), 0.85);
    m_new->setIcon(StyleKit::symbolIcon(QStringLiteral("plus"), 11, ink));
    m_history->setIcon(StyleKit::symbolIcon(m_chat.showSessionList() ? QStringLiteral("chevron.up.circle")
                                                                     : QStringLiteral("clock.arrow.circlepath"),
                                            11, ink));
}

void SessionSwitcherBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    // Colours set on the parts do not follow a new palette by themselves.
    ChatStyle::restyle(this, palette());
    updateIcons();
}

void SessionSwitcherBar::updateList()
{
    const bool open = m_chat.showSessionList();
    updateIcons();
    if (open && !m_list) {
        m_list = new SessionListView(m_chat, m_listHolder);
        m_listHolder->layout()->addWidget(m_list);
    } else if (!open && m_list) {
        // Deleted from the event loop, so the list stays valid if this call came from within it.
        // The pointer is cleared at once: list() returns null and a reopening builds a new list.
        m_list->deleteLater();
        m_list = nullptr;
    }
    m_listHolder->setVisible(open);
}

void SessionSwitcherBar::updateToast()
{
    const std::optional<QString>& text = m_chat.sessionToast();
    // When the toast is cleared the old text stays in the label, so the words remain readable
    // while they fade out.
    if (text) {
        m_toast->setText(*text);
        m_toast->show();
    }
    m_toastFade->stop();
    // Starts from the opacity reached so far: a toast cleared at 0.4 on its way in fades from 0.4
    // to 0 without a jump.
    m_toastFade->setStartValue(m_toastOpacity->opacity());
    m_toastFade->setEndValue(text ? 1.0 : 0.0);
    m_toastFade->start();
}

void SessionSwitcherBar::updateRename()
{
    if (m_chat.renameTarget() && !m_rename) {
        m_rename = new SessionRenameDialog(m_chat, this);
        // The dialog deletes itself once closed and the QPointer then turns null, which lets the
        // next rename create a new one.
        m_rename->setAttribute(Qt::WA_DeleteOnClose);
        // Returns at once; the outcome reaches the controller through the dialog's own
        // connections.
        m_rename->open();
    } else if (!m_chat.renameTarget() && m_rename) {
        // Closing a dialog that is still visible rejects it, so a queued cancelRename() follows;
        // one already hidden by OK or Cancel is not rejected again.
        m_rename->close();
    }
}

void SessionSwitcherBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // On a light theme nothing is filled and the parent's background shows through.
    if (!m_theme.resolvedDark()) return;
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}
