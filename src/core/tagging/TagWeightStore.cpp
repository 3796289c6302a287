/*
 * Holds the editable copy of the tag-weight settings and passes changes on. The snapshot setters
 * go through assign(), which updates the field, pushes a full snapshot to the box and then
 * signals. The preset takes a separate path straight to the settings, because it is not part of
 * the snapshot. The higher-level edits are built from these setters, so they store and signal in
 * the same way.
 */
#include "tagging/TagWeightStore.h"

#include "foundation/Defaults.h"
#include "foundation/Text.h"
#include "tagging/TagWeightBox.h"

TagWeightStore& TagWeightStore::shared()
{
    static TagWeightStore* store = new TagWeightStore(TagWeightBox::shared());
    return *store;
}

TagWeightStore::TagWeightStore(TagWeightBox& box, Defaults* defaults, QObject* parent)
    : QObject(parent), m_box(box), m_defaults(defaults)
{
    // One copy taken under the box's lock keeps the five values consistent with each other. They
    // go directly into the fields, so construction neither pushes nor signals.
    const TagWeightSnapshot s = m_box.snapshot();
    m_weights = s.weights;
    m_rules = s.rules;
    m_minOccurrences = s.minOccurrences;
    m_maxTagsPerFile = s.maxTagsPerFile;
    m_scanCharacterLimit = s.scanCharacterLimit;
    const auto raw = this->defaults().string(QString::fromLatin1(presetKey));
    const auto preset = raw ? TagWeightPresets::fromRawValue(*raw) : std::nullopt;
    m_preset = preset.value_or(TagWeightPreset::balanced);
}

Defaults& TagWeightStore::defaults() const { return m_defaults ? *m_defaults : Defaults::shared(); }

// Rebuilds the snapshot from all five fields, since the box replaces its value as a whole; a field
// left out here would fall back to its default in the box.
void TagWeightStore::push()
{
    TagWeightSnapshot s;
    s.weights = m_weights;
    s.rules = m_rules;
    s.minOccurrences = m_minOccurrences;
    s.maxTagsPerFile = m_maxTagsPerFile;
    s.scanCharacterLimit = m_scanCharacterLimit;
    m_box.update(s);
}

// Every assignment stores, even an unchanged value; only a change is signalled.
template <typename T>
void TagWeightStore::assign(T& field, const T& value, void (TagWeightStore::*signal)())
{
    // Compared before the assignment, after which the two would always look equal.
    const bool changed = value != field;
    field = value;
    // Pushed before the signal, so a slot that reads the box already finds the new value.
    push();
    if (changed) Q_EMIT(this->*signal)();
}

void TagWeightStore::setWeights(const Weights& weights) { assign(m_weights, weights, &TagWeightStore::weightsChanged); }
void TagWeightStore::setRules(const Rules& rules) { assign(m_rules, rules, &TagWeightStore::rulesChanged); }
void TagWeightStore::setMinOccurrences(int value)
{
    assign(m_minOccurrences, value, &TagWeightStore::minOccurrencesChanged);
}
void TagWeightStore::setMaxTagsPerFile(int value)
{
    assign(m_maxTagsPerFile, value, &TagWeightStore::maxTagsPerFileChanged);
}
void TagWeightStore::setScanCharacterLimit(int value)
{
    assign(m_scanCharacterLimit, value, &TagWeightStore::scanCharacterLimitChanged);
}

void TagWeightStore::setPreset(TagWeightPreset preset)
{
    const bool changed = preset != m_preset;
    m_preset = preset;
    defaults().setString(QString::fromLatin1(presetKey), TagWeightPresets::rawValue(preset));
    if (changed) Q_EMIT presetChanged();
}

double TagWeightStore::weight(TagCategory category) const
{
    return TagCategories::effectiveWeight(category, m_weights);
}

void TagWeightStore::setWeight(double weight, TagCategory category)
{
    // Works on a copy because assign() compares the new map with the field; editing the field in
    // place would hide the change and suppress the signal.
    Weights next = m_weights;
    next.insert(TagCategories::rawValue(category), weight);
    setWeights(next);
    if (m_preset != TagWeightPreset::custom) setPreset(TagWeightPreset::custom);
}

void TagWeightStore::applyPreset(TagWeightPreset preset)
{
    // Uses setWeights() rather than setWeight(), which would switch the preset to custom. Each
    // setter pushes its own snapshot: concise makes four pushes (weights, minimum 3, limit 20000,
    // no rules), custom only three.
    setPreset(preset);
    setWeights(TagWeightPresets::weightMap(preset));
    setMinOccurrences(TagWeightPresets::minOccurrences(preset));
    setScanCharacterLimit(TagWeightPresets::scanCharacterLimit(preset));
    if (TagWeightPresets::clearsRules(preset)) setRules({});
}

void TagWeightStore::addRule(const QString& word, double weight)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(word);
    if (trimmed.isEmpty()) return;
    // The new rule gets a fresh id from its initialiser, which is what lets rules for the same
    // word be removed separately.
    TagWeightRule rule;
    rule.word = trimmed;
    rule.weight = weight;
    Rules next = m_rules;
    next.append(rule);
    setRules(next);
    if (m_preset != TagWeightPreset::custom) setPreset(TagWeightPreset::custom);
}

void TagWeightStore::removeRule(const QUuid& id)
{
    // An unknown id yields an equal list, which is stored again but not signalled.
    Rules next;
    for (const TagWeightRule& r : std::as_const(m_rules))
        if (r.id != id) next.append(r);
    setRules(next);
}
