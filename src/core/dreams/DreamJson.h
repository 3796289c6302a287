#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The reading rule the dream files share for optional members: a missing key or a null is an
// absent value, any other value must have the member's type or the whole record fails.
namespace DreamJson {

// Outer none: the member has another type. Inner none: absent.
std::optional<std::optional<qint64>> optionalInteger(const QJsonObject& o, const QString& key);
std::optional<std::optional<QString>> optionalString(const QJsonObject& o, const QString& key);

}  // namespace DreamJson
