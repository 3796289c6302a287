/*
 * Reads optional members into two nested optionals, so that a caller can tell a value of the wrong
 * type from one that is simply not there.
 */
#include "dreams/DreamJson.h"

#include "foundation/Json.h"

namespace DreamJson {

namespace {

bool isAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

}  // namespace

std::optional<std::optional<qint64>> optionalInteger(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v)) return std::optional<qint64>();
    const auto number = Json::integer(v);
    // Only this case leaves the outer optional empty, so a caller's `!result` rejects a wrong type
    // and lets an absent member through.
    if (!number) return std::nullopt;
    return std::optional<qint64>(*number);
}

std::optional<std::optional<QString>> optionalString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v)) return std::optional<QString>();
    if (!v.isString()) return std::nullopt;
    return std::optional<QString>(v.toString());
}

}  // namespace DreamJson
