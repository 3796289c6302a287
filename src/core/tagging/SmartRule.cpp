#include "tagging/SmartRule.h"

#include "tagging/WorkspaceStoreFile.h"

#include <QJsonArray>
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
    const auto id = WorkspaceStoreFile::parseUuid(*idText);
    if (!id) return std::nullopt;
    SmartRule rule;
    rule.id = *id;
    rule.requiredTags = *required;
    rule.addTags = *add;
    rule.enabled = *enabled;
    return rule;
}

QByteArray SmartRule::encodeList(const QList<SmartRule>& rules)
{
    Json::Array array;
    array.reserve(static_cast<std::size_t>(rules.size()));
    for (const SmartRule& r : rules) array.emplace_back(r.toJson());
    return Json::write(Json::Value(std::move(array)), Json::Format::Compact);
}

std::optional<QList<SmartRule>> SmartRule::decodeList(const QByteArray& bytes)
{
    const auto array = Json::parseArray(bytes);
    if (!array) return std::nullopt;
    QList<SmartRule> rules;
    rules.reserve(array->size());
    for (const QJsonValue& element : *array) {
        auto rule = fromJson(element);
        if (!rule) return std::nullopt;
        rules.append(std::move(*rule));
    }
    return rules;
}
