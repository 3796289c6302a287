#pragma once

#include "l10n/AppLanguage.h"

#include <QDialog>
#include <QSize>

#include <functional>
#include <optional>

class LLMSettingsStore;
class LanguageStore;
class LocalEngineSection;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class TagWeightSettingsView;
class TagWeightStore;

// The first-run guide: a fixed sheet that walks through the interface language, how tags are
// chosen, the intelligence engine and a last word, then hands back through `onFinish`. Every
// choice goes at once to the store the settings window uses; only the cloud key waits, and is
// stored when the last step is reached, on Get started and on Skip. Each opening is a new guide
// on the first step with the stored key in its field.
class OnboardingView : public QDialog {
    Q_OBJECT
public:
    enum Step { languageStep = 0, weightStep = 1, engineStep = 2, doneStep = 3 };
    static constexpr QSize kSize{580, 640};
    static constexpr int kFieldMaxWidth = 340;
    static constexpr int kLocalSectionMaxHeight = 320;

    OnboardingView(LanguageStore& language, TagWeightStore& weights, LLMSettingsStore& llm,
                   std::function<void()> onFinish, QWidget* parent = nullptr);
    ~OnboardingView() override;

    int step() const { return m_step; }
    // Next, or Get started on the last step.
    void advance();
    // Stores the typed key, trimmed, unless it is empty or already the stored one.
    void commitEngine();
    // "system" while the interface follows the system, else the language's raw value; writing
    // records the choice for the next start (and offers the relaunch), anything else is ignored.
    QString languageSelection() const;
    void setLanguageSelection(const QString& value);
    // The stored "aiEngineType" as the guide shows it, written the moment a radio is picked.
    const QString& engineRaw() const { return m_engineRaw; }
    QString apiKeyDraft() const;
    // Why the last key save failed; none once a save went through.
    const std::optional<QString>& keySaveError() const { return m_keySaveError; }

    QPushButton* skipButton() const { return m_skip; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QWidget* progressDots() const { return m_dots; }
    QStackedWidget* pages() const { return m_pages; }
    QComboBox* languagePicker() const { return m_languagePicker; }
    TagWeightSettingsView* weightEditor() const { return m_weights; }
    QRadioButton* localChoice() const { return m_local; }
    QRadioButton* cloudChoice() const { return m_cloud; }
    QScrollArea* localArea() const { return m_localArea; }
    // Made the first time the local engine is chosen.
    LocalEngineSection* localSection() const { return m_localSection; }
    QWidget* keyBlock() const { return m_keyBlock; }
    QLineEdit* keyField() const { return m_keyField; }
    QLabel* keyErrorText() const { return m_keyError; }

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    QWidget* buildLanguageStep();
    QWidget* buildWeightStep();
    QWidget* buildEngineStep();
    QWidget* buildDoneStep();
    void setStep(int step);
    void chooseEngine(const QString& raw);
    void showEngine();
    void syncLanguagePicker();
    void finish();

    LanguageStore& m_language;
    TagWeightStore& m_weightStore;
    LLMSettingsStore& m_llm;
    std::function<void()> m_onFinish;
    AppLanguage m_lang;
    QString m_engineRaw;
    int m_step = languageStep;
    std::optional<QString> m_keySaveError;

    QPushButton* m_skip = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QWidget* m_dots = nullptr;
    QStackedWidget* m_pages = nullptr;
    QComboBox* m_languagePicker = nullptr;
    TagWeightSettingsView* m_weights = nullptr;
    QRadioButton* m_local = nullptr;
    QRadioButton* m_cloud = nullptr;
    QScrollArea* m_localArea = nullptr;
    LocalEngineSection* m_localSection = nullptr;
    QWidget* m_keyBlock = nullptr;
    QLineEdit* m_keyField = nullptr;
    QLabel* m_keyError = nullptr;
};
