/*
 * Converts a rule to and from JSON, and passes whole lists to the shared workspace file helpers,
 * which are instantiated for this type. Reading checks presence and type first, then the id's
 * text, and builds a rule only when everything has passed.
 */
#include "tagging/SmartRule.h"

#include "tagging/WorkspaceStoreFile.h"

#include <QJsonObject>

Json::Object SmartRule::toJson() const
{
    return Json::Object{
        {QStringLiteral("id"), WorkspaceStoreFile::uuidText(id)},
        {QStringLiteral("requiredTags"), requiredTags},
        {QStringLiteral("addTags"), addTags},
        {QStringLiteral("enabled"), enabled},
    };
}

std::optional<SmartRule> SmartRule::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto idText = Json::string(o, QStringLiteral("id"));
    const auto required = Json::stringList(o, QStringLiteral("requiredTags"));
    const auto add = Json::stringList(o, QStringLiteral("addTags"));
    const auto enabled = Json::boolean(o, QStringLiteral("enabled"));
    if (!idText || !required || !add || !enabled) return std::nullopt;
    // A string that is present but does not parse as a UUID fails the rule; no replacement id is
    // made up.
    const auto id = WorkspaceStoreFile::parseUuid(*idText);
    if (!id) return std::nullopt;
    // Default construction generates a fresh id, which the next line overwrites with the stored
    // one.
    SmartRule rule;
    rule.id = *id;
    rule.requiredTags = *required;
    rule.addTags = *add;
    rule.enabled = *enabled;
    return rule;
}

QByteArray SmartRule::encodeList(const QList<SmartRule>& rules)
{
    return WorkspaceStoreFile::encodeList(rules);
}

std::optional<QList<SmartRule>> SmartRule::decodeList(const QByteArray& bytes)
{
    return WorkspaceStoreFile::decodeList<SmartRule>(bytes);
}
