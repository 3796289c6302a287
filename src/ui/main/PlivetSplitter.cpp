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
    second->installEventFilter(this);

    const double stored = Defaults::shared().number(m_options.storeKey).value_or(0);
    m_pendingSecond = stored > 1 ? static_cast<int>(std::lround(stored)) : m_options.defaultSecond;

    m_save.setSingleShot(true);
    m_save.setInterval(kSaveDelayMs);
    connect(&m_save, &QTimer::timeout, this, &PlivetSplitter::saveNow);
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
    int wanted = sideSize();
    if (m_pendingSecond) {
        wanted = *m_pendingSecond;
        m_pendingSecond.reset();
    }
    const int upper = std::max(m_options.minSecond, room - m_options.minFirst);
    const int second = std::min(std::max(wanted, m_options.minSecond), upper);
    const int first = std::max(m_options.minFirst, room - second);
    // Short of room for both minimums: side by side the first pane keeps its minimum, stacked
    // the second; the other pane gets what is left, and nothing when nothing is.
    if (orientation() == Qt::Horizontal)
        setSizes({first, std::max(0, room - first)});
    else
        setSizes({std::max(0, room - second), second});
}

void PlivetSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    const auto along = [this](const QSize& s) { return orientation() == Qt::Horizontal ? s.width() : s.height(); };
    // A change across the axis alone is the platform's to lay out.
    if (m_pendingSecond || along(event->size()) != along(event->oldSize())) applyLayout();
}

bool PlivetSplitter::eventFilter(QObject* watched, QEvent* event)
{
    // Every change of the second pane's size, however it came about, is saved after a pause.
    if (event->type() == QEvent::Resize && count() == 2 && watched == widget(1)) scheduleSave();
    return QSplitter::eventFilter(watched, event);
}

void PlivetSplitter::scheduleSave() { m_save.start(); }

void PlivetSplitter::saveNow()
{
    m_save.stop();
    const int size = sideSize();
    if (size > 1) Defaults::shared().setDouble(m_options.storeKey, size);
}

void PlivetSplitter::dividerPressed(bool doubleClick)
{
    // A second press of the same drag (the double click's) is not a new drag.
    if (!m_dragging) {
        m_dragging = true;
        SplitDragState::shared().pressed();
    }
    if (!doubleClick) return;
    m_pendingSecond = m_options.defaultSecond;
    applyLayout();
    saveNow();
}

void PlivetSplitter::dividerReleased()
{
    if (!m_dragging) return;
    m_dragging = false;
    SplitDragState::shared().released();
    saveNow();
}
