/*
 * Holds the fixed list of offered models and answers questions about it: lookup by id, menu texts,
 * a speed estimate and the best fit for a machine. Everything reads all(), whose order matters:
 * the first entry is the default, and recommendedID takes the last one that fits, so entries must
 * run from smallest to largest.
 */
#include "engines/MLXPresets.h"

#include "l10n/L10n.h"

#include <cmath>

namespace MLXPresets {

const QList<MLXPreset>& all()
{
    static const QList<MLXPreset> presets{
        {QStringLiteral("mlx-community/Qwen3-4B-Instruct-2507-4bit"), QStringLiteral("Qwen3 4B"), 2.3, 60, 6.0},
        {QStringLiteral("mlx-community/Qwen3-8B-4bit"), QStringLiteral("Qwen3 8B"), 4.7, 150, 10.0},
        {QStringLiteral("mlx-community/Qwen3-14B-4bit"), QStringLiteral("Qwen3 14B"), 8.7, 300, 17.0},
    };
    return presets;
}

QString defaultID() { return all().first().id; }

const MLXPreset* find(const QString& id)
{
    for (const MLXPreset& preset : all())
        if (preset.id == id) return &preset;
    return nullptr;
}

QString displayName(const QString& id)
{
    const MLXPreset* preset = find(id);
    return preset ? preset->title : id;
}

int estimatedSpeed(const MLXPreset& preset, int bandwidthGBs)
{
    // Bandwidth over model size, rounded down: 100 / 2.3 gives 43. The size must not be 0.
    return static_cast<int>(std::trunc(bandwidthGBs / preset.sizeGB));
}

QString menuEntryText(const MLXPreset& preset, int bandwidthGBs, const QString& recommendedID, AppLanguage lang)
{
    QString text = preset.title + QStringLiteral(" \u00B7 ") + QString::asprintf("%.1f", preset.sizeGB) +
                   QStringLiteral("GB \u00B7 ~") + QString::number(estimatedSpeed(preset, bandwidthGBs)) +
                   QStringLiteral(" \u5B57/\u79D2");
    if (preset.id == recommendedID)
        text += QStringLiteral("\uFF08") + L10n::t(QStringLiteral("settings.mlx.recommended"), lang) +
                QStringLiteral("\uFF09");
    return text;
}

std::optional<QString> speedCaption(const QString& modelID, int bandwidthGBs, AppLanguage lang)
{
    const MLXPreset* preset = find(modelID);
    if (!preset) return std::nullopt;
    return L10n::t(QStringLiteral("settings.mlx.speedEstimate"),
                   {QString::number(estimatedSpeed(*preset, bandwidthGBs))}, lang);
}

QString recommendedID(int bandwidthGBs, double memoryBytes)
{
    const double memoryGB = memoryBytes / 1'000'000'000.0;
    // Class 200 with 16 GB meets the needs of the 4B and 8B entries but not the 300 of the 14B, so
    // 8B is the answer. When nothing fits, the default stands even though its own needs are not
    // met.
    QString answer = defaultID();
    for (const MLXPreset& preset : all())
        if (preset.minChipBandwidth <= bandwidthGBs && preset.ramGBNeeded <= memoryGB) answer = preset.id;
    return answer;
}

}  // namespace MLXPresets
