#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// What started a weave: the user's request, enough new tags, or the quiet window after the
// cool-down.
enum class DreamTrigger { manual, tagThreshold, quietHours };

namespace DreamTriggers {

// "manual", "tag_threshold", "quiet_hours".
QString rawValue(DreamTrigger trigger);
// Exactly one of the three stored texts; anything else names no trigger.
std::optional<DreamTrigger> fromRawValue(const QString& raw);
std::optional<DreamTrigger> fromJson(const QJsonValue& value);

}  // namespace DreamTriggers
