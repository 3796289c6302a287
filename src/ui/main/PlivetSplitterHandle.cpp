/*
 * Turns mouse input on the divider into splitter moves. A press, single or double, goes through
 * startDrag(), which records where on the line it landed and reports it; each move then subtracts
 * that offset, lets a PlivetSplitter clamp the result and hands it to moveSplitter(), until the
 * release ends the drag. Under a plain QSplitter the position is not clamped here.
 */
#include "main/PlivetSplitterHandle.h"

#include "main/PlivetSplitter.h"
#include "widgets/StyleKit.h"

#include <QMouseEvent>
#include <QPainter>

PlivetSplitterHandle::PlivetSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
    // The splitter lays the handle out over the line plus these margins.
    if (orientation == Qt::Horizontal)
        setContentsMargins(kBand, 0, kBand, 0);
    else
        setContentsMargins(0, kBand, 0, kBand);
}

// The line alone, so the splitter takes 1 pixel from the panes and not the 9 the handle covers
// with its margins.
QSize PlivetSplitterHandle::sizeHint() const { return {kThickness, kThickness}; }

void PlivetSplitterHandle::resizeEvent(QResizeEvent* event)
{
    // Not the base's: it would set narrower margins of its own for thin handles.
    QWidget::resizeEvent(event);
}

void PlivetSplitterHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(contentsRect(), StyleKit::primary(palette(), 0.14));
}

int PlivetSplitterHandle::along(const QPointF& point) const
{
    return orientation() == Qt::Horizontal ? qRound(point.x()) : qRound(point.y());
}

void PlivetSplitterHandle::startDrag(QMouseEvent* event, bool doubleClick)
{
    if (event->button() != Qt::LeftButton) return;
    const QMargins m = contentsMargins();
    // Measured from the line, not from the handle's edge: with a margin of 4, a press at 6 gives 2
    // and one at 1 gives -3.
    m_grabOffset = along(event->position()) - (orientation() == Qt::Horizontal ? m.left() : m.top());
    if (auto* split = qobject_cast<PlivetSplitter*>(splitter())) split->dividerPressed(doubleClick);
    Q_EMIT pressed();
}

void PlivetSplitterHandle::mousePressEvent(QMouseEvent* event)
{
    startDrag(event, false);
    QSplitterHandle::mousePressEvent(event);
}

void PlivetSplitterHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    startDrag(event, true);
    QSplitterHandle::mousePressEvent(event);
}

void PlivetSplitterHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return;
    // In the splitter's coordinates, since the handle itself moves during the drag: with an offset
    // of 2, a mouse at 302 asks for the line at 300.
    int pos = along(splitter()->mapFromGlobal(event->globalPosition())) - m_grabOffset;
    if (auto* split = qobject_cast<PlivetSplitter*>(splitter())) pos = split->legalDividerPosition(pos);
    moveSplitter(pos);
}

void PlivetSplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    QSplitterHandle::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (auto* split = qobject_cast<PlivetSplitter*>(splitter())) split->dividerReleased();
    Q_EMIT released();
}
