#pragma once

#include "engines/MLXPreset.h"
#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>

#include <optional>

// The in-process models offered by size, smallest first, and the texts of the size menu.
namespace MLXPresets {

// Qwen3 4B, 8B and 14B (4-bit), in menu order.
const QList<MLXPreset>& all();
// "mlx-community/Qwen3-4B-Instruct-2507-4bit", the first preset.
QString defaultID();
// The preset whose id equals `id` exactly.
const MLXPreset* find(const QString& id);
// The preset's title, else the id itself.
QString displayName(const QString& id);

// Characters per second the machine is expected to generate: bandwidth ÷ size, cut to a whole.
int estimatedSpeed(const MLXPreset& preset, int bandwidthGBs);
// "Qwen3 4B · 2.3GB · ~43 字/秒", with "（Recommended）" (localised) when the preset is the
// recommended one. The speed unit is the same in every language.
QString menuEntryText(const MLXPreset& preset, int bandwidthGBs, const QString& recommendedID, AppLanguage lang);
// The speed caption of a model id that is exactly a preset's; none for any other id.
std::optional<QString> speedCaption(const QString& modelID, int bandwidthGBs, AppLanguage lang);

// The last preset, in table order, whose bandwidth class and memory (decimal gigabytes) the
// machine meets; the default id when none is met.
QString recommendedID(int bandwidthGBs, double memoryBytes);

}  // namespace MLXPresets
