#pragma once

#include "foundation/Json.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The dream settings of one workspace.
struct DreamConfig {
    static constexpr int kMinThreshold = 3;
    static constexpr int kMaxThreshold = 40;
    static constexpr int kMinIntervalHours = 6;
    static constexpr int kMaxIntervalHours = 168;

    bool enabled = true;                       // automatic dreams allowed; manual ones always are
    int tagThreshold = 6;                      // new distinct tags that start a dream
    QString quietStart = QStringLiteral("00:00");
    QString quietEnd = QStringLiteral("07:30");  // exclusive
    int bubbleIntervalHours = 6;               // cool-down between dreams

    bool operator==(const DreamConfig&) const = default;

    // The threshold and the interval pulled into their ranges; the quiet texts as they are.
    DreamConfig clamped() const;

    Json::Object toJson() const;
    // All five members are required with their JSON types; the numbers integral (out-of-range
    // values are clamped, not rejected).
    static std::optional<DreamConfig> fromJson(const QJsonValue& value);
};
