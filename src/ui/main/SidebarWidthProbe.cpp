/*
 * Filters the reported sidebar widths and stores the last accepted one after a pause, using a
 * single-shot timer.
 */
#include "main/SidebarWidthProbe.h"

#include "main/SplitDragState.h"

#include <algorithm>
#include <cmath>

SidebarWidthProbe::SidebarWidthProbe(Width width, double lower, double upper, QObject* parent)
    : QObject(parent), m_width(std::move(width)), m_lower(lower), m_upper(upper)
{
    m_commit.setSingleShot(true);
    m_commit.setInterval(kCommitDelayMs);
    connect(&m_commit, &QTimer::timeout, this, [this] { m_width.set(m_pending); });
}

void SidebarWidthProbe::measured(double width)
{
    if (SplitDragState::shared().dragging()) return;
    const double clamped = std::min(m_upper, std::max(width, m_lower));
    // Against the stored width, not a pending one: a pending commit stays in place.
    if (std::abs(clamped - m_width.get()) <= kThreshold) return;
    m_pending = clamped;
    // Starting a running timer restarts it: widths accepted at 0 and 300 ms lead to one commit, at
    // 700 ms.
    m_commit.start();
}
