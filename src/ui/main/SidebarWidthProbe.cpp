#include "main/SidebarWidthProbe.h"

#include "main/SplitDragState.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

SidebarWidthProbe::SidebarWidthProbe(QWidget* column, Width width, double lower, double upper, QObject* parent)
    : QObject(parent), m_width(std::move(width)), m_lower(lower), m_upper(upper)
{
    m_commit.setSingleShot(true);
    m_commit.setInterval(kCommitDelayMs);
    connect(&m_commit, &QTimer::timeout, this, [this] { m_width.set(m_pending); });
    column->installEventFilter(this);
}

void SidebarWidthProbe::measured(double width)
{
    if (!m_seen) {
        m_seen = true;
        return;
    }
    if (SplitDragState::shared().dragging()) return;
    const double clamped = std::min(m_upper, std::max(width, m_lower));
    // Against the stored width, not a pending one: a pending commit stays in place.
    if (std::abs(clamped - m_width.get()) <= kThreshold) return;
    m_pending = clamped;
    m_commit.start();
}

bool SidebarWidthProbe::eventFilter(QObject* watched, QEvent* event)
{
    auto* column = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show:
        // The width it comes on screen with is the first measurement.
        m_seen = false;
        measured(column->width());
        break;
    case QEvent::Hide: m_seen = false; break;
    case QEvent::Resize: {
        // Off screen, or collapsed, the column has no width to keep.
        const int width = static_cast<QResizeEvent*>(event)->size().width();
        if (column->isVisible() && width > 0) measured(width);
        break;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
