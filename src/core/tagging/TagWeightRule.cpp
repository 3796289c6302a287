#include "tagging/TagWeightRule.h"

#include <QJsonObject>

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// The hyphenated 36-character form only; braces or other spellings are not a stored id.
std::optional<QUuid> parseUuid(const QString& text)
{
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != QLatin1Char('-') : !isHexDigit(c)) return std::nullopt;
    }
    return QUuid::fromString(text);
}

}  // namespace

Json::Object TagWeightRule::toJson() const
{
    return Json::Object{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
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
    if (!idText || !word || !weight || !enabled) return std::nullopt;
    const auto id = parseUuid(*idText);
    if (!id) return std::nullopt;
    TagWeightRule rule;
    rule.id = *id;
    rule.word = *word;
    rule.weight = *weight;
    rule.isEnabled = *enabled;
    return rule;
}
