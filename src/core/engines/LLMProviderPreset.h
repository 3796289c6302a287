#pragma once

#include "engines/LLMSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One cloud vendor (or the local server) the settings window offers as a chip.
struct LLMProviderPreset {
    QString id;        // also the suffix of the vendor's secret item name
    QString titleKey;  // L10n key of the chip title
    QString baseURL;
    QString model;  // what choosing the preset puts into the settings
    QString signupURL;
    std::optional<QString> fillKeyIfEmpty;  // only the local server: a value that counts as no key
    QStringList suggestedModels;

    bool operator==(const LLMProviderPreset&) const = default;

    // Twelve cloud vendors, then the local server.
    static const QList<LLMProviderPreset>& all();
    // The settings window's fourteenth choice, not part of all().
    static const LLMProviderPreset& custom();

    QString normalizedBase() const { return LLMSettings::normalizedBase(baseURL); }
    // The settings' normalised base equals this preset's or begins with it.
    bool matchesVendor(const LLMSettings& settings) const;
    // The first preset of all() that matches; ignores usesCustomEndpoint.
    static std::optional<LLMProviderPreset> matchingVendor(const LLMSettings& settings);
    // Whose key the settings hold: "custom" when the custom flag is set or no preset matches,
    // else the matching preset's id.
    static QString providerId(const LLMSettings& settings);
};
