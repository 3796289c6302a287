#include "agent/AgentExecutor.h"
#include "agent/DesktopFileLauncher.h"
#include "agent/SavePanel.h"
#include "foundation/Clock.h"
#include "platform/DesktopNotificationCenter.h"

#include "AgentParts.h"
#include "Fixtures.h"
#include "PrivateSessionBus.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QDBusContext>
#include <QDBusError>
#include <QElapsedTimer>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// A notification server of the test's own.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app;
        QString summary;
        QString body;
        qint64 atMs;
    };
    QList<Shown> shown;
    bool refuse = false;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    QElapsedTimer clock;

    NotificationServer() { clock.start(); }

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        if (refuse) {
            sendErrorReply(QDBusError::Failed, u("the display is off"));
            return 0;
        }
        shown.append({app, summary, body, clock.elapsed()});
        return static_cast<uint>(shown.size());
    }
};

// A file manager of the test's own.
class FileManagerServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

struct NoPanel : SavePanel {
    std::optional<QString> chooseLocation(const Request&) override { return std::nullopt; }
};

class DesktopBus : public TempHomeTest {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << "dbus-run-session did not start"; }

    void serveNotifications()
    {
        ASSERT_TRUE(services.registerObject(u("/org/freedesktop/Notifications"), &notifier, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services.registerService(u("org.freedesktop.Notifications")));
    }
    void serveFileManager()
    {
        ASSERT_TRUE(services.registerObject(u("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services.registerService(u("org.freedesktop.FileManager1")));
    }
    QString run(const AgentAction& a) { return QCoro::waitFor(executor.run(a)); }

    PrivateSessionBus bus;
    QDBusConnection services = bus.connect();
    QDBusConnection client = bus.connect();
    NotificationServer notifier;
    FileManagerServer fileManager;
    RecordingFolders folders;
    DesktopFileLauncher launcher{folders, client};
    DesktopNotificationCenter center{client};
    NoPanel panel;
    // 09:59:59 UTC, so "in 1 second" is today at 10:00.
    ManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 59, 59), Qt::UTC), QTimeZone::utc()};
    AgentExecutor executor{{&launcher, &panel, &center, &clock, [] { return AppLanguage::en; }}};
};

TEST_F(DesktopBus, AReminderWithoutATimeIsShownAtOnce)
{
    serveNotifications();
    EXPECT_EQ(run(makeAction(AgentActionKind::notify, u("buy milk"))), u("Reminder sent: buy milk"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.shown.isEmpty(); }, 5000));
    EXPECT_EQ(notifier.shown[0].app, u("Plivet"));
    EXPECT_EQ(notifier.shown[0].summary, u("AI Assistant"));
    EXPECT_EQ(notifier.shown[0].body, u("buy milk"));
}

TEST_F(DesktopBus, AReminderShowsAsWrittenOnAServerThatReadsMarkup)
{
    serveNotifications();
    const QString text = u("<b>pay</b> <a href=\"http://x\">rent</a> & <img src=\"/etc/x\"/> fees");
    run(makeAction(AgentActionKind::notify, text));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.shown.isEmpty(); }, 5000));
    EXPECT_EQ(notifier.shown[0].body,
              u("&lt;b&gt;pay&lt;/b&gt; &lt;a href=&quot;http://x&quot;&gt;rent&lt;/a&gt; &amp; &lt;img "
                "src=&quot;/etc/x&quot;/&gt; fees"));
    EXPECT_EQ(notifier.shown[0].summary, u("AI Assistant"));

    // A server that shows plain text gets the text itself.
    notifier.capabilities = {u("body")};
    run(makeAction(AgentActionKind::notify, u("a < b & c")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.shown.size() == 2; }, 5000));
    EXPECT_EQ(notifier.shown[1].body, u("a < b & c"));
}

TEST_F(DesktopBus, AReminderWithATimeWaitsForIt)
{
    serveNotifications();
    const qint64 asked = notifier.clock.elapsed();
    EXPECT_EQ(run(makeAction(AgentActionKind::notify, u("in 1 second"))), u("Reminder set for today at 10:00: Time's up"));
    EXPECT_EQ(center.pendingCount(), 1);
    EXPECT_TRUE(notifier.shown.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.shown.isEmpty(); }, 5000));
    EXPECT_GE(notifier.shown[0].atMs - asked, 900);
    EXPECT_EQ(notifier.shown[0].summary, u("AI Assistant"));
    EXPECT_EQ(notifier.shown[0].body, u("Time's up"));
    EXPECT_EQ(center.pendingCount(), 0);
}

TEST_F(DesktopBus, WithoutANotificationServerNothingIsSent)
{
    EXPECT_EQ(run(makeAction(AgentActionKind::notify, u("buy milk"))),
              u("No notification authorization; the reminder was not sent. Allow Plivet in “System Settings → "
                "Notifications” and retry."));
    EXPECT_EQ(center.pendingCount(), 0);
}

TEST_F(DesktopBus, AServerThatRefusesIsReported)
{
    serveNotifications();
    notifier.refuse = true;
    EXPECT_EQ(run(makeAction(AgentActionKind::notify, u("buy milk"))), u("Failed to send notification: the display is off"));
}

TEST_F(DesktopBus, RevealShowsTheFileInTheFileManager)
{
    serveFileManager();
    const QString path = home.file(u("a b/报告.pdf"));
    ASSERT_TRUE(Fixtures::writeFile(path, "%PDF"));
    EXPECT_EQ(run(makeAction(AgentActionKind::revealFile, {}, {}, path)), u("Revealed in the file manager: ") + path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fileManager.shown[0], QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(folders.opened.isEmpty());
}

TEST_F(DesktopBus, WithoutAFileManagerServiceTheFolderOpens)
{
    const QString path = home.file(u("docs/a.txt"));
    ASSERT_TRUE(Fixtures::writeFile(path, "a"));
    EXPECT_EQ(run(makeAction(AgentActionKind::revealFile, {}, {}, path)), u("Revealed in the file manager: ") + path);
    EXPECT_EQ(folders.opened, QStringList{home.file(u("docs"))});
}

}  // namespace

#include "AgentDesktopBusTest.moc"
