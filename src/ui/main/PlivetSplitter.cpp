#include "main/PlivetSplitter.h"

#include "main/PlivetSplitterHandle.h"
#include "main/SplitDragState.h"

#include "foundation/Defaults.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

PlivetSplitter::PlivetSplitter(const Options& options, QWidget* first, QWidget* second, QWidget* parent)
    : QSplitter(options.axis, parent), m_options(options)
{
    setChildrenCollapsible(false);
    setHandleWidth(PlivetSplitterHandle::kThickness);
    setOpaqueResize(true);
    addWidget(first);
    addWidget(second);
    // A remainder of nothing leaves a pane empty rather than at its own minimum.
    setCollapsible(0, true);
    setCollapsible(1, true);
    // Between explicit layouts the platform's own resizing also leaves the second pane alone.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);

    const double stored = Defaults::shared().number(m_options.storeKey).value_or(0);
    m_wanted = stored > 1 ? static_cast<int>(std::lround(stored)) : m_options.defaultSecond;

    m_save.setSingleShot(true);
    m_save.setInterval(kSaveDelayMs);
    connect(&m_save, &QTimer::timeout, this, &PlivetSplitter::saveNow);
    connect(this, &QSplitter::splitterMoved, this, &PlivetSplitter::dividerMoved);
}

PlivetSplitter::~PlivetSplitter()
{
    // Its release would never be seen, and the sidebar would never store its width again.
    if (m_dragging) SplitDragState::shared().released();
}

QSplitterHandle* PlivetSplitter::createHandle() { return new PlivetSplitterHandle(orientation(), this); }

int PlivetSplitter::sideSize() const
{
    if (count() != 2) return 0;
    return sizes().at(1);
}

QRect PlivetSplitter::dividerHitRect() const
{
    if (count() != 2) return {};
    return handle(1)->geometry();
}

int PlivetSplitter::extent() const
{
    const QRect r = contentsRect();
    return orientation() == Qt::Horizontal ? r.width() : r.height();
}

int PlivetSplitter::available() const { return std::max(0, extent() - PlivetSplitterHandle::kThickness); }

int PlivetSplitter::legalDividerPosition(int pos) const
{
    const int upper = std::max(m_options.minFirst, available() - m_options.minSecond);
    return std::clamp(pos, m_options.minFirst, upper);
}

void PlivetSplitter::applyLayout()
{
    const QRect r = contentsRect();
    if (count() != 2 || r.width() <= 1 || r.height() <= 1) return;
    const int room = available();
    const int upper = std::max(m_options.minSecond, room - m_options.minFirst);
    const int second = std::min(std::max(m_wanted, m_options.minSecond), upper);
    const int first = std::max(m_options.minFirst, room - second);
    // Short of room for both minimums: side by side the first pane keeps its minimum, stacked
    // the second; the other pane gets what is left, and nothing when nothing is.
    const QList<int> sized = orientation() == Qt::Horizontal ? QList<int>{first, std::max(0, room - first)}
                                                              : QList<int>{std::max(0, room - second), second};
    m_laidOut = true;
    if (sizes() != sized) setSizes(sized);
}

void PlivetSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    const auto along = [this](const QSize& s) { return orientation() == Qt::Horizontal ? s.width() : s.height(); };
    // A change across the axis alone is the platform's to lay out.
    if (!m_laidOut || along(event->size()) != along(event->oldSize())) applyLayout();
}

bool PlivetSplitter::event(QEvent* event)
{
    const bool handled = QSplitter::event(event);
    // The platform lays the panes out anew when one of them changes its minimum or is shown;
    // the second pane keeps to its size all the same.
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::ShowToParent: applyLayout(); break;
    default: break;
    }
    return handled;
}

void PlivetSplitter::dividerMoved()
{
    // Only the user's drag chooses a size.
    if (!m_dragging) return;
    m_moved = true;
    m_wanted = sideSize();
    m_save.start();
}

void PlivetSplitter::saveNow()
{
    m_save.stop();
    if (m_wanted > 1) Defaults::shared().setDouble(m_options.storeKey, m_wanted);
}

void PlivetSplitter::dividerPressed(bool doubleClick)
{
    // A second press of the same drag (the double click's) is not a new drag.
    if (!m_dragging) {
        m_dragging = true;
        m_moved = false;
        SplitDragState::shared().pressed();
    }
    if (!doubleClick) return;
    m_wanted = m_options.defaultSecond;
    applyLayout();
    saveNow();
}

void PlivetSplitter::dividerReleased()
{
    if (!m_dragging) return;
    m_dragging = false;
    SplitDragState::shared().released();
    if (m_moved) saveNow();
}
