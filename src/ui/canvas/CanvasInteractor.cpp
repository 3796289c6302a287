/*
 * Sorts Qt's mouse and wheel events into hover, click, scroll and left-press hooks for a subclass
 * to fill in. The shared state is m_downLocation: a left press sets it, moves then go to
 * pressMoved() instead of hovered, and the release measures against it and clears it.
 */
#include "canvas/CanvasInteractor.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

CanvasInteractor::CanvasInteractor(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

QPointF CanvasInteractor::scrollPoints(const QWheelEvent& event)
{
    const QPoint pixels = event.pixelDelta();
    if (!pixels.isNull()) return QPointF(pixels);
    // One notch of 120 gives 10 points, and a finer step of 30 gives 2.5.
    return QPointF(event.angleDelta()) / 120.0 * 10.0;
}

bool CanvasInteractor::hoverAllowed() const { return window()->isActiveWindow(); }

void CanvasInteractor::wheelEvent(QWheelEvent* event)
{
    event->accept();
    scroll(scrollPoints(*event));
}

void CanvasInteractor::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (hoverAllowed()) Q_EMIT hovered(event->position());
}

void CanvasInteractor::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (hoverAllowed()) Q_EMIT hovered(std::nullopt);
}

void CanvasInteractor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_downLocation = event->position();
    pressBegan(event->position());
}

void CanvasInteractor::mouseMoveEvent(QMouseEvent* event)
{
    if (m_downLocation) {
        pressMoved(event->position());
    } else if (event->buttons() == Qt::NoButton && hoverAllowed()) {
        Q_EMIT hovered(event->position());
    }
}

void CanvasInteractor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF at = event->position();
    pressReleasing(at);
    if (m_downLocation) {
        // Only the two end points count, not the path between them: a press at (10, 10) released
        // at (12, 13) is 3.6 points away and clicks. The location is cleared before the signal, so
        // a slot that spins an event loop finds no press still running.
        const bool click = std::hypot(at.x() - m_downLocation->x(), at.y() - m_downLocation->y()) < clickThreshold;
        m_downLocation.reset();
        if (click) Q_EMIT clicked(at);
    }
    pressEnded();
}
