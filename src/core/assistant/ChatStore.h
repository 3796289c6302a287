#pragma once

#include "assistant/ChatSessionSummary.h"
#include "assistant/ChatTurn.h"
#include "foundation/Clock.h"

#include <QList>
#include <QString>

#include <optional>

// Chat sessions as Markdown files in the workspace folder "research": a header (title and start
// time), then one block per archived turn, appended in order. Reader and writer are one format.
// Synchronous file work for the chat panel on the main thread; nothing throws or reports a
// failure other than through an empty or absent result. Paths are local file paths.
namespace ChatStore {

// One turn as read back from a session file.
struct ParsedTurn {
    QDateTime timestamp;
    std::optional<QString> engine;
    QString content;
    QList<AskCitation> citations;
    // The role that the heading's label names in any interface language; absent when it names
    // none, so that the caller falls back on the turn's position.
    std::optional<ChatRole> role;

    bool operator==(const ParsedTurn&) const = default;
};

// Creates "<root>/research/<yyyy-MM-dd-HHmmss>.md" (local time of `clock`) holding the header and
// returns its path, also when the write failed. A name already taken gets "-2", "-3" … so no
// session is ever replaced.
QString startSession(const QString& root, const QString& title, const Clock& clock = Clock::system());
// Adds the turn's block at the end of the file, labelled in `language`; never rewrites what is
// there. A missing file is created; one that cannot be opened for appending stays as it was.
void append(const ChatTurn& turn, const QString& file, AppLanguage language);
// The sessions in "<root>/research", newest first (equal times keep name order). Only the start
// of each file is read (kListedBytes), enough for the title and the first turn: a long session
// is read whole when it is loaded, and its row counts the turns of that start (readInPart).
constexpr qint64 kListedBytes = 64 * 1024;
QList<ChatSessionSummary> listSessions(const QString& root);
// The file's turns in file order, with fresh ids and `language`; empty when unreadable.
QList<ChatTurn> loadSession(const QString& file, AppLanguage language);
// Replaces the title heading (or puts one in front). Titles that are blank or span several lines
// are refused.
void renameSession(const QString& file, const QString& newTitle);
// Copies the session into "<root>/conversations" under its sanitized title (or its file name),
// never over an existing file. The copy's path, or nothing when unreadable or the copy failed.
std::optional<QString> saveToConversations(const QString& file, const QString& root);

// The building blocks of the format.
// "yyyy-MM-dd HH:mm:ss" in local time, POSIX digits, no zone marker.
QString stamp(const QDateTime& date);
// One turn block, starting and ending with a line feed.
QString render(const ChatTurn& turn, AppLanguage language);
QString parseTitle(const QString& text);
// Turns whose heading stamp does not parse get the time of `clock`.
QList<ParsedTurn> parseTurns(const QString& text, const Clock& clock = Clock::system());
// Path separators, the characters some file systems reserve, line breaks, control and format
// characters each become "-"; at most 80 characters; "session" when nothing is left.
QString sanitizeFilename(const QString& name);

}  // namespace ChatStore
