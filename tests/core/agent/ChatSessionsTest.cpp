/*
 * Checks the session list of the chat against real Markdown files in the research folder of a
 * temporary vault: order, pins, loading, renaming, copying and deleting. Sessions are written with
 * a chosen age, so the order of the list is known beforehand. Pins are kept in the shared Defaults
 * and survive the controller, while batch mode, the selection and the open chat belong to the
 * controller itself. A list already fetched stays as it is until something refreshes it, and
 * several tests rely on that.
 */
#include "ChatTesting.h"

#include "vault/FolderOpener.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFileInfo>

using namespace ChatTesting;

namespace {

class ChatSessionsTest : public ChatTest {
protected:
    // The age decides the place in the list: fewer minutes ago means further up.
    QString session(const QString& name, const QString& title, int turns, int minutesAgo)
    {
        return storedSession(name, title, turns, minutesAgo);
    }
    static QStringList names(const QList<ChatSessionSummary>& rows)
    {
        QStringList out;
        for (const ChatSessionSummary& r : rows) out.append(QFileInfo(r.url).completeBaseName());
        return out;
    }
    QStringList storedPins() const
    {
        // A missing key reads as no pins. Sorted, so that comparisons do not hang on the order in
        // which pins were stored.
        QStringList pins = Defaults::shared().stringList(ChatController::kPinnedKey).value_or(QStringList());
        pins.sort();
        return pins;
    }
    // The desktop's trash, as outside tests: the data folder is $XDG_DATA_HOME (the temporary
    // home's), and it does not exist yet.
    struct RealDataFolder {
        // Test mode sends QStandardPaths to separate folders, and the trash would not be found
        // under the temporary home. The destructor switches it on again for later tests, even when
        // an ASSERT leaves a test early.
        RealDataFolder() { QStandardPaths::setTestModeEnabled(false); }
        ~RealDataFolder() { QStandardPaths::setTestModeEnabled(true); }
    };
    QStringList trashed() const
    {
        QStringList out;
        // Deleting a file leaves two entries, the file itself under files and a record of where it
        // came from under info, so both folders are walked.
        QDirIterator it(home.file(".local/share/Trash"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) out.append(QDir(home.file(".local/share/Trash")).relativeFilePath(it.next()));
        out.sort();
        return out;
    }
};

TEST_F(ChatSessionsTest, PinnedSessionsComeFirstAndKeepTheirPinsAcrossARestart)
{
    session("a", "A", 1, 1);
    session("b", "B", 1, 2);
    const QString c3 = session("c", "C", 1, 3);
    session("d", "D", 1, 4);
    ChatController& c = makeChat();
    c.toggleSessionList();
    EXPECT_TRUE(c.showSessionList());
    EXPECT_EQ(names(c.sessions()), (QStringList{"a", "b", "c", "d"}));

    c.togglePin(c3);
    EXPECT_EQ(names(c.sessions()), (QStringList{"c", "a", "b", "d"}));
    c.togglePin(root() + "/research/d.md");
    // Pinned sessions keep the order of age among themselves: c is three minutes old and d four,
    // whichever was pinned first.
    EXPECT_EQ(names(c.sessions()), (QStringList{"c", "d", "a", "b"}));
    EXPECT_EQ(storedPins(), (QStringList{c3, root() + "/research/d.md"}));

    // A restart reads the pins back.
    chat.reset();
    // Drops the shared instance after the controller is gone, so the new controller has to read
    // the pins from storage.
    Defaults::resetShared();
    ChatController& again = makeChat();
    again.refreshSessions();
    EXPECT_EQ(names(again.sessions()), (QStringList{"c", "d", "a", "b"}));
    again.togglePin(c3);
    // Without its pin c falls back to its place by age, behind a and b.
    EXPECT_EQ(names(again.sessions()), (QStringList{"d", "a", "b", "c"}));
    EXPECT_EQ(storedPins(), QStringList{root() + "/research/d.md"});
}

TEST_F(ChatSessionsTest, TheHistoryButtonOpensRefreshedAndClosesOutOfBatchMode)
{
    session("a", "A", 1, 1);
    ChatController& c = makeChat();
    c.toggleSessionList();
    ASSERT_EQ(c.sessions().size(), 1);
    c.setBatchMode(true);
    c.toggleSelect(c.sessions()[0].url);
    // Written while the list is open, so it shows up only after a refresh.
    session("b", "B", 1, 0);
    // Closing the list ends batch mode and drops the selection, so a later opening cannot delete
    // something chosen earlier.
    c.toggleSessionList();
    EXPECT_FALSE(c.showSessionList());
    EXPECT_FALSE(c.batchMode());
    EXPECT_TRUE(c.selectedSessions().isEmpty());
    EXPECT_EQ(c.sessions().size(), 1);  // not refreshed while closed
    c.toggleSessionList();
    EXPECT_FALSE(c.batchMode());
    EXPECT_EQ(names(c.sessions()), (QStringList{"b", "a"}));
}

TEST_F(ChatSessionsTest, TheHeaderNamesTheSessionFileOnceTheFirstTurnIsArchived)
{
    ChatController& c = makeChat();
    EXPECT_EQ(c.currentSessionTitle(), "New chat");
    EXPECT_FALSE(c.sessionFile());
    // A typed command is archived without asking an engine, which makes it the quickest way to get
    // a session file here.
    c.sendChat(QStringLiteral("Open file: ~/x"));
    ASSERT_TRUE(c.sessionFile());
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d-\\d{6}$").match(c.currentSessionTitle()).hasMatch())
        << c.currentSessionTitle().toStdString();
    // Seconds are cut off, not rounded: 14:22:59 stays 14:22.
    EXPECT_EQ(ChatController::shortStamp(QDateTime(QDate(2024, 3, 1), QTime(14, 22, 59))), "03-01 14:22");
}

TEST_F(ChatSessionsTest, NewChatAndLoadingTakeTheCardsAndLeaveBatchModeAlone)
{
    const QString a = session("a", "A", 3, 1);
    ChatController& c = makeChat();
    c.sendChat(QStringLiteral("Open file: ~/x"));
    const QString first = *c.sessionFile();
    c.toggleSessionList();
    c.setBatchMode(true);
    c.toggleSelect(a);
    c.newSession();
    EXPECT_TRUE(c.chatHistory().isEmpty());
    EXPECT_FALSE(c.sessionFile());
    EXPECT_FALSE(c.showSessionList());
    EXPECT_TRUE(c.batchMode());
    // Starting a chat closes the list but keeps what was selected in it.
    EXPECT_EQ(c.selectedSessions(), QSet<QString>{a});
    EXPECT_TRUE(c.pendingActions().isEmpty());  // a card waits only in its own conversation
    // Leaving a conversation does not touch its file.
    EXPECT_TRUE(QFileInfo::exists(first));

    c.sendChat(QStringLiteral("Open file: ~/y"));
    ASSERT_EQ(c.pendingActions().size(), 1);
    c.setShowSessionList(true);
    c.loadSession(a);
    EXPECT_EQ(c.chatHistory().size(), 3);
    EXPECT_EQ(c.sessionFile(), std::optional<QString>(a));
    EXPECT_FALSE(c.showSessionList());
    EXPECT_TRUE(c.batchMode());
    EXPECT_TRUE(c.pendingActions().isEmpty());

    // An unreadable session gives an empty chat that keeps the file.
    const QString broken = root() + "/research/broken.md";
    // These bytes are not valid UTF-8.
    ASSERT_TRUE(Fixtures::writeFile(broken, "\xff\xfe\x00"));
    c.loadSession(broken);
    EXPECT_TRUE(c.chatHistory().isEmpty());
    EXPECT_EQ(c.sessionFile(), std::optional<QString>(broken));
}

TEST_F(ChatSessionsTest, DeletingMovesToTheTrashAndUnpins)
{
    const QString a = session("a", "A", 1, 1);
    const QString b = session("b", "B", 1, 2);
    const QString d = session("d", "D", 1, 3);
    const RealDataFolder desktop;
    // The trash folder has to be made by the first deletion, as on a new account.
    ASSERT_FALSE(QFileInfo::exists(home.file(".local/share")));
    ChatController& c = makeChat();
    c.togglePin(a);
    c.loadSession(b);

    // Another session than the open one: the chat stays.
    c.deleteSession(a);
    // The open chat is b, so deleting a leaves its one turn in place.
    EXPECT_EQ(c.chatHistory().size(), 1);
    EXPECT_TRUE(storedPins().isEmpty());
    EXPECT_EQ(names(c.sessions()), (QStringList{"b", "d"}));
    EXPECT_EQ(trashed(), (QStringList{"files/a.md", "info/a.md.trashinfo"}));

    // The open one: the chat empties and the next turn starts a new file.
    c.deleteSession(b);
    EXPECT_TRUE(c.chatHistory().isEmpty());
    EXPECT_FALSE(c.sessionFile());
    EXPECT_FALSE(QFileInfo::exists(b));
    c.sendChat(QStringLiteral("Open file: ~/x"));
    ASSERT_TRUE(c.sessionFile());
    // The next turn gets a new name and does not bring the deleted file back.
    EXPECT_NE(*c.sessionFile(), b);
    EXPECT_TRUE(QFileInfo::exists(d));
}

TEST_F(ChatSessionsTest, BatchDeletionEmptiesTheOpenChatAndWritesPinsOnlyWhenItUnpins)
{
    const QString a = session("a", "A", 1, 1);
    const QString b = session("b", "B", 1, 2);
    const QString d = session("d", "D", 1, 3);
    const RealDataFolder desktop;
    ChatController& c = makeChat();
    c.toggleSessionList();
    c.loadSession(a);
    c.setBatchMode(true);

    // Nothing selected: nothing happens, batch mode stays.
    c.deleteSelectedSessions();
    EXPECT_TRUE(c.batchMode());

    // The first call selects every listed session; with all selected, the second clears the
    // selection.
    c.toggleSelectAll();
    EXPECT_EQ(c.selectedSessions().size(), 3);
    c.toggleSelectAll();
    EXPECT_TRUE(c.selectedSessions().isEmpty());
    c.toggleSelect(a);
    c.toggleSelect(b);
    c.deleteSelectedSessions();
    // Neither session was pinned, so the key is not written, not even as an empty list.
    EXPECT_FALSE(Defaults::shared().contains(ChatController::kPinnedKey));
    // The open session a was among those deleted.
    EXPECT_TRUE(c.chatHistory().isEmpty());
    EXPECT_FALSE(c.sessionFile());
    EXPECT_FALSE(c.batchMode());
    EXPECT_TRUE(c.selectedSessions().isEmpty());
    EXPECT_EQ(names(c.sessions()), QStringList{"d"});
    EXPECT_EQ(trashed(), (QStringList{"files/a.md", "files/b.md", "info/a.md.trashinfo", "info/b.md.trashinfo"}));

    c.togglePin(d);
    c.setBatchMode(true);
    c.toggleSelect(d);
    c.deleteSelectedSessions();
    // Deleting a pinned session does write: the key is now there and holds an empty list.
    EXPECT_TRUE(Defaults::shared().contains(ChatController::kPinnedKey));
    EXPECT_TRUE(storedPins().isEmpty());
}

TEST_F(ChatSessionsTest, RenameStartsFromTheStoredTitleAndOnlyOkWrites)
{
    const QString a = session("a", "Old", 1, 1);
    const QString e = session("e", "", 0, 2);
    ChatController& c = makeChat();
    c.refreshSessions();
    c.beginRename(e);
    // A listed session without a title starts with an empty field; the one below, which is not in
    // the list, falls back to its file name.
    EXPECT_EQ(c.renameText(), "");
    EXPECT_EQ(c.renameTarget(), std::optional<QString>(e));
    c.cancelRename();
    c.beginRename(root() + "/research/unlisted.md");
    EXPECT_EQ(c.renameText(), "unlisted");
    c.cancelRename();

    c.beginRename(a);
    EXPECT_EQ(c.renameText(), "Old");
    const QByteArray before = read(a);
    // A blank title counts as no change: the rename ends and the file stays as it was.
    c.setRenameText("   ");
    c.confirmRename();
    EXPECT_EQ(read(a), before);
    EXPECT_FALSE(c.renameTarget());

    // Cancel writes nothing and does not refresh the list.
    session("new", "N", 1, 0);
    c.beginRename(a);
    c.setRenameText("Fresh");
    int refreshed = 0;
    QObject::connect(&c, &ChatController::sessionsChanged, [&] { ++refreshed; });
    c.cancelRename();
    EXPECT_EQ(read(a), before);
    EXPECT_EQ(refreshed, 0);

    c.beginRename(a);
    c.setRenameText(" Fresh ");
    c.confirmRename();
    // Blanks around the new title are trimmed before it becomes the first line.
    EXPECT_TRUE(read(a).startsWith("# Fresh\n"));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(c.sessions().size(), 3);  // the session made meanwhile shows now
}

TEST_F(ChatSessionsTest, ACopyToTheLibraryShowsTheToastForTwoSecondsFromTheFirstPress)
{
    const QString a = session("a", "Talk", 1, 1);
    ChatController& c = makeChat();
    QElapsedTimer clock;
    clock.start();
    qint64 gone = -1;
    QObject::connect(&c, &ChatController::sessionToastChanged, &c, [&] {
        // Notes the time when the toast disappears; a change from one text to another leaves gone
        // alone.
        if (!c.sessionToast()) gone = clock.elapsed();
    });
    c.saveSessionToWorkspace(a);
    EXPECT_EQ(c.sessionToast(), std::optional<QString>("Added to conversation library"));
    EXPECT_TRUE(QFileInfo::exists(root() + "/conversations/Talk.md"));
    settle(1000);
    // Taken before the second press, so the upper bound below cannot come out too late.
    const qint64 second = clock.elapsed();
    c.saveSessionToWorkspace(a);
    // An existing copy is kept, and the new one gets a number.
    EXPECT_TRUE(QFileInfo::exists(root() + "/conversations/Talk-2.md"));
    ASSERT_TRUE(waitFor([&] { return gone >= 0; }, 4000));
    // The first press's timer, before the second's could have run.
    EXPECT_GE(gone, ChatController::kToastMilliseconds);
    // With the second press after about 1000 ms and a toast of 2000, the end must fall between
    // 2000 and 3000. A timer restarted by the second press would end no earlier than 3000.
    EXPECT_LT(gone, second + ChatController::kToastMilliseconds);

    // A failed copy shows nothing.
    c.saveSessionToWorkspace(root() + "/research/missing.md");
    EXPECT_FALSE(c.sessionToast());

    // A newer text is not cut short by the older timer.
    gone = -1;
    c.showToast("one");
    settle(1000);
    const qint64 two = clock.elapsed();
    c.showToast("two");
    ASSERT_TRUE(waitFor([&] { return gone >= 0; }, 4000));
    // Counted from the second text: the timer of "one" would have ended about 1000 ms too early.
    EXPECT_GE(gone, two + ChatController::kToastMilliseconds);
}

TEST_F(ChatSessionsTest, OpenFolderShowsTheResearchFolderWhenItExists)
{
    struct Folders : FolderOpener {
        QStringList opened;
        void openFolder(const QString& path) override { opened.append(path); }
    } folders;
    // Built by hand instead of through makeChat, to pass in a folder opener that records its
    // calls.
    ChatController c({*vault, *language, LLMSettingsStore::shared(), {}, scripted(road), nullptr, &folders, nullptr, {}});
    c.openSessionFolder();
    // Before the first session there is no research folder, and asking for it opens nothing.
    EXPECT_TRUE(folders.opened.isEmpty());
    session("a", "A", 1, 1);
    c.openSessionFolder();
    EXPECT_EQ(folders.opened, QStringList{root() + "/research"});
}

}  // namespace
