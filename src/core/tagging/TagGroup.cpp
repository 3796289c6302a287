/*
 * Maps one tag group to and from a JSON object and hands whole lists to the shared workspace-file
 * templates, which need this type's own conversion for each element.
 */
#include "tagging/TagGroup.h"

#include "tagging/WorkspaceStoreFile.h"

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
    // Each optional is checked here because the lines below dereference them; an empty name or an
    // empty tag list still passes, since only absence or a wrong type fails.
    if (!idText || !name || !tags || !enabled) return std::nullopt;
    // Malformed id text rejects the group here, rather than giving it a null id.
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
    return WorkspaceStoreFile::encodeList(groups);
}

std::optional<QList<TagGroup>> TagGroup::decodeList(const QByteArray& bytes)
{
    return WorkspaceStoreFile::decodeList<TagGroup>(bytes);
}
