/*
 * Draws a checkable button as a 28 by 16 track with a round knob; the base class keeps the checked
 * state and handles clicks, and painting only reads that state.
 */
#include "widgets/ToggleSwitch.h"

#include "widgets/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return QSize(28, 16); }

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred vertically: in a height of 20 the track starts at y = 2.
    const QRectF track = QRectF(0, 0, 28, 16).translated(0, (height() - 16) / 2.0);
    QPainterPath path;
    path.addRoundedRect(track, 8, 8);
    const QPalette& pal = palette();
    p.fillPath(path, isChecked() ? StyleKit::accent(pal) : StyleKit::primary(pal, 0.18));
    const qreal d = 12;
    // The knob keeps two pixels from either end: x is 28 - 2 - 12 = 14 when on and 2 when off.
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setPen(QPen(StyleKit::primary(pal, 0.15), 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    if (hasFocus()) {
        p.setPen(QPen(StyleKit::accent(pal), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), 9, 9);
    }
}
