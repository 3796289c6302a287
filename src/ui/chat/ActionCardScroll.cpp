/*
 * Reports the height of its content, limited by the cap, as its size hint, so the surrounding
 * layout gives it the room the cards want and scrolling starts beyond that. A new cap or viewport
 * width calls updateGeometry(), which makes the layout ask again.
 */
#include "chat/ActionCardScroll.h"

#include "chat/ChatScrollBar.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

ActionCardScroll::ActionCardScroll(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new ChatScrollBar(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The place focus goes when the focused card leaves, so no other card's button takes it.
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kSpacing);
    // Takes the spare height; cards have to be inserted before it to stay packed at the top.
    m_column->addStretch(1);
    setWidget(content);
}

void ActionCardScroll::setCap(int height)
{
    if (height == m_cap) return;
    m_cap = height;
    updateGeometry();
}

int ActionCardScroll::contentHeight() const
{
    const QWidget* content = widget();
    const int width = viewport()->width();
    // Without a viewport width the wrapped height cannot be computed, so the plain size hint
    // serves.
    if (content->hasHeightForWidth() && width > 0) return content->heightForWidth(width);
    return content->sizeHint().height();
}

QSize ActionCardScroll::sizeHint() const
{
    const int wanted = contentHeight() + 2 * frameWidth();
    // A cap of 0 means no limit. With a cap of 200, cards wanting 320 get 200 and cards wanting
    // 150 get 150.
    return {QScrollArea::sizeHint().width(), m_cap > 0 ? std::min(wanted, m_cap) : wanted};
}

// The same height as the hint, so a tight layout cannot squeeze the cards below it.
QSize ActionCardScroll::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ActionCardScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Wrapped texts make the cards taller or shorter with the width.
    if (viewport()->width() != m_lastWidth) {
        // Remembering the width keeps a change of height alone from asking for yet another layout
        // pass.
        m_lastWidth = viewport()->width();
        updateGeometry();
    }
}
