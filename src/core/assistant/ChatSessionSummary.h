#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

// One stored chat session as the session list shows it.
struct ChatSessionSummary {
    QString id;  // always equal to `url`
    QString url;  // the session file
    QString title;
    QDateTime updatedAt;  // the file's modification time; the distant past when unknown
    QString preview;  // the start of the first turn's content; empty without turns
    int turnCount = 0;  // the turns in what the list read of the file
    bool readInPart = false;  // the file goes on past that, so it holds more turns than counted

    bool operator==(const ChatSessionSummary&) const = default;
};

size_t qHash(const ChatSessionSummary& summary, size_t seed = 0);
