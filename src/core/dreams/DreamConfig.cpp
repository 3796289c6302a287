/*
 * Converts the dream settings to and from JSON and keeps their two numbers in range. Reading is
 * all or nothing about presence and type but lenient about range, and the quiet-hour texts pass
 * through unchecked in both directions.
 */
#include "dreams/DreamConfig.h"

#include <QJsonObject>

#include <algorithm>

namespace {

// Takes 64 bits so that clamping happens before the cast: 4294967302 becomes the upper bound,
// where a bare cast to 32 bits would yield 6.
int clampedInt(qint64 value, int low, int high) { return static_cast<int>(std::clamp<qint64>(value, low, high)); }

}  // namespace

DreamConfig DreamConfig::clamped() const
{
    DreamConfig c = *this;
    c.tagThreshold = clampedInt(tagThreshold, kMinThreshold, kMaxThreshold);
    c.bubbleIntervalHours = clampedInt(bubbleIntervalHours, kMinIntervalHours, kMaxIntervalHours);
    return c;
}

Json::Object DreamConfig::toJson() const
{
    // These names must match the ones fromJson looks up, since a single missing member makes it
    // reject the whole object.
    return Json::Object{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("tag_threshold"), tagThreshold},
        {QStringLiteral("quiet_start"), quietStart},
        {QStringLiteral("quiet_end"), quietEnd},
        {QStringLiteral("bubble_interval_hours"), bubbleIntervalHours},
    };
}

std::optional<DreamConfig> DreamConfig::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto enabled = Json::boolean(o, QStringLiteral("enabled"));
    const auto threshold = Json::integer(o, QStringLiteral("tag_threshold"));
    const auto start = Json::string(o, QStringLiteral("quiet_start"));
    const auto end = Json::string(o, QStringLiteral("quiet_end"));
    const auto interval = Json::integer(o, QStringLiteral("bubble_interval_hours"));
    // One bad member discards the others too; no partly filled settings are returned. By contrast,
    // an interval of 2 is accepted and becomes 6.
    if (!enabled || !threshold || !start || !end || !interval) return std::nullopt;
    DreamConfig c;
    c.enabled = *enabled;
    // Pulled into range before narrowing, so a huge stored number cannot wrap.
    c.tagThreshold = clampedInt(*threshold, kMinThreshold, kMaxThreshold);
    c.quietStart = *start;
    c.quietEnd = *end;
    c.bubbleIntervalHours = clampedInt(*interval, kMinIntervalHours, kMaxIntervalHours);
    return c;
}
