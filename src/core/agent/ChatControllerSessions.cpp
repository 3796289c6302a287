/*
 * Keeps the state of the chat panel's session list and runs the operations on its sessions. The
 * setters assign and signal only on a real change, so the operations can call them without
 * checking first. File work goes through ChatStore and m_parts, and the rows are then rebuilt from
 * disk by refreshSessions. Leaving a conversation raises a counter, and running work that carries
 * an older number no longer belongs to the conversation on screen.
 */
#include "agent/ChatController.h"

#include "assistant/ChatStore.h"
#include "foundation/Defaults.h"
#include "l10n/L10n.h"
#include "store/VaultManager.h"
#include "vault/FolderOpener.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <algorithm>

void ChatController::setShowSessionList(bool show)
{
    if (m_showSessionList == show) return;
    m_showSessionList = show;
    Q_EMIT showSessionListChanged(show);
}

void ChatController::setBatchMode(bool on)
{
    if (m_batchMode == on) return;
    m_batchMode = on;
    Q_EMIT batchModeChanged(on);
}

void ChatController::setSelectedSessions(const QSet<QString>& files)
{
    if (m_selectedSessions == files) return;
    m_selectedSessions = files;
    Q_EMIT selectedSessionsChanged();
}

// None means that no row is being renamed, which is how confirmRename and cancelRename end a
// rename.
void ChatController::setRenameTarget(std::optional<QString> file)
{
    if (m_renameTarget == file) return;
    m_renameTarget = std::move(file);
    Q_EMIT renameTargetChanged();
}

void ChatController::setRenameText(const QString& text)
{
    if (m_renameText == text) return;
    m_renameText = text;
    Q_EMIT renameTextChanged(text);
}

void ChatController::setSessionToast(std::optional<QString> text)
{
    if (m_sessionToast == text) return;
    m_sessionToast = std::move(text);
    Q_EMIT sessionToastChanged();
}

void ChatController::setPinned(QSet<QString> pins)
{
    if (m_pinnedSessions == pins) return;
    m_pinnedSessions = std::move(pins);
    Q_EMIT pinnedSessionsChanged();
}

void ChatController::storePins()
{
    // The values come out of a hash set in no particular order; refreshSessions reads them back
    // into a set, so the order carries no meaning.
    defaults().setStringList(QString::fromLatin1(kPinnedKey), m_pinnedSessions.values());
}

// Acts only when the open session is among the files, compared by exact path text; a conversation
// without a file yet is left as it is.
void ChatController::clearChatIf(const QStringList& files)
{
    if (!m_sessionFile || !files.contains(*m_sessionFile)) return;
    leaveConversation();
    setHistory({});
    setSessionFile(std::nullopt);
}

void ChatController::leaveConversation()
{
    // Asks and actions started earlier keep the old number; loadSession gives the current one back
    // to those of the session it shows.
    ++m_conversation;
    setPendingActions({});
    updateAsking();
}

// --- Operations -------------------------------------------------------------------------------------

void ChatController::newSession()
{
    // No file is made here: with the session file unset, currentSessionTitle falls back to the
    // text for a new session.
    leaveConversation();
    setHistory({});
    setSessionFile(std::nullopt);
    setShowSessionList(false);
}

QString ChatController::currentSessionTitle() const
{
    if (!m_sessionFile) return L10n::t(QStringLiteral("sessions.new"), language());
    return QFileInfo(*m_sessionFile).completeBaseName();
}

void ChatController::refreshSessions()
{
    const QStringList stored = defaults().stringList(QString::fromLatin1(kPinnedKey)).value_or(QStringList());
    // Pins are read from the defaults before the rows are split, because the loop tests
    // m_pinnedSessions. A changed pin set must therefore be stored before this method runs, or the
    // old one comes back here.
    setPinned(QSet<QString>(stored.begin(), stored.end()));
    QList<ChatSessionSummary> pinned;
    QList<ChatSessionSummary> others;
    // listSessions returns the newest first and appending keeps that order within both groups:
    // rows A, B, C with only B pinned become B, A, C.
    for (const ChatSessionSummary& row : ChatStore::listSessions(root()))
        (m_pinnedSessions.contains(row.url) ? pinned : others).append(row);
    pinned += others;
    if (pinned == m_sessions) return;
    m_sessions = std::move(pinned);
    Q_EMIT sessionsChanged();
}

void ChatController::loadSession(const QString& file)
{
    // Must come before the loops below, since it raises the number they hand to the work still
    // running.
    leaveConversation();
    // What is still running for this session belongs to the conversation shown again.
    for (const std::shared_ptr<Ask>& ask : std::as_const(m_running))
        if (ask->origin.sessionFile == file) ask->origin.conversation = m_conversation;
    for (const std::shared_ptr<Origin>& origin : std::as_const(m_runningActions))
        if (origin->sessionFile == file) origin->conversation = m_conversation;
    setHistory(ChatStore::loadSession(file, language()));
    setSessionFile(file);
    // leaveConversation made this call before the running asks were given the current number, so
    // it is made again now that they have it.
    updateAsking();
    setShowSessionList(false);
}

void ChatController::togglePin(const QString& file)
{
    // The change is made on a copy: altering the member itself would leave setPinned with two
    // equal sets and no signal to send.
    QSet<QString> pins = m_pinnedSessions;
    // remove tells whether the file was in the set, so one call both tests the pin and takes it
    // off.
    if (!pins.remove(file)) pins.insert(file);
    setPinned(std::move(pins));
    storePins();
    refreshSessions();
}

void ChatController::beginRename(const QString& file)
{
    const auto row = std::find_if(m_sessions.cbegin(), m_sessions.cend(),
                                  [&file](const ChatSessionSummary& s) { return s.url == file; });
    // The text is set before the target, so a listener to renameTargetChanged already finds the
    // title filled in. A file that is not listed offers its name without the suffix.
    setRenameText(row != m_sessions.cend() ? row->title : QFileInfo(file).completeBaseName());
    setRenameTarget(file);
}

void ChatController::confirmRename()
{
    // Only the heading inside the file changes, not its path, so pins and selections stay valid.
    // Rename mode ends below whether or not the title was written.
    if (m_renameTarget && mayWriteWorkspace()) ChatStore::renameSession(*m_renameTarget, m_renameText);
    setRenameTarget(std::nullopt);
    refreshSessions();
}

void ChatController::cancelRename() { setRenameTarget(std::nullopt); }

void ChatController::saveSessionToWorkspace(const QString& file)
{
    // The session stays where it is, as only a copy is made; the toast appears only once that copy
    // exists.
    if (mayWriteWorkspace() && ChatStore::saveToConversations(file, root()))
        showToast(L10n::t(QStringLiteral("sessions.saved"), language()));
}

void ChatController::deleteSession(const QString& file)
{
    if (!mayWriteWorkspace()) return;
    m_parts.trash({file});
    clearChatIf({file});
    // The stored list is rewritten only when the file was pinned, and before the refresh that
    // reads it back.
    if (m_pinnedSessions.contains(file)) {
        QSet<QString> pins = m_pinnedSessions;
        pins.remove(file);
        setPinned(std::move(pins));
        storePins();
    }
    refreshSessions();
}

void ChatController::deleteSelectedSessions()
{
    // Taken as a list of its own, because the selection is emptied before the method ends.
    const QStringList files = m_selectedSessions.values();
    if (files.isEmpty() || !mayWriteWorkspace()) return;
    m_parts.trash(files);
    clearChatIf(files);
    QSet<QString> pins = m_pinnedSessions;
    bool unpinned = false;
    // The |= runs remove for every file, while a short-circuiting || would stop unpinning after
    // the first hit.
    for (const QString& file : files) unpinned |= pins.remove(file);
    if (unpinned) {
        setPinned(std::move(pins));
        storePins();
    }
    setSelectedSessions({});
    setBatchMode(false);
    refreshSessions();
}

void ChatController::toggleSelect(const QString& file)
{
    QSet<QString> selected = m_selectedSessions;
    if (!selected.remove(file)) selected.insert(file);
    setSelectedSessions(selected);
}

void ChatController::showToast(const QString& text)
{
    setSessionToast(text);
    QTimer::singleShot(kToastMilliseconds, Qt::PreciseTimer, this, [this, text] {
        // A newer toast with another text is left for its own timer. The timer is bound to this
        // object and does not fire after its destruction.
        if (m_sessionToast == text) setSessionToast(std::nullopt);
    });
}

void ChatController::toggleSessionList()
{
    setShowSessionList(!m_showSessionList);
    // The setter has already run, so this tests the new state: opening reloads the rows, closing
    // drops batch mode and the ticks.
    if (m_showSessionList) {
        refreshSessions();
    } else {
        setBatchMode(false);
        setSelectedSessions({});
    }
}

void ChatController::toggleSelectAll()
{
    // Only the counts are compared: 3 ticked of 3 clears the selection, 2 of 3 ticks them all.
    if (m_selectedSessions.size() == m_sessions.size()) {
        setSelectedSessions({});
        return;
    }
    QSet<QString> all;
    for (const ChatSessionSummary& row : std::as_const(m_sessions)) all.insert(row.url);
    setSelectedSessions(all);
}

void ChatController::openSessionFolder()
{
    // The same subfolder that ChatStore writes sessions to; nothing opens while it does not exist
    // or no folder opener is set.
    const QString folder = QDir(root()).filePath(QStringLiteral("research"));
    if (m_parts.folders && QFileInfo(folder).isDir()) m_parts.folders->openFolder(folder);
}

QString ChatController::shortStamp(const QDateTime& date)
{
    // The C locale keeps the digits the same in every interface language: 5 March, 14:07 local
    // time, gives "03-05 14:07".
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("MM-dd HH:mm"));
}
