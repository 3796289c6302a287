/*
 * Drives repaints from one timer, whose interval and running state are settled in refresh() alone;
 * construction, a changed enable flag, a new cap and the target's show and hide events all lead
 * there. Each timeout requests an update unless the predicate declines it, and emits ticked either
 * way.
 */
#include "canvas/FrameTicker.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

FrameTicker::FrameTicker(QWidget* target) : QObject(target), m_target(target)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_needsFrame || m_needsFrame()) m_target->update();
        Q_EMIT ticked();
    });
    target->installEventFilter(this);
    refresh();
}

double FrameTicker::rate() const
{
    const QScreen* screen = m_target->screen();
    const double hz = screen ? screen->refreshRate() : 0;
    const double screenRate = hz >= 1 ? hz : 60;
    return m_maxRate > 0 ? std::min(screenRate, m_maxRate) : screenRate;
}

void FrameTicker::setMaxRate(double hz)
{
    m_maxRate = hz;
    refresh();
}

void FrameTicker::setEnabled(bool enabled)
{
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    refresh();
}

bool FrameTicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) refresh();
    return QObject::eventFilter(watched, event);
}

void FrameTicker::refresh()
{
    if (m_enabled && m_target->isVisible()) {
        // Whole milliseconds, rounded down: a frame too many is coalesced, one too few shows.
        // A cap is a limit, so its interval is rounded up instead.
        const double ms = 1000 / rate();
        // On a 60 Hz screen no cap gives floor(16.67) = 16 ms, and a cap of 30 gives ceil(33.3) =
        // 34 ms. A cap above the screen's rate does not count as one here.
        const bool capped = m_maxRate > 0 && rate() >= m_maxRate;
        m_timer.setInterval(std::max(1, int(capped ? std::ceil(ms) : std::floor(ms))));
        if (!m_timer.isActive()) m_timer.start();
    } else {
        m_timer.stop();
    }
}
