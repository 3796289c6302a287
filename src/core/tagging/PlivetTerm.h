#pragma once

#include "foundation/Json.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One canonical term of the lexicon: an id such as "tag.vessel.cup", the name shown for it, one
// alias per language code and a short description.
struct PlivetTerm {
    QString canonicalId;                // "canonical_id"
    QString displayTag;                 // "display_tag"
    QMap<QString, QString> aliases;     // "multilingual_aliases": language code → alias
    QString description;                // "description"

    bool operator==(const PlivetTerm&) const = default;

    // The id, the display tag, then every alias value, each trimmed; empty ones dropped,
    // duplicates kept, case unchanged.
    QStringList searchKeys() const;
    // This term united with `other`, this one winning: an empty display tag or description is
    // taken from `other`, and aliases only added for language codes this term lacks.
    PlivetTerm merging(const PlivetTerm& other) const;

    // All four keys, always.
    Json::Object toJson() const;
    // All four keys are required, with string values (the aliases an object of strings).
    static std::optional<PlivetTerm> fromJson(const QJsonValue& value);
};

size_t qHash(const PlivetTerm& term, size_t seed = 0) noexcept;
