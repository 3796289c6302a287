/*
 * Converts the engine choice between enum, text and JSON and keeps the user's choice in the shared
 * defaults. Text is read in two ways: fromRawValue and fromJson refuse what they do not know,
 * while interpret turns it into cloud, so storedChoice yields an engine whatever was saved.
 */
#include "engines/AIEngineType.h"

#include "foundation/Defaults.h"

namespace AIEngineTypes {

const QList<AIEngineType>& allCases()
{
    static const QList<AIEngineType> cases = {AIEngineType::local, AIEngineType::cloud};
    return cases;
}

QString rawValue(AIEngineType type)
{
    return type == AIEngineType::local ? QStringLiteral("local") : QStringLiteral("cloud");
}

std::optional<AIEngineType> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("local")) return AIEngineType::local;
    if (raw == QLatin1String("cloud")) return AIEngineType::cloud;
    return std::nullopt;
}

QJsonValue toJson(AIEngineType type) { return rawValue(type); }

std::optional<AIEngineType> fromJson(const QJsonValue& value)
{
    if (!value.isString()) return std::nullopt;
    return fromRawValue(value.toString());
}

QString choiceKey() { return QStringLiteral("aiEngineType"); }

// An unknown saved text is returned unchanged; turning it into an engine is left to interpret.
QString storedChoiceRaw() { return Defaults::shared().string(choiceKey()).value_or(QStringLiteral("cloud")); }

void setStoredChoiceRaw(const QString& raw) { Defaults::shared().setString(choiceKey(), raw); }

AIEngineType interpret(const QString& raw)
{
    return raw == QLatin1String("local") ? AIEngineType::local : AIEngineType::cloud;
}

AIEngineType storedChoice() { return interpret(storedChoiceRaw()); }

}  // namespace AIEngineTypes
