#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Which weaver wrote a dream: the template weaver or the language model.
enum class DreamSourceKind { local, llm };

namespace DreamSourceKinds {

// "local", "llm".
QString rawValue(DreamSourceKind kind);
std::optional<DreamSourceKind> fromRawValue(const QString& raw);
std::optional<DreamSourceKind> fromJson(const QJsonValue& value);

}  // namespace DreamSourceKinds
