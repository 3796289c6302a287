/*
 * Renders the symbol into a pixmap on the first paint and reuses it afterwards; each paint
 * compares the colour and pixel ratio with the kept drawing, so a new theme or screen scale leads
 * to a new rendering.
 */
#include "chat/ChatSymbol.h"

#include "widgets/SystemSymbol.h"

#include <QPainter>

ChatSymbol::ChatSymbol(const QString& name, int size, ChatStyle::Tone tone, QWidget* parent)
    : QWidget(parent), m_name(name), m_size(size), m_tone(tone)
{
    setFixedSize(size, size);
}

void ChatSymbol::paintEvent(QPaintEvent*)
{
    const QColor color = ChatStyle::color(m_tone, palette());
    const qreal dpr = devicePixelRatioF();
    if (m_drawn.isNull() || color != m_drawnColor || m_drawn.devicePixelRatio() != dpr) {
        m_drawn = SystemSymbol::icon(m_name, m_size, color).pixmap(QSize(m_size, m_size), dpr);
        m_drawnColor = color;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_drawn);
}
