#pragma once

#include <QTimer>
#include <QWidget>

// The last row of the chat list, one pixel high. Each new tick moves the scroll area around it to
// its very bottom three times: at once, on the next turn of the event loop and 150 ms later. The
// later ones read the geometry afresh when they run, so ticks that follow one another quickly
// share them; they are skipped once the user has scrolled since the last tick.
class StickToBottomHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLaterMs = 150;

    explicit StickToBottomHost(QWidget* parent = nullptr);

    qint64 lastTick() const { return m_lastTick; }
    // Acts only on a tick other than the last one; a new host has seen none, so its first tick,
    // 0 included, always sticks.
    void setTick(qint64 tick);
    // Moves the enclosing scroll area to the bottom, unless it is within 1 pixel of it already or
    // the host is in no scroll area.
    void stick();

private:
    void stickLater();

    qint64 m_lastTick = -1;
    quint64 m_movesAtTick = 0;  // the user's scroll actions counted at the last tick
    QTimer m_nextTurn;
    QTimer m_later;
};
