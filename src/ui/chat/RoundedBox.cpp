#include "chat/RoundedBox.h"

#include <QLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

RoundedBox::RoundedBox(const Look& look, QWidget* parent) : QWidget(parent), m_look(look) {}

bool RoundedBox::hasHeightForWidth() const { return layout() ? layout()->hasHeightForWidth() : QWidget::hasHeightForWidth(); }

int RoundedBox::heightForWidth(int width) const
{
    if (!layout()) return QWidget::heightForWidth(width);
    // With every part hidden the layout has no height for a width: its margins remain.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
}

void RoundedBox::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tall box (a long answer) is drawn only around the part asked for: its edges beyond that
    // part are straight, so the shape is cut there with a margin that keeps the cut out of sight.
    QRectF outer = QRectF(rect());
    const qreal margin = m_look.radius + 2;
    const QRect asked = event->rect();
    if (asked.top() - margin > outer.top()) outer.setTop(asked.top() - margin);
    if (asked.bottom() + 1 + margin < outer.bottom()) outer.setBottom(asked.bottom() + 1 + margin);
    QPainterPath path;
    path.addRoundedRect(outer, m_look.radius, m_look.radius);
    p.fillPath(path, ChatStyle::color(m_look.fill, palette(), m_look.fillOpacity));
    if (m_look.border) {
        // Inside the shape: the pen runs half a pixel in from the edge.
        const QRectF inner = outer.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ChatStyle::color(*m_look.border, palette(), m_look.borderOpacity), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner, m_look.radius - 0.5, m_look.radius - 0.5);
    }
}
