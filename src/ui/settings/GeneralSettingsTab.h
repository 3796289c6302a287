#pragma once

#include "l10n/AppLanguage.h"

#include <QWidget>

class CanvasDensityStore;
class CanvasSkinStore;
class LanguageStore;
class QComboBox;
class QLabel;
class QSlider;
class SegmentedControl;
class ThemeStore;

// The settings window's General tab: appearance, canvas skin, canvas density and interface
// language. Every choice goes to its store at once; the controls follow the stores.
class GeneralSettingsTab : public QWidget {
    Q_OBJECT
public:
    // The density slider runs over 0.05…1 in steps of 0.05.
    static constexpr int kDensitySteps = 20;

    GeneralSettingsTab(int tagCount, AppLanguage lang, ThemeStore& theme, CanvasSkinStore& skins,
                       CanvasDensityStore& density, LanguageStore& language, QWidget* parent = nullptr);

    // "system" while the interface follows the system, else the raw value of the language.
    static QString languageSelection(const LanguageStore& store);
    // Chooses the system entry or a language by its raw value; any other text is ignored.
    static void selectLanguage(LanguageStore& store, const QString& tag);

    SegmentedControl* themePicker() const { return m_theme; }
    SegmentedControl* skinPicker() const { return m_skin; }
    QSlider* densitySlider() const { return m_slider; }
    QLabel* densityTotal() const { return m_total; }
    QLabel* densityValue() const { return m_value; }
    QComboBox* languagePicker() const { return m_language; }

private:
    void build();
    void syncTheme();
    void syncSkin();
    void syncDensity();
    void syncLanguage();

    int m_tagCount;
    AppLanguage m_lang;
    ThemeStore& m_themeStore;
    CanvasSkinStore& m_skinStore;
    CanvasDensityStore& m_densityStore;
    LanguageStore& m_languageStore;

    SegmentedControl* m_theme = nullptr;
    SegmentedControl* m_skin = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_value = nullptr;
    QComboBox* m_language = nullptr;
};
