#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// What happens once the splash has ended: wait while the first scan is still running, testing
// every 120 ms for at most 2.5 s, then open the window (lower the veil, remove the splash). It
// neither waits for a scan that has not begun nor for anything after the scan. Main thread only.
class SplashGate : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::function<bool()> isScanning;
        std::function<void()> open;
        // Monotonic milliseconds; a steady clock when not given.
        std::function<qint64()> now;
    };

    static constexpr qint64 kPollMs = 120;
    static constexpr qint64 kGraceMs = 2500;

    explicit SplashGate(Environment environment, QObject* parent = nullptr);

    // Starts waiting; the first test runs at once, without a pause. Once only.
    void start();
    // One test: opens when the scan is over or the deadline has passed, else waits one more pause.
    void poll();

    bool isOpen() const { return m_open; }
    bool isWaiting() const { return m_timer.isActive(); }

Q_SIGNALS:
    void opened();

private:
    Environment m_env;
    QTimer m_timer;
    std::optional<qint64> m_deadline;
    bool m_open = false;
};
