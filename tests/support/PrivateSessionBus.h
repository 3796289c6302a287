#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A session bus of the test's own, started with dbus-run-session, so services the test registers
// there reach nothing of the real desktop. It starts no service on demand: only what the test
// registers answers. The bus ends with the object (or with the test
// process, since the daemon's companion exits when its input closes).
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // A new connection to the bus, one per peer: the code under test and each service of the
    // test take their own.
    QDBusConnection connect();

private:
    QTemporaryDir m_dir;
    QProcess m_session;
    QString m_address;
    QStringList m_names;
};
