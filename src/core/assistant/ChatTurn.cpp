#include "assistant/ChatTurn.h"

ChatTurn ChatTurn::make(ChatRole role, QString content, AppLanguage language, QDateTime at,
                        std::optional<QString> engine)
{
    ChatTurn turn;
    turn.id = QUuid::createUuid();
    turn.role = role;
    turn.content = std::move(content);
    turn.language = language;
    turn.at = std::move(at);
    turn.engine = std::move(engine);
    return turn;
}
