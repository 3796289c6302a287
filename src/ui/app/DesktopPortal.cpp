/*
 * Makes one blocking D-Bus call to the settings portal and returns the bare value, or none on
 * failure.
 */
#include "app/DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace DesktopPortal {

std::optional<QVariant> readSetting(const QString& nameSpace, const QString& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Settings"),
                                                       QStringLiteral("Read"));
    call << nameSpace << key;
    // Blocks the calling thread for at most 400 ms; a timeout comes back as an error message and
    // is caught by the type check below.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 400);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // Older portals wrap the value in a second variant.
    QVariant value = reply.arguments().constFirst();
    // Unwraps every layer: a variant holding a variant holding 1 takes two turns and yields 1.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace DesktopPortal
