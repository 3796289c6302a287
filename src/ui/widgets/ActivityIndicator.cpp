/*
 * Paints a ring of fading spokes and turns it with a basic timer. Showing the widget starts the
 * timer and hiding it stops it; in between, each tick moves the step on by one and asks for a
 * repaint, which works out all shades afresh from that step.
 */
#include "widgets/ActivityIndicator.h"

#include "widgets/StyleKit.h"

#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace {

constexpr int kSpokes = 8;
constexpr int kStepMs = 90;

}  // namespace

ActivityIndicator::ActivityIndicator(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = m_diameter / 2.0;
    const qreal inner = outer * 0.45;
    const QColor base = StyleKit::primary(palette(), 0.85);
    QPen pen;
    pen.setWidthF(qMax(1.2, m_diameter / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is the darkest; the ones behind it fade out.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor c = base;
        // Age 0 keeps the full alpha and age 7 a fifth of it. At step 2, spoke 1 has age 1 and
        // spoke 3 has age 7, so the faintest spoke lies just ahead of the darkest.
        c.setAlphaF(static_cast<float>(base.alphaF() * (1.0 - 0.8 * age / (kSpokes - 1))));
        pen.setColor(c);
        p.setPen(pen);
        const qreal angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // The round cap reaches half a pen width past the end point, so the line stops that much
        // short of the edge.
        p.drawLine(centre + dir * inner, centre + dir * (outer - pen.widthF() / 2));
    }
}

void ActivityIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start(kStepMs, this);
}

void ActivityIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ActivityIndicator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) return QWidget::timerEvent(event);
    m_step = (m_step + 1) % kSpokes;
    update();
}
