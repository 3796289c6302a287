/*
 * Mirrors the controller's batch selection in a row of text buttons and a count. The bar keeps no
 * selection state: clicks go to the controller, whose change signals bring update() back to read
 * the selection and set texts, enabled state and colour again.
 */
#include "chat/SessionBatchBar.h"

#include "agent/ChatController.h"
#include "chat/ChatStyle.h"
#include "l10n/L10n.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

QToolButton* textButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFont(StyleKit::smallControl());
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Reachable with the Tab key, while a click does not take the focus from where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

SessionBatchBar::SessionBatchBar(ChatController& chat, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(10);
    m_selectAll = textButton(this);
    row->addWidget(m_selectAll);
    row->addStretch(1);
    row->addSpacing(4);
    m_count = ChatStyle::label(QString(), StyleKit::caption(), ChatStyle::Tone::secondary, this, false);
    row->addWidget(m_count);
    m_delete = textButton(this);
    row->addWidget(m_delete);
    m_cancel = textButton(this);
    m_cancel->setText(StyleKit::buttonText(L10n::t(QStringLiteral("common.cancel"), chat.language())));
    row->addWidget(m_cancel);

    // Queued: deleting and leaving batch mode take this bar away.
    connect(m_selectAll, &QToolButton::clicked, &chat, [c = &chat] { c->toggleSelectAll(); }, Qt::QueuedConnection);
    // The controller is both the receiver and the only thing captured, so the queued call still
    // runs if the bar has been deleted by then.
    connect(m_delete, &QToolButton::clicked, &chat, [c = &chat] { c->deleteSelectedSessions(); }, Qt::QueuedConnection);
    connect(m_cancel, &QToolButton::clicked, &chat,
            [c = &chat] {
                c->setBatchMode(false);
                // Leaving batch mode also drops the selection, so the next batch does not begin
                // with old marks.
                c->setSelectedSessions({});
            },
            Qt::QueuedConnection);
    // Here the bar is the receiver, so these connections end with it.
    connect(&chat, &ChatController::selectedSessionsChanged, this, &SessionBatchBar::update);
    connect(&chat, &ChatController::sessionsChanged, this, &SessionBatchBar::update);
    update();
}

// Hides QWidget::update(): within this class the name refreshes the controls and does not schedule
// a repaint.
void SessionBatchBar::update()
{
    const AppLanguage lang = m_chat.language();
    const qsizetype selected = m_chat.selectedSessions().size();
    // Compares counts: with 3 sessions, 2 selected offers "select all" and 3 offers "clear". With
    // no sessions 0 equals 0, but SessionListView hides the area above the rows then.
    const bool all = selected == m_chat.sessions().size();
    m_selectAll->setText(StyleKit::buttonText(
        L10n::t(all ? QStringLiteral("sessions.batch.clearSel") : QStringLiteral("sessions.batch.selectAll"), lang)));
    m_count->setText(L10n::t(QStringLiteral("sessions.batch.selected"), {QString::number(selected)}, lang));
    m_delete->setText(StyleKit::buttonText(L10n::t(QStringLiteral("sessions.batch.deleteSel"), lang)));
    m_delete->setEnabled(selected > 0);
    // Set on every update, because the tone recorded on the button is also what a later
    // ChatStyle::restyle() applies.
    ChatStyle::setTone(m_delete, selected > 0 ? ChatStyle::Tone::red : ChatStyle::Tone::secondary);
}
