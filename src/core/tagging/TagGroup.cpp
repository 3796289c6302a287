#include "tagging/TagGroup.h"

#include "tagging/WorkspaceStoreFile.h"

#include <QJsonArray>
#include <QJsonObject>

Json::Object TagGroup::toJson() const
{
    return Json::Object{
        {QStringLiteral("id"), WorkspaceStoreFile::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("enabled"), enabled},
    };
}

std::optional<TagGroup> TagGroup::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto idText = Json::string(o, QStringLiteral("id"));
    const auto name = Json::string(o, QStringLiteral("name"));
    const auto tags = Json::stringList(o, QStringLiteral("tags"));
    const auto enabled = Json::boolean(o, QStringLiteral("enabled"));
    if (!idText || !name || !tags || !enabled) return std::nullopt;
    const auto id = WorkspaceStoreFile::parseUuid(*idText);
    if (!id) return std::nullopt;
    TagGroup group;
    group.id = *id;
    group.name = *name;
    group.tags = *tags;
    group.enabled = *enabled;
    return group;
}

QByteArray TagGroup::encodeList(const QList<TagGroup>& groups)
{
    Json::Array array;
    array.reserve(static_cast<std::size_t>(groups.size()));
    for (const TagGroup& g : groups) array.emplace_back(g.toJson());
    return Json::write(Json::Value(std::move(array)), Json::Format::Compact);
}

std::optional<QList<TagGroup>> TagGroup::decodeList(const QByteArray& bytes)
{
    const auto array = Json::parseArray(bytes);
    if (!array) return std::nullopt;
    QList<TagGroup> groups;
    groups.reserve(array->size());
    for (const QJsonValue& element : *array) {
        auto group = fromJson(element);
        if (!group) return std::nullopt;
        groups.append(std::move(*group));
    }
    return groups;
}
