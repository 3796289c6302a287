/*
 * Lays one content widget out inside padding and paints a capsule behind it. Colours are looked up
 * from the theme store at each paint and never cached, so a theme change needs no more than a
 * repaint.
 */
#include "app/CapsuleChrome.h"

#include "shell/ThemeStore.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

CapsuleChrome::CapsuleChrome(QWidget* content, QMargins padding, QWidget* parent) : QWidget(parent), m_content(content)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(content);
    // Fixed in both directions, so a surrounding layout cannot stretch the capsule beyond content
    // plus padding.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeStore::shared(), &ThemeStore::modeChanged, this, qOverload<>(&QWidget::update));
}

CapsuleChrome::Colors CapsuleChrome::colors(bool dark)
{
    if (dark) return {QColor(255, 255, 255, qRound(0.12 * 255)), QColor(255, 255, 255, qRound(0.18 * 255))};
    return {QColor(0, 0, 0, qRound(0.08 * 255)), QColor(0, 0, 0, qRound(0.16 * 255))};
}

void CapsuleChrome::paintCapsule(QPainter& painter, const QRectF& rect, bool dark)
{
    const Colors c = colors(dark);
    // The 1-pixel border lies inside the shape, as a stroke border does.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height makes the ends semicircles: a rectangle 100 by 30 gives an inner shape of 99
    // by 29 and a radius of 14.5.
    const double radius = inner.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(inner, radius, radius);
    // The painter may belong to another control, so its state is restored afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsule, c.fill);
    painter.setPen(QPen(c.stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsule);
    painter.restore();
}

void CapsuleChrome::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCapsule(painter, rect(), ThemeStore::shared().resolvedDark());
}
