/*
 * Both methods turn the path into a file URL. open hands it to QDesktopServices at once, while
 * reveal is a coroutine that waits for a D-Bus reply before it decides on the fallback.
 */
#include "agent/DesktopFileLauncher.h"

#include "vault/FolderOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <QCoro/QCoroDBusPendingCall>

namespace {

// Long enough for a file manager that the bus starts on demand.
constexpr int kRevealTimeoutMs = 10000;

}  // namespace

DesktopFileLauncher::DesktopFileLauncher(FolderOpener& folders, QDBusConnection bus)
    : m_folders(folders), m_bus(std::move(bus))
{
}

bool DesktopFileLauncher::open(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// The path is taken by value because it is used again after the wait, when a caller's string may
// be gone.
QCoro::Task<> DesktopFileLauncher::reveal(QString path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = co_await m_bus.asyncCall(call, kRevealTimeoutMs);
    // A missing service, a refusal and a timeout all arrive as an error message, so one test
    // covers them.
    if (reply.type() != QDBusMessage::ReplyMessage) m_folders.openFolder(QFileInfo(path).absolutePath());
}
