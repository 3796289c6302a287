#pragma once

#include <QObject>
#include <QVariantAnimation>

#include <functional>

class QScrollBar;

// Moves a scroll bar to a position in 0.18 s, easing out. The position is asked for again on each
// step, so content that grows meanwhile is still reached. The user's own scrolling (wheel, keys,
// dragging or clicking the bar) stops it, and is counted, so pending corrections can tell that
// the user has scrolled since they were planned.
class ScrollBarAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 180;

    // The animator of `bar`, made on first use; it lives as long as the bar.
    static ScrollBarAnimator* of(QScrollBar* bar);

    // Starts from the current position; a move longer than the visible height first jumps to one
    // visible height from the target, so a long way does not build every row it passes. While a
    // move is under way, only its target changes.
    void animateTo(std::function<int()> target);
    void stop();
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }

    // The user's scroll actions on the bar so far.
    quint64 userMoveCount() const { return m_userMoves; }

private:
    explicit ScrollBarAnimator(QScrollBar* bar);
    void step(qreal progress);

    QScrollBar* m_bar;
    QVariantAnimation m_animation;
    std::function<int()> m_target;
    int m_start = 0;
    quint64 m_userMoves = 0;
};
