#pragma once

#include <QDateTime>
#include <QTimeZone>

// Where "now" and the local time zone come from, so date logic can be tested at fixed instants.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual QTimeZone timeZone() const { return QTimeZone::systemTimeZone(); }
    // The clock of the real world.
    static const Clock& system();
};

// A clock that stands still until told otherwise.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime now, QTimeZone zone = QTimeZone::systemTimeZone())
        : m_now(std::move(now)), m_zone(std::move(zone)) {}
    QDateTime now() const override { return m_now.toTimeZone(m_zone); }
    QTimeZone timeZone() const override { return m_zone; }
    void set(QDateTime now) { m_now = std::move(now); }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
    QTimeZone m_zone;
};
