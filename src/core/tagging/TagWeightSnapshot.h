#pragma once

#include "foundation/Json.h"
#include "tagging/TagWeightRule.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The complete tag-weight setting that the tagger reads.
struct TagWeightSnapshot {
    QMap<QString, double> weights;  // by category raw value; a missing entry means the default weight
    QList<TagWeightRule> rules;     // in the user's order
    int minOccurrences = 2;
    int maxTagsPerFile = 0;  // 0: no cap
    int scanCharacterLimit = 40000;

    bool operator==(const TagWeightSnapshot&) const = default;

    // Default weights, no rules, minimum 2 occurrences, no cap, 40000 characters scanned.
    static TagWeightSnapshot defaultValue();

    // {"weights", "rules", "minOccurrences", "maxTagsPerFile", "scanCharacterLimit"}.
    Json::Object toJson() const;
    QByteArray encoded() const;  // compact JSON
    // All five keys, and all four keys of every rule, are required: no partial merge.
    static std::optional<TagWeightSnapshot> fromJson(const QJsonValue& value);
    static std::optional<TagWeightSnapshot> decode(const QByteArray& json);
};
