/*
 * Paints a ring of twelve fading spokes, fitted to the widget's actual size. A timer that runs
 * between the show and hide events advances the step, and each repaint derives the shades from it.
 */
#include "widgets/BusySpinner.h"

#include "widgets/StyleKit.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
}

BusySpinner::BusySpinner(int size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0;
    QPen pen;
    pen.setWidthF(qMax<qreal>(1.5, side / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is the brightest; the ones behind it fade out.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // The value runs from 0.85 at age 0 down to 0.2 at age 11, the spoke just ahead of the
        // brightest.
        pen.setColor(StyleKit::primary(palette(), 0.85 - 0.65 * age / (kSpokes - 1)));
        p.setPen(pen);
        // Each spoke is drawn as the same upright line; the painter's rotation adds up by 30
        // degrees a turn, clockwise from the top.
        p.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.9));
        p.rotate(360.0 / kSpokes);
    }
}
