/*
 * Maps one word rule to and from a JSON object, giving nothing unless its members are present, of
 * the right type and the id is well formed.
 */
#include "tagging/TagWeightRule.h"

#include "tagging/WorkspaceStoreFile.h"

#include <QJsonObject>

Json::Object TagWeightRule::toJson() const
{
    return Json::Object{
        {QStringLiteral("id"), WorkspaceStoreFile::uuidText(id)},
        {QStringLiteral("word"), word},
        {QStringLiteral("weight"), weight},
        {QStringLiteral("isEnabled"), isEnabled},
    };
}

std::optional<TagWeightRule> TagWeightRule::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto idText = Json::string(o, QStringLiteral("id"));
    const auto word = Json::string(o, QStringLiteral("word"));
    const auto weight = Json::number(o, QStringLiteral("weight"));
    const auto enabled = Json::boolean(o, QStringLiteral("isEnabled"));
    // Absence is tested, not the value: a weight of 0, which blocks a word, and a false isEnabled
    // are both accepted.
    if (!idText || !word || !weight || !enabled) return std::nullopt;
    const auto id = WorkspaceStoreFile::parseUuid(*idText);
    if (!id) return std::nullopt;
    TagWeightRule rule;
    // Replaces the fresh id the rule was built with, so a rule keeps its identity across a restart
    // and can still be removed by id.
    rule.id = *id;
    rule.word = *word;
    rule.weight = *weight;
    rule.isEnabled = *enabled;
    return rule;
}
