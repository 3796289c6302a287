/*
 * Turns wheel steps and press movement into signed one-axis amounts, each drag step measured from
 * the previous position.
 */
#include "canvas/MarqueeInteractor.h"

#include <cmath>

void MarqueeInteractor::scroll(QPointF delta)
{
    const double d = std::abs(delta.y()) <= std::abs(delta.x()) ? delta.x() : delta.y();
    if (d != 0) Q_EMIT scrolled(d);
}

void MarqueeInteractor::pressMoved(QPointF at)
{
    if (m_dragLocation) Q_EMIT dragged(at.x() - m_dragLocation->x());
    m_dragLocation = at;
}
