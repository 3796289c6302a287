/*
 * Drives a scroll bar with a 0 to 1 progress animation instead of animating the position itself.
 * Each step asks the target function again and interpolates from the fixed start, so a moving
 * target is followed without a restart. One animator is kept as a child of each bar, which is how
 * of() finds it again and why it dies with the bar.
 */
#include "chat/ScrollBarAnimator.h"

#include <QEasingCurve>
#include <QScrollBar>

namespace {

// The ease-out timing curve: a cubic Bézier through (0.0, 0.0) and (0.58, 1.0).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The first two points are control points; the third is the end, which an easing curve needs
    // at (1, 1).
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

ScrollBarAnimator* ScrollBarAnimator::of(QScrollBar* bar)
{
    if (auto* existing = bar->findChild<ScrollBarAnimator*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new ScrollBarAnimator(bar);
}

ScrollBarAnimator::ScrollBarAnimator(QScrollBar* bar) : QObject(bar), m_bar(bar)
{
    m_animation.setDuration(kDurationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(easeOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toReal()); });
    // Asks for the target one last time at the end. Stopping early does not emit finished, so the
    // bar then stays where it is.
    connect(&m_animation, &QAbstractAnimation::finished, this, [this] { step(1.0); });
    // QScrollBar emits this for user actions but not for setValue(), so the animation's own steps
    // do not stop it.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
        ++m_userMoves;
        stop();
    });
}

void ScrollBarAnimator::animateTo(std::function<int()> target)
{
    m_target = std::move(target);
    // A move under way keeps its course and timing and heads for the new target from here on.
    if (isRunning()) return;
    const int goal = m_target();
    const int page = qMax(1, m_bar->pageStep());
    int start = m_bar->value();
    // With a page of 400, going from 0 to 1000 starts at 600, and going from 1000 to 0 starts at
    // 400.
    if (goal - start > page) start = goal - page;
    else if (start - goal > page) start = goal + page;
    if (start != m_bar->value()) m_bar->setValue(start);
    // Read back from the bar, since setValue() limits the value to the bar's range.
    m_start = m_bar->value();
    m_animation.start();
}

void ScrollBarAnimator::stop() { m_animation.stop(); }

void ScrollBarAnimator::step(qreal progress)
{
    if (!m_target) return;
    const int goal = m_target();
    // From 600 towards 1000, progress 0.5 gives 800; if the target has grown to 1200 by then, it
    // gives 900.
    m_bar->setValue(qRound(m_start + (goal - m_start) * progress));
}
