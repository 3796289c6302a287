#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The two engines of the conversation-free jobs (tags, embeddings) and of the assistant.
enum class AIEngineType { local, cloud };

namespace AIEngineTypes {

const QList<AIEngineType>& allCases();
QString rawValue(AIEngineType type);
// Exactly "local" or "cloud"; any other text (other letter case, blanks) names no engine.
std::optional<AIEngineType> fromRawValue(const QString& raw);
QJsonValue toJson(AIEngineType type);
std::optional<AIEngineType> fromJson(const QJsonValue& value);

// The settings key of the user's engine choice.
QString choiceKey();  // "aiEngineType"
// The stored choice as stored; "cloud" when absent (or not a string).
QString storedChoiceRaw();
void setStoredChoiceRaw(const QString& raw);
// How every reader interprets a stored choice: exactly "local" is the local engine, every other
// value (including "cloud", "", "Local", " local") the cloud provider.
AIEngineType interpret(const QString& raw);
AIEngineType storedChoice();

}  // namespace AIEngineTypes

inline size_t qHash(AIEngineType type, size_t seed = 0) { return qHash(static_cast<int>(type), seed); }
