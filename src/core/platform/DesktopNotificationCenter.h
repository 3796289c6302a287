#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>

// Notifications through org.freedesktop.Notifications on the session bus; they can be shown when
// a server owns that name. The servers cannot schedule, so a delayed request waits in a timer of
// this process (checked against the wall clock, so a suspended machine does not delay it further)
// and is lost when the program quits; it then goes out like an immediate one, and a failure at
// that moment is not reported to anyone.
class DesktopNotificationCenter : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    explicit DesktopNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    QCoro::Task<bool> isAuthorized() override;
    QCoro::Task<std::optional<QString>> add(Request request) override;

    // Requests waiting for their time.
    int pendingCount() const;

private:
    QCoro::Task<std::optional<QString>> send(Request request);
    void schedule(Request request);

    QDBusConnection m_bus;
};
