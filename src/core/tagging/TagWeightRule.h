#pragma once

#include "foundation/Json.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// One custom word rule: a factor for candidates matching `word` (0 blocks the word, above 1
// favours it). A rule built without values gets a new id, weight 1.5 and is enabled.
struct TagWeightRule {
    QUuid id = QUuid::createUuid();
    QString word;
    double weight = 1.5;
    bool isEnabled = true;

    bool operator==(const TagWeightRule&) const = default;

    // {"id": 36-character UUID text, "word", "weight", "isEnabled"}.
    Json::Object toJson() const;
    // All four keys are required.
    static std::optional<TagWeightRule> fromJson(const QJsonValue& value);
};
