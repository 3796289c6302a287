#pragma once

#include "l10n/AppLanguage.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The presets of the tag-weight settings. A preset is applied once; the stored choice is only a
// record of the user's last pick, never derived from the weights.
enum class TagWeightPreset : int { concise, balanced, full, custom };

namespace TagWeightPresets {

const QList<TagWeightPreset>& allCases();
QString rawValue(TagWeightPreset preset);
std::optional<TagWeightPreset> fromRawValue(const QString& raw);
// The text of "weight.preset.<raw value>".
QString displayName(TagWeightPreset preset, AppLanguage lang);

// One weight per category, keyed by raw value.
QMap<QString, double> weightMap(TagWeightPreset preset);
int minOccurrences(TagWeightPreset preset);
int scanCharacterLimit(TagWeightPreset preset);
// Every preset but custom clears the word rules.
bool clearsRules(TagWeightPreset preset);

}  // namespace TagWeightPresets
