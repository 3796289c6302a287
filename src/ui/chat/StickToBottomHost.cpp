/*
 * Scrolls the enclosing scroll area to its end when a new tick arrives, then arms two timers that
 * do so again for content laid out later. The user's move count, stored at the tick, tells the
 * timers whether to stand back.
 */
#include "chat/StickToBottomHost.h"

#include "chat/ScrollBarAnimator.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

QScrollArea* enclosingScrollArea(const QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    return nullptr;
}

// max(0, content height − visible height); no content counts as height 0.
int bottomOf(const QScrollArea* area)
{
    const int content = area->widget() ? area->widget()->height() : 0;
    // Content 900 high in a viewport of 600 gives 300; content 400 high fits and gives 0.
    return qMax(0, content - area->viewport()->height());
}

}  // namespace

StickToBottomHost::StickToBottomHost(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_nextTurn.setSingleShot(true);
    m_nextTurn.setInterval(0);
    m_later.setSingleShot(true);
    m_later.setInterval(kLaterMs);
    connect(&m_nextTurn, &QTimer::timeout, this, &StickToBottomHost::stickLater);
    connect(&m_later, &QTimer::timeout, this, &StickToBottomHost::stickLater);
}

void StickToBottomHost::setTick(qint64 tick)
{
    if (tick == m_lastTick) return;
    m_lastTick = tick;
    stick();
    QScrollArea* area = enclosingScrollArea(this);
    m_movesAtTick = area ? ScrollBarAnimator::of(area->verticalScrollBar())->userMoveCount() : 0;
    // A running timer is left alone: with ticks at 0 and 100 ms the later one still fires at 150,
    // so a steady stream of ticks cannot put it off.
    if (!m_nextTurn.isActive()) m_nextTurn.start();
    if (!m_later.isActive()) m_later.start();
}

void StickToBottomHost::stickLater()
{
    QScrollArea* area = enclosingScrollArea(this);
    if (area && ScrollBarAnimator::of(area->verticalScrollBar())->userMoveCount() != m_movesAtTick) return;
    stick();
}

void StickToBottomHost::stick()
{
    QScrollArea* area = enclosingScrollArea(this);
    if (!area) return;
    QScrollBar* bar = area->verticalScrollBar();
    if (qAbs(bar->value() - bottomOf(area)) <= 1) return;
    // The target is a function, so the bottom is measured when it is called; a scroll area deleted
    // meanwhile gives 0.
    ScrollBarAnimator::of(bar)->animateTo([area = QPointer<QScrollArea>(area)] { return area ? bottomOf(area) : 0; });
}
