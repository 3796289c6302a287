/*
 * Maps the trigger state to and from JSON; a member of the wrong type makes the whole state
 * unreadable, with no partial result.
 */
#include "dreams/DreamStateFile.h"

#include "dreams/DreamJson.h"

#include <QJsonObject>

Json::Object DreamStateFile::toJson() const
{
    Json::Object o{{QStringLiteral("last_tag_count"), lastTagCount}};
    // Left out when there is no last dream, which reads back as none.
    if (lastDreamAt) o.insert(QStringLiteral("last_dream_at"), *lastDreamAt);
    o.insert(QStringLiteral("queries"), queries);
    return o;
}

std::optional<DreamStateFile> DreamStateFile::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto count = Json::integer(o, QStringLiteral("last_tag_count"));
    const auto last = DreamJson::optionalString(o, QStringLiteral("last_dream_at"));
    const auto queries = Json::stringList(o, QStringLiteral("queries"));
    if (!count || !last || !queries) return std::nullopt;
    // The values are passed by position, so their order has to follow the struct's.
    return DreamStateFile{*count, *last, *queries};
}
