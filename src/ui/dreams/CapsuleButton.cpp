/*
 * Draws a capsule-shaped button by hand and sizes it to its content. capsule() gives the shape for
 * both the fill and the click test, so the two agree. sizeHint() and paintEvent() each add up
 * symbol, gap and text, and a change to one sum must be made in the other, or the content no
 * longer fits its padding.
 */
#include "dreams/CapsuleButton.h"

#include "widgets/SystemSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSymbolGap = 6;

QPainterPath capsule(const QRectF& rect)
{
    // Half the shorter side: 100 by 30 gets a radius of 15, and 30 by 30 becomes a circle.
    const qreal radius = qMin(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

CapsuleButton::CapsuleButton(const QString& text, const Look& look, QWidget* parent)
    : QAbstractButton(parent), m_look(look)
{
    setText(text);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void CapsuleButton::setLook(const Look& look)
{
    // Of the look, only the padding enters sizeHint(); new colours need just a repaint.
    const bool resized = look.padding != m_look.padding;
    m_look = look;
    if (resized) updateGeometry();
    update();
}

void CapsuleButton::setSymbol(const QString& symbolName, int size)
{
    m_symbolSize = size;
    setIconSize(QSize(size, size));
    // The colour is fixed into the icon here, so call this again after setLook() if the symbol
    // should follow the text colour.
    setIcon(SystemSymbol::icon(symbolName, size, m_look.text));
    updateGeometry();
}

QSize CapsuleButton::sizeHint() const
{
    const QFontMetrics fm(font());
    int width = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    int height = text().isEmpty() ? 0 : fm.height();
    if (m_symbolSize > 0) {
        // A 14 pixel symbol, the gap of 6 and a 40 pixel text make 60, before padding.
        width += m_symbolSize + (text().isEmpty() ? 0 : kSymbolGap);
        height = qMax(height, m_symbolSize);
    }
    const QMargins& pad = m_look.padding;
    return {width + pad.left() + pad.right(), height + pad.top() + pad.bottom()};
}

bool CapsuleButton::hitButton(const QPoint& pos) const { return capsule(QRectF(rect())).contains(pos); }

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = capsule(QRectF(rect()));
    QColor fill = m_look.fill;
    // A pressed button is more opaque: 0.2 becomes 0.35, and 0.7 stops at 1. The added 0.05 makes
    // even a fully clear fill show the press.
    if (isDown()) fill.setAlphaF(qMin<float>(1.0f, fill.alphaF() * 1.5f + 0.05f));
    p.fillPath(shape, fill);
    p.setPen(QPen(m_look.outline, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole line inside
    // the widget.
    p.drawPath(capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));

    // Symbol and text as one centred group.
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    const int gap = m_symbolSize > 0 && textWidth > 0 ? kSymbolGap : 0;
    const int groupWidth = m_symbolSize + gap + textWidth;
    int x = (width() - groupWidth) / 2;
    if (m_symbolSize > 0) {
        const QRect symbolRect(x, (height() - m_symbolSize) / 2, m_symbolSize, m_symbolSize);
        icon().paint(&p, symbolRect);
        x += m_symbolSize + gap;
    }
    if (textWidth > 0) {
        p.setPen(m_look.text);
        p.setFont(font());
        // The text starts at x, right after the symbol, with one spare pixel of width against
        // clipping at the end.
        p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}
