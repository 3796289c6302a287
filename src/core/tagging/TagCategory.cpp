/*
 * Keeps the stored name and default weight of each tag category in one table, from which the
 * lookups here are answered. The stored name also forms the key for weight overrides and for
 * translated labels, so renaming one affects all three uses.
 */
#include "tagging/TagCategory.h"

#include "l10n/L10n.h"

namespace TagCategories {

namespace {
struct Row {
    TagCategory category;
    const char* raw;
    double defaultWeight;
};
// Rows must stay in enumerator order, counting from 0, because row() uses the enum value as an
// index without a bounds check.
constexpr Row kRows[] = {
    {TagCategory::concept_, "concept", 1.0}, {TagCategory::person, "person", 0.35},
    {TagCategory::place, "place", 0.3},      {TagCategory::organization, "organization", 0.45},
    {TagCategory::fragment, "fragment", 0.25}, {TagCategory::ai, "ai", 0.9},
    {TagCategory::manual, "manual", 2.0},    {TagCategory::custom, "custom", 1.5},
};
const Row& row(TagCategory category) { return kRows[static_cast<int>(category)]; }
}  // namespace

const QList<TagCategory>& allCases()
{
    static const QList<TagCategory> all = [] {
        QList<TagCategory> list;
        for (const Row& r : kRows) list.append(r.category);
        return list;
    }();
    return all;
}

const QList<TagCategory>& adjustable()
{
    // Manual is the one table category left out.
    static const QList<TagCategory> list{TagCategory::concept_, TagCategory::person,   TagCategory::place,
                                         TagCategory::organization, TagCategory::fragment, TagCategory::ai,
                                         TagCategory::custom};
    return list;
}

QString rawValue(TagCategory category) { return QString::fromLatin1(row(category).raw); }

std::optional<TagCategory> fromRawValue(const QString& raw)
{
    // The match is exact and case-sensitive, so "Person" gives nothing.
    for (const Row& r : kRows)
        if (raw == QLatin1String(r.raw)) return r.category;
    return std::nullopt;
}

double defaultWeight(TagCategory category) { return row(category).defaultWeight; }

double effectiveWeight(TagCategory category, const QMap<QString, double>& weights)
{
    // With weights {"person": 0.5}, person gives 0.5 and place falls back to 0.3. A stored 0 is
    // used as it is.
    const auto it = weights.constFind(rawValue(category));
    return it != weights.cend() ? *it : defaultWeight(category);
}

QString displayName(TagCategory category, AppLanguage lang)
{
    return L10n::t(QStringLiteral("weight.cat.") + rawValue(category), lang);
}

}  // namespace TagCategories
