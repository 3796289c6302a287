#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// Repaints a widget on every display frame: a precise timer at the refresh rate of the widget's
// screen that calls update(), unless the widget says the frame would draw what it shows. It runs only while it is enabled and the widget is visible, so a
// hidden canvas costs nothing.
class FrameTicker final : public QObject {
    Q_OBJECT

public:
    explicit FrameTicker(QWidget* target);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    bool isRunning() const { return m_timer.isActive(); }
    // Frames per second the timer aims at: the screen's refresh rate, 60 when it reports none,
    // and never above the cap when one is set.
    double rate() const;
    // At most `hz` frames per second (0: no cap).
    void setMaxRate(double hz);
    int intervalMs() const { return m_timer.interval(); }
    // Asked on every frame: false when the widget would draw what it shows already, and the
    // frame repaints nothing. None: every frame repaints.
    void setNeedsFrame(std::function<bool()> needsFrame) { m_needsFrame = std::move(needsFrame); }

Q_SIGNALS:
    void ticked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QWidget* m_target;
    QTimer m_timer;
    bool m_enabled = true;
    double m_maxRate = 0;
    std::function<bool()> m_needsFrame;
};
