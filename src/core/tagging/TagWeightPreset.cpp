/*
 * Holds the fixed numbers behind each preset and the conversions between a preset and its stored
 * text. The scalar values sit in one constant table indexed by the enumeration, while the weights
 * are built on request from the category defaults. Only concise departs from those defaults; the
 * other presets differ in their table rows or in whether they clear the word rules.
 */
#include "tagging/TagWeightPreset.h"

#include "l10n/L10n.h"
#include "tagging/TagCategory.h"

namespace TagWeightPresets {

namespace {
struct Row {
    TagWeightPreset preset;
    const char* raw;
    int minOccurrences;
    int scanCharacterLimit;
};
// Rows must stay in the enumeration's order, because row() indexes by the enumerator's value: full
// is 2, so it takes the third row, with a minimum of 1 and 120000 characters.
constexpr Row kRows[] = {
    {TagWeightPreset::concise, "concise", 3, 20000},
    {TagWeightPreset::balanced, "balanced", 2, 40000},
    {TagWeightPreset::full, "full", 1, 120000},
    {TagWeightPreset::custom, "custom", 2, 40000},
};
const Row& row(TagWeightPreset preset) { return kRows[static_cast<int>(preset)]; }
}  // namespace

const QList<TagWeightPreset>& allCases()
{
    static const QList<TagWeightPreset> all{TagWeightPreset::concise, TagWeightPreset::balanced, TagWeightPreset::full,
                                            TagWeightPreset::custom};
    return all;
}

QString rawValue(TagWeightPreset preset) { return QString::fromLatin1(row(preset).raw); }

std::optional<TagWeightPreset> fromRawValue(const QString& raw)
{
    // The comparison is exact and case-sensitive, so "Full" is not recognised.
    for (const Row& r : kRows)
        if (raw == QLatin1String(r.raw)) return r.preset;
    return std::nullopt;
}

QString displayName(TagWeightPreset preset, AppLanguage lang)
{
    return L10n::t(QStringLiteral("weight.preset.") + rawValue(preset), lang);
}

QMap<QString, double> weightMap(TagWeightPreset preset)
{
    QMap<QString, double> map;
    for (TagCategory c : TagCategories::allCases()) map.insert(TagCategories::rawValue(c), TagCategories::defaultWeight(c));
    // Inserting an existing key replaces its value, so these entries override the defaults from
    // the loop and the map keeps one entry per category.
    if (preset == TagWeightPreset::concise) {
        // Names and fragments nearly silenced, so only content nouns and the user's words remain.
        map.insert(TagCategories::rawValue(TagCategory::person), 0.05);
        map.insert(TagCategories::rawValue(TagCategory::place), 0.05);
        map.insert(TagCategories::rawValue(TagCategory::organization), 0.1);
        map.insert(TagCategories::rawValue(TagCategory::fragment), 0.05);
    }
    return map;
}

int minOccurrences(TagWeightPreset preset) { return row(preset).minOccurrences; }

int scanCharacterLimit(TagWeightPreset preset) { return row(preset).scanCharacterLimit; }

bool clearsRules(TagWeightPreset preset) { return preset != TagWeightPreset::custom; }

}  // namespace TagWeightPresets
