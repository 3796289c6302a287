/*
 * Converts a message to and from JSON; neither direction checks that the role is one the model API
 * knows.
 */
#include "engines/ChatMessage.h"

Json::Object ChatMessage::toJson() const
{
    return Json::Object{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

std::optional<ChatMessage> ChatMessage::fromJson(const QJsonObject& object)
{
    const auto role = Json::string(object, QStringLiteral("role"));
    const auto content = Json::string(object, QStringLiteral("content"));
    if (!role || !content) return std::nullopt;
    return ChatMessage{*role, *content};
}
