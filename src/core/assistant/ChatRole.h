#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>

#include <optional>

// Who speaks in a turn of the chat panel.
enum class ChatRole { user, assistant };

namespace ChatRoles {

QString rawValue(ChatRole role);
// Exactly "user" or "assistant"; any other text names no role.
std::optional<ChatRole> fromRawValue(const QString& raw);
QJsonValue toJson(ChatRole role);
std::optional<ChatRole> fromJson(const QJsonValue& value);

}  // namespace ChatRoles

inline size_t qHash(ChatRole role, size_t seed = 0) { return qHash(ChatRoles::rawValue(role), seed); }
