/*
 * Sends desktop notifications over D-Bus, at once or after a delay. A request without a positive
 * delay goes straight to the server, and the caller gets nothing on success or an error text. A
 * delayed one is held by a timer that is a child of this object, and takes the same sending path
 * when its time comes. Those child timers are the only record of waiting requests, so the pending
 * count is read from them.
 */
#include "platform/DesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDateTime>
#include <QTimer>
#include <QVariantMap>

#include <QCoro/QCoroDBusPendingCall>

#include <algorithm>
#include <cmath>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 10000;
// Waits are cut into steps of at most this, each measured against the wall clock anew.
constexpr qint64 kStepMs = 60'000;

// The error message can be empty, so the error name stands in for it.
QString describe(const QDBusMessage& reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

QCoro::Task<bool> DesktopNotificationCenter::isAuthorized()
{
    // Asks the bus itself, not the notification service, so the question does not start a server.
    // An error reply or a timeout counts as no.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("NameHasOwner"));
    call << kService;
    const QDBusMessage reply = co_await m_bus.asyncCall(call, kCallTimeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().constFirst().toBool();
}

QCoro::Task<std::optional<QString>> DesktopNotificationCenter::add(Request request)
{
    // A missing, zero or negative delay means now.
    if (request.delaySeconds && *request.delaySeconds > 0) {
        schedule(std::move(request));
        // Nothing returned here means only that the request was queued, not that it was shown.
        co_return std::nullopt;
    }
    co_return co_await send(std::move(request));
}

QCoro::Task<std::optional<QString>> DesktopNotificationCenter::send(Request request)
{
    // A server with body markup reads tags and entities in the text; the reminder's words are
    // the user's (or the model's) and must show as written. Some servers read the summary the
    // same way. A server that does not say what it does gets the escaped form as well.
    QDBusMessage ask = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                      kService, QStringLiteral("GetCapabilities"));
    const QDBusMessage capabilities = co_await m_bus.asyncCall(ask, kCallTimeoutMs);
    const bool plain = capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty()
        && !capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    if (!plain) {
        request.title = request.title.toHtmlEscaped();
        request.body = request.body.toHtmlEscaped();
    }

    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                       kService, QStringLiteral("Notify"));
    // The argument types must match the method's signature, hence the unsigned zero, which asks
    // for a new notification instead of replacing one. The final -1 leaves the expiry to the
    // server.
    call << QStringLiteral("Plivet") << 0u << QString() << request.title << request.body << QStringList()
         << QVariantMap() << -1;
    const QDBusMessage reply = co_await m_bus.asyncCall(call, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) co_return describe(reply);
    co_return std::nullopt;
}

void DesktopNotificationCenter::schedule(Request request)
{
    const qint64 due = QDateTime::currentMSecsSinceEpoch() + std::llround(*request.delaySeconds * 1000);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // With 150 seconds to go the steps are 60, 60 and 30 seconds. A due time already past gives 0,
    // never a negative interval.
    const auto arm = [timer, due] {
        timer->start(static_cast<int>(std::clamp<qint64>(due - QDateTime::currentMSecsSinceEpoch(), 0, kStepMs)));
    };
    connect(timer, &QTimer::timeout, this, [this, timer, due, arm, request = std::move(request)] {
        if (QDateTime::currentMSecsSinceEpoch() < due) {
            arm();
            return;
        }
        // Deletion is deferred because this runs inside the timer's own signal; the coroutine
        // keeps its own copy of the request.
        timer->deleteLater();
        send(request);  // nobody is left to hear of a failure
    });
    arm();
}

int DesktopNotificationCenter::pendingCount() const
{
    int n = 0;
    // A timer that has fired stays a child until its deferred deletion, so only active ones count.
    for (const QTimer* timer : findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->isActive()) ++n;
    return n;
}
