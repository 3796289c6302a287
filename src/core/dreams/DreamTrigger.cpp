/*
 * Maps triggers to their stored texts and back. Reading compares against rawValue, so each text is
 * spelled in one place for both directions.
 */
#include "dreams/DreamTrigger.h"

namespace DreamTriggers {

QString rawValue(DreamTrigger trigger)
{
    switch (trigger) {
    case DreamTrigger::manual: return QStringLiteral("manual");
    case DreamTrigger::tagThreshold: return QStringLiteral("tag_threshold");
    case DreamTrigger::quietHours: return QStringLiteral("quiet_hours");
    }
    return QStringLiteral("manual");
}

std::optional<DreamTrigger> fromRawValue(const QString& raw)
{
    // A new trigger must join this list too, or its text would be written but not recognised on
    // reading.
    for (DreamTrigger t : {DreamTrigger::manual, DreamTrigger::tagThreshold, DreamTrigger::quietHours})
        if (raw == rawValue(t)) return t;
    return std::nullopt;
}

std::optional<DreamTrigger> fromJson(const QJsonValue& value)
{
    if (!value.isString()) return std::nullopt;
    return fromRawValue(value.toString());
}

}  // namespace DreamTriggers
