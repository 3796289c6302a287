#pragma once

#include "assistant/AskCitation.h"
#include "assistant/ChatRole.h"
#include "l10n/AppLanguage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One turn of the chat panel's history, also as read back from a session file.
struct ChatTurn {
    QUuid id;
    ChatRole role = ChatRole::user;
    QString content;
    QList<AskCitation> citations;
    AppLanguage language = AppLanguage::en;
    QDateTime at;
    std::optional<QString> engine;  // the answering engine's label; absent on user turns
    QString thinking;
    QStringList unverified;
    bool corpusHasHoles = false;

    // A turn with a fresh random id; the other fields as given, the rest empty.
    static ChatTurn make(ChatRole role, QString content, AppLanguage language, QDateTime at,
                         std::optional<QString> engine = std::nullopt);

    bool operator==(const ChatTurn&) const = default;
};
