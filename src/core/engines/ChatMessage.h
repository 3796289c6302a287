#pragma once

#include "foundation/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One message of a model conversation. The role is the model API's: "system", "user" or
// "assistant". Deliberately without equality: messages are built and sent, never compared.
struct ChatMessage {
    QString role;
    QString content;

    // {"role": …, "content": …} in that order.
    Json::Object toJson() const;
    // Both members required, each a string; other members are ignored.
    static std::optional<ChatMessage> fromJson(const QJsonObject& object);
};
