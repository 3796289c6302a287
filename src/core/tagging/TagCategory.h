#pragma once

#include "l10n/AppLanguage.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The categories a tag candidate can belong to. The stored form of each is its raw value, the
// case name ("concept" for `concept_`, whose name C++ reserves).
enum class TagCategory : int { concept_, person, place, organization, fragment, ai, manual, custom };

namespace TagCategories {

const QList<TagCategory>& allCases();
// The categories whose weight the user may change: all but manual.
const QList<TagCategory>& adjustable();
QString rawValue(TagCategory category);
std::optional<TagCategory> fromRawValue(const QString& raw);
// The factor that applies when a snapshot holds no weight for the category.
double defaultWeight(TagCategory category);
// The category's entry in a snapshot's weights (keyed by raw value), else its default weight.
double effectiveWeight(TagCategory category, const QMap<QString, double>& weights);
// The text of "weight.cat.<raw value>".
QString displayName(TagCategory category, AppLanguage lang);

}  // namespace TagCategories
