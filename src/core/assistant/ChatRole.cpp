/*
 * Turns roles into the words "user" and "assistant" and back, as plain text or JSON. A JSON value
 * that is not a string gives no role, not a default one.
 */
#include "assistant/ChatRole.h"

namespace ChatRoles {

QString rawValue(ChatRole role)
{
    return role == ChatRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

std::optional<ChatRole> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("user")) return ChatRole::user;
    if (raw == QLatin1String("assistant")) return ChatRole::assistant;
    return std::nullopt;
}

QJsonValue toJson(ChatRole role) { return rawValue(role); }

std::optional<ChatRole> fromJson(const QJsonValue& value)
{
    if (!value.isString()) return std::nullopt;
    return fromRawValue(value.toString());
}

}  // namespace ChatRoles
