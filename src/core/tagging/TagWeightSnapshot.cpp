/*
 * Turns the complete tag-weight setting into compact JSON and back. Decoding parses the bytes to
 * an object, checks the five members, then converts the weights and rules one by one. A single bad
 * entry makes the whole result empty, so a caller gets either a full snapshot or nothing to fall
 * back from.
 */
#include "tagging/TagWeightSnapshot.h"

#include "tagging/TagWeightPreset.h"

#include <QJsonArray>
#include <QJsonObject>

#include <limits>

namespace {

// Reads an integer member and gives nothing when it does not fit an int. With a 32-bit int,
// 3000000000 is refused instead of wrapping to a negative number in the cast.
std::optional<int> intMember(const QJsonObject& o, const QString& key)
{
    const auto v = Json::integer(o, key);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace

TagWeightSnapshot TagWeightSnapshot::defaultValue()
{
    // Only the weights need filling in: the struct's initialisers already hold 2 and 40000, the
    // same numbers as the balanced preset, and these must be kept in step.
    TagWeightSnapshot s;
    s.weights = TagWeightPresets::weightMap(TagWeightPreset::balanced);
    return s;
}

Json::Object TagWeightSnapshot::toJson() const
{
    Json::Object w;
    // QMap iterates in ascending key order, so equal weights are inserted in the same order each
    // time.
    for (auto it = weights.cbegin(); it != weights.cend(); ++it) w.insert(it.key(), it.value());
    Json::Array r;
    r.reserve(static_cast<std::size_t>(rules.size()));
    for (const TagWeightRule& rule : rules) r.emplace_back(rule.toJson());
    return Json::Object{
        {QStringLiteral("weights"), std::move(w)},
        {QStringLiteral("rules"), std::move(r)},
        {QStringLiteral("minOccurrences"), minOccurrences},
        {QStringLiteral("maxTagsPerFile"), maxTagsPerFile},
        {QStringLiteral("scanCharacterLimit"), scanCharacterLimit},
    };
}

QByteArray TagWeightSnapshot::encoded() const { return Json::write(toJson(), Json::Format::Compact); }

std::optional<TagWeightSnapshot> TagWeightSnapshot::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue weights = o.value(QStringLiteral("weights"));
    const QJsonValue rules = o.value(QStringLiteral("rules"));
    const auto minOccurrences = intMember(o, QStringLiteral("minOccurrences"));
    const auto maxTags = intMember(o, QStringLiteral("maxTagsPerFile"));
    const auto scanLimit = intMember(o, QStringLiteral("scanCharacterLimit"));
    if (!weights.isObject() || !rules.isArray() || !minOccurrences || !maxTags || !scanLimit) return std::nullopt;

    TagWeightSnapshot s;
    const QJsonObject w = weights.toObject();
    for (auto it = w.constBegin(); it != w.constEnd(); ++it) {
        // Keys are not checked against the known categories, so an unfamiliar one is kept and
        // written out again; a value that is not a number fails the snapshot.
        if (!it.value().isDouble()) return std::nullopt;
        s.weights.insert(it.key(), it.value().toDouble());
    }
    for (const QJsonValue& r : rules.toArray()) {
        const auto rule = TagWeightRule::fromJson(r);
        // Skipping a bad rule would silently lose it at the next store, so it fails the snapshot
        // instead.
        if (!rule) return std::nullopt;
        s.rules.append(*rule);
    }
    s.minOccurrences = *minOccurrences;
    s.maxTagsPerFile = *maxTags;
    s.scanCharacterLimit = *scanLimit;
    return s;
}

std::optional<TagWeightSnapshot> TagWeightSnapshot::decode(const QByteArray& json)
{
    const auto object = Json::parseObject(json);
    if (!object) return std::nullopt;
    return fromJson(*object);
}
