/*
 * Shows the controller's sessions as rows in a scroll area, below a bar that depends on batch
 * mode. Five controller signals and a palette change all lead to rebuild(), which discards the old
 * widgets and makes new ones from the current state, so nothing has to be patched in place.
 * Because a rebuild deletes the very buttons that cause it, their clicks reach the controller
 * through queued connections.
 */
#include "chat/SessionListView.h"

#include "agent/ChatController.h"
#include "chat/ChatStyle.h"
#include "chat/SessionBatchBar.h"
#include "chat/SessionRow.h"
#include "l10n/L10n.h"
#include "widgets/StyleKit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

SessionListView::SessionListView(ChatController& chat, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_top = new QWidget(this);
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_column->addWidget(m_top);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column->addWidget(m_scroll, 1);

    connect(&chat, &ChatController::sessionsChanged, this, &SessionListView::rebuild);
    connect(&chat, &ChatController::batchModeChanged, this, &SessionListView::rebuild);
    connect(&chat, &ChatController::selectedSessionsChanged, this, &SessionListView::rebuild);
    connect(&chat, &ChatController::pinnedSessionsChanged, this, &SessionListView::rebuild);
    connect(&chat, &ChatController::sessionFileChanged, this, &SessionListView::rebuild);
    // Fills the view at once, as the signals only report later changes. It needs m_top and
    // m_scroll, so it comes last.
    rebuild();
}

void SessionListView::rebuild()
{
    const AppLanguage lang = m_chat.language();
    const bool empty = m_chat.sessions().isEmpty();
    // Read before the content is replaced and put back at the end, so that ticking a session does
    // not throw the list back to its top.
    const int scrolled = m_scroll->verticalScrollBar()->value();

    // The bar above the rows: the batch bar in batch mode, else the batch button.
    delete m_batchBar;
    delete m_batchButton;
    delete m_topDivider;
    // Only one of the two branches below makes its widgets again; a pointer left over from the
    // other would be deleted twice on the next rebuild.
    m_batchBar = nullptr;
    m_batchButton = nullptr;
    m_topDivider = nullptr;
    auto* top = static_cast<QVBoxLayout*>(m_top->layout());
    // The batch bar brings its own margins, so the area around it has none; the single button
    // needs them from here.
    top->setContentsMargins(m_chat.batchMode() ? QMargins() : QMargins(10, 3, 10, 3));
    if (m_chat.batchMode()) {
        m_batchBar = new SessionBatchBar(m_chat, m_top);
        m_topDivider = StyleKit::divider(m_top);
        top->addWidget(m_batchBar);
        top->addWidget(m_topDivider);
    } else {
        m_batchButton =
            StyleKit::smallButton(QStringLiteral("checklist"), L10n::t(QStringLiteral("sessions.batch"), lang), m_top);
        // Entering batch mode rebuilds the view and deletes this button, so its click handling has
        // to finish first.
        connect(m_batchButton, &QToolButton::clicked, &m_chat, [c = &m_chat] { c->setBatchMode(true); },
                Qt::QueuedConnection);
        top->addWidget(m_batchButton, 0, Qt::AlignRight);
    }
    // Without sessions there is nothing to select, so the area is hidden in either mode.
    m_top->setVisible(!empty);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The rows belong to the content widget; this list only points to them and is emptied before
    // the old ones are deleted.
    m_rows.clear();
    m_empty = nullptr;
    if (empty) {
        m_empty = ChatStyle::label(L10n::t(QStringLiteral("sessions.empty"), lang), StyleKit::caption(),
                                   ChatStyle::Tone::secondary, content, false);
        m_empty->setContentsMargins(12, 10, 12, 10);
        rows->addWidget(m_empty);
    } else {
        for (const ChatSessionSummary& summary : m_chat.sessions()) {
            auto* row = new SessionRow(m_chat, summary, content);
            m_rows.append(row);
            rows->addWidget(row);
            rows->addWidget(StyleKit::divider(content));
        }
    }
    // The resizable scroll area stretches the content to its height, and this takes up the spare
    // space so that few rows stay at the top.
    rows->addStretch(1);
    // takeWidget() hands ownership back, so the old content must be deleted here; on the first
    // pass it is null. Deletion is immediate, so a rebuild must not run from inside a row's own
    // event handler.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    // The bar limits the value to its range, so a shorter list does not scroll past its end.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // sizeHint() depends on the content, so the surrounding layout has to ask for it again.
    updateGeometry();
}

void SessionListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows' symbols are drawn in the palette's colours.
    if (event->type() == QEvent::PaletteChange && m_scroll) rebuild();
}

QSize SessionListView::sizeHint() const
{
    // Uses the content's own height, because QScrollArea limits its size hint and would hide how
    // tall a long list is. A bar of 30 over rows of 120 gives 150.
    const QWidget* content = m_scroll->widget();
    // Asks whether the area would show once this view does; isVisible() would be false before the
    // view is first shown and lose the bar's height.
    const int top = m_top->isVisibleTo(this) ? m_top->sizeHint().height() : 0;
    const int rows = content ? content->sizeHint().height() : 0;
    return {QWidget::sizeHint().width(), top + rows};
}
