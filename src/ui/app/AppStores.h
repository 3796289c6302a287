#pragma once

#include <QLocale>

class BatchImportViewModel;
class DreamEngine;
class LanguageStore;
class LLMSettingsStore;
class MenuState;
class ThemeStore;
class VaultManager;

// The stores of the run that the main window's content receives, in the order the scene hands
// them down, and the locale of the interface language.
struct AppStores {
    VaultManager& vault;
    DreamEngine& dreams;
    MenuState& menu;
    LanguageStore& language;
    BatchImportViewModel& batch;
    ThemeStore& theme;
    LLMSettingsStore& llmSettings;
    QLocale locale;
};
