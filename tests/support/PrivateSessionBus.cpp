/*
 * Runs a private D-Bus daemon as a child process and hands out connections to it. The constructor
 * writes the configuration, starts the child and reads the bus address from its first output line;
 * connect() then opens connections to that address, and the destructor drops them before ending
 * the child.
 */
#include "PrivateSessionBus.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

// A session bus without the system's activatable services.
constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateSessionBus::PrivateSessionBus()
{
    const QString config = m_dir.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(kConfig) < 0) return;
    file.close();
    m_session.setProgram(QStringLiteral("dbus-run-session"));
    // The child prints the bus address, then lives as long as its input stays open.
    m_session.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat")});
    // The daemon complains about resource limits a container does not let it raise.
    m_session.setStandardErrorFile(QProcess::nullDevice());
    m_session.start();
    // On an early return the address stays empty, which is what isRunning() tests.
    if (!m_session.waitForStarted(5000)) return;
    QElapsedTimer clock;
    clock.start();
    while (!m_session.canReadLine() && clock.elapsed() < 10000) m_session.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_session.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString& name : std::as_const(m_names)) QDBusConnection::disconnectFromBus(name);
    // End of input makes cat exit, and dbus-run-session then stops its daemon. Killing is the
    // fallback after 5 seconds.
    m_session.closeWriteChannel();
    if (!m_session.waitForFinished(5000)) {
        m_session.kill();
        m_session.waitForFinished(1000);
    }
}

QDBusConnection PrivateSessionBus::connect()
{
    // Qt keeps connection names per process, so the counter is shared by all objects of this class
    // to keep two buses from reusing a name.
    static int counter = 0;
    const QString name = QStringLiteral("plivet-test-bus-%1").arg(++counter);
    m_names.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
