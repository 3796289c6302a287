#include "chat/SessionListView.h"

#include "agent/ChatController.h"
#include "chat/ChatStyle.h"
#include "chat/SessionBatchBar.h"
#include "chat/SessionRow.h"
#include "l10n/L10n.h"
#include "widgets/StyleKit.h"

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
    rebuild();
}

void SessionListView::rebuild()
{
    const AppLanguage lang = m_chat.language();
    const bool empty = m_chat.sessions().isEmpty();
    const int scrolled = m_scroll->verticalScrollBar()->value();

    delete m_top;
    m_top = nullptr;
    m_batchBar = nullptr;
    m_batchButton = nullptr;
    if (!empty) {
        m_top = new QWidget(this);
        auto* top = new QVBoxLayout(m_top);
        top->setContentsMargins(0, 0, 0, 0);
        top->setSpacing(0);
        if (m_chat.batchMode()) {
            m_batchBar = new SessionBatchBar(m_chat, m_top);
            top->addWidget(m_batchBar);
            top->addWidget(StyleKit::divider(m_top));
        } else {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(10, 3, 10, 3);
            row->addStretch(1);
            m_batchButton = StyleKit::smallButton(QStringLiteral("checklist"),
                                                  L10n::t(QStringLiteral("sessions.batch"), lang), m_top);
            connect(m_batchButton, &QToolButton::clicked, &m_chat, [c = &m_chat] { c->setBatchMode(true); },
                    Qt::QueuedConnection);
            row->addWidget(m_batchButton);
            top->addLayout(row);
        }
        m_column->insertWidget(0, m_top);
    }

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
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
    rows->addStretch(1);
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    updateGeometry();
}

QSize SessionListView::sizeHint() const
{
    const QWidget* content = m_scroll->widget();
    const int top = m_top ? m_top->sizeHint().height() : 0;
    const int rows = content ? content->sizeHint().height() : 0;
    return {QWidget::sizeHint().width(), top + rows};
}
