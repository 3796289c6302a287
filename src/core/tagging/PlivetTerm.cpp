/*
 * Implements what a lexicon term can do as a plain value: list its search texts, absorb another
 * term, travel to and from JSON, and be hashed. None of these changes the term it is called on.
 * Writing and reading use the same four keys, so a key renamed in one must be renamed in the
 * other.
 */
#include "tagging/PlivetTerm.h"

#include "foundation/Text.h"

#include <QJsonObject>

QStringList PlivetTerm::searchKeys() const
{
    QStringList keys;
    auto add = [&keys](const QString& s) {
        const QString t = Text::trimmedWhitespaceAndNewlines(s);
        if (!t.isEmpty()) keys.append(t);
    };
    add(canonicalId);
    add(displayTag);
    // QMap iterates by language code, so the order is stable. The seed's cup term yields "杯子"
    // three times: as display tag, "zh" and "zh-Hant".
    for (const QString& alias : aliases) add(alias);
    return keys;
}

PlivetTerm PlivetTerm::merging(const PlivetTerm& other) const
{
    PlivetTerm merged = *this;
    if (merged.displayTag.isEmpty()) merged.displayTag = other.displayTag;
    if (merged.description.isEmpty()) merged.description = other.description;
    // An alias that is present but empty in this term still counts as present and is not replaced.
    for (auto it = other.aliases.cbegin(); it != other.aliases.cend(); ++it)
        if (!it.value().isEmpty() && !merged.aliases.contains(it.key())) merged.aliases.insert(it.key(), it.value());
    return merged;
}

Json::Object PlivetTerm::toJson() const
{
    Json::Object names;
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it) names.insert(it.key(), it.value());
    return Json::Object{
        {QStringLiteral("canonical_id"), canonicalId},
        {QStringLiteral("display_tag"), displayTag},
        {QStringLiteral("multilingual_aliases"), std::move(names)},
        {QStringLiteral("description"), description},
    };
}

std::optional<PlivetTerm> PlivetTerm::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = Json::string(o, QStringLiteral("canonical_id"));
    const auto display = Json::string(o, QStringLiteral("display_tag"));
    const auto description = Json::string(o, QStringLiteral("description"));
    const QJsonValue names = o.value(QStringLiteral("multilingual_aliases"));
    if (!id || !display || !description || !names.isObject()) return std::nullopt;
    PlivetTerm term;
    term.canonicalId = *id;
    term.displayTag = *display;
    term.description = *description;
    const QJsonObject map = names.toObject();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // One alias that is not a string rejects the whole term instead of being skipped.
        if (!it.value().isString()) return std::nullopt;
        term.aliases.insert(it.key(), it.value().toString());
    }
    return term;
}

// Covers the same four fields as operator==, and the map's sorted order makes equal terms hash
// alike.
size_t qHash(const PlivetTerm& term, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, term.canonicalId);
    seed = combine(seed, term.displayTag);
    for (auto it = term.aliases.cbegin(); it != term.aliases.cend(); ++it) {
        seed = combine(seed, it.key());
        seed = combine(seed, it.value());
    }
    return combine(seed, term.description);
}
