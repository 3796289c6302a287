/*
 * Paints a round button from its kind and its current enabled, pressed and focus state, keeping no
 * state but the kind. Each paint asks fillColor() and symbolColor() again, so palette changes need
 * no cached colours refreshed.
 */
#include "chat/ChatCircleButton.h"

#include "chat/ChatStyle.h"
#include "widgets/SystemSymbol.h"

#include <QPainter>

using ChatStyle::Tone;

ChatCircleButton::ChatCircleButton(Kind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind)
{
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    // Tab can focus the button but a click does not, so clicking it leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

QColor ChatCircleButton::fillColor() const
{
    // The stop kind is red whether or not it is enabled.
    if (m_kind == Kind::stop) return ChatStyle::color(Tone::red, palette());
    return isEnabled() ? ChatStyle::color(Tone::accent, palette()) : ChatStyle::color(Tone::secondary, palette(), 0.25);
}

QColor ChatCircleButton::symbolColor() const
{
    if (m_kind == Kind::send && !isEnabled()) return ChatStyle::color(Tone::secondary, palette());
    return QColor(Qt::white);
}

void ChatCircleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = fillColor();
    if (isDown()) fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // The arrow at 12 pixels, the square at 11, both bold drawings.
    const int side = m_kind == Kind::send ? 12 : 10;
    const QString name = m_kind == Kind::send ? QStringLiteral("arrow.up") : QStringLiteral("stop.fill");
    // Centres the symbol: in the 26 pixel button, a side of 12 starts at 7 and a side of 10 at 8.
    const QRect glyph((width() - side) / 2, (height() - side) / 2, side, side);
    SystemSymbol::icon(name, side, symbolColor()).paint(&p, glyph);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ChatStyle::color(Tone::accent, palette(), 0.6), 2));
        // The 2 pixel pen is centred one pixel inside the edge, so the ring stays within the
        // widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}
