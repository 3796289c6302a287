/*
 * Draws a checkable title whose chevron follows the checked state, with sizeHint() and
 * paintEvent() sharing the same chevron and gap sizes so that the text fits the space asked for.
 */
#include "chat/ChatDisclosureButton.h"

#include "chat/ChatStyle.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QPainter>

namespace {

constexpr int kChevron = 9;
constexpr int kGap = 4;

}  // namespace

ChatDisclosureButton::ChatDisclosureButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFont(StyleKit::caption());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The width may shrink below the size hint but does not grow past it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize ChatDisclosureButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // Text 50 wide and 14 high gives 9 + 4 + 50 + 2 = 65 by 16.
    return QSize(kChevron + kGap + fm.horizontalAdvance(text()) + 2, qMax(fm.height(), kChevron) + 2);
}

void ChatDisclosureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor color = ChatStyle::color(ChatStyle::Tone::secondary, palette());
    const QString symbol = isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    const QRect chevron(0, (height() - kChevron) / 2, kChevron, kChevron);
    SystemSymbol::icon(symbol, kChevron, color).paint(&p, chevron);
    p.setPen(color);
    p.drawText(rect().adjusted(kChevron + kGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        p.setPen(QPen(StyleKit::accent(palette()), 1));
        // A one pixel outline reaches one pixel past the rectangle's width and height, hence the
        // smaller rectangle.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
