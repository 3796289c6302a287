/*
 * Reads and writes one ingredient as a JSON object and derives its id from the name.
 */
#include "dreams/DreamSourceTag.h"

#include "dreams/DreamJson.h"
#include "foundation/Text.h"

#include <QJsonObject>

// "Sea" and "sea" share the id "sea", although operator== tells them apart.
QString DreamSourceTag::id() const { return Text::lowercased(name); }

Json::Object DreamSourceTag::toJson() const
{
    Json::Object o{{QStringLiteral("name"), name}, {QStringLiteral("count"), count}};
    if (sourceFileId) o.insert(QStringLiteral("source_file_id"), *sourceFileId);
    return o;
}

std::optional<DreamSourceTag> DreamSourceTag::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto name = Json::string(o, QStringLiteral("name"));
    const auto count = Json::integer(o, QStringLiteral("count"));
    const auto fileId = DreamJson::optionalInteger(o, QStringLiteral("source_file_id"));
    // These test whether a value was read, not what it is: a count of 0 passes, and so does an
    // absent file id.
    if (!name || !count || !fileId) return std::nullopt;
    return DreamSourceTag{*name, *count, *fileId};
}
