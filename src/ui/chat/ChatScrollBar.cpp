/*
 * Paints a vertical scroll bar as a single rounded handle and leaves everything else to
 * QScrollBar. Hover and press state pick a wider, stronger handle, and entering or leaving asks
 * for a repaint.
 */
#include "chat/ChatScrollBar.h"

#include "chat/ChatStyle.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace {

constexpr qreal kHandleWidth = 6;
constexpr qreal kHoveredWidth = 8;

}  // namespace

ChatScrollBar::ChatScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    setAttribute(Qt::WA_Hover);
}

void ChatScrollBar::paintEvent(QPaintEvent*)
{
    // With an empty range there is nothing to scroll, so no handle is drawn.
    if (maximum() <= minimum()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const bool strong = m_hovered || isSliderDown();
    const qreal w = strong ? kHoveredWidth : kHandleWidth;
    // Centred on the middle of the slider's centre pixel: a slider 11 wide from x = 0 has centre
    // 5, so a handle 6 wide runs from 2.5 to 8.5. The height loses 2 at each end but stays at
    // least the width, which keeps the ends round: a slider 8 tall gives 6, not 4.
    const QRectF handle(slider.center().x() + 0.5 - w / 2, slider.top() + 2, w, qMax<qreal>(w, slider.height() - 4));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ChatStyle::color(ChatStyle::Tone::primary, palette(), strong ? 0.5 : 0.3));
    p.drawRoundedRect(handle, w / 2, w / 2);
}

void ChatScrollBar::enterEvent(QEnterEvent* event)
{
    QScrollBar::enterEvent(event);
    m_hovered = true;
    update();
}

void ChatScrollBar::leaveEvent(QEvent* event)
{
    QScrollBar::leaveEvent(event);
    m_hovered = false;
    update();
}
