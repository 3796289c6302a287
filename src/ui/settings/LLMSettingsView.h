#pragma once

#include "l10n/AppLanguage.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AIEngineTab;
class BusySpinner;
class CloudSettingsDraft;
class GeneralSettingsTab;
class QPushButton;
class QScrollArea;
class SegmentedControl;
class TagWeightSettingsView;

// The settings window: a sheet over the main window with the General, Tags and AI Engine tabs.
// General and Tags choices, the engine choice and key stashing take effect at once; the cloud
// provider fields are edited on a draft that Test Connection and Save store. Cancel closes without
// saving the draft and undoes nothing else. Each opening is a fresh window on the General tab.
class LLMSettingsView : public QDialog {
    Q_OBJECT
public:
    enum class Tab { general, tags, ai };

    static constexpr int kWidth = 540;
    // The height for a screen whose visible area is `visibleHeight` high: 120 less, within
    // 560…900; 880 when no screen is known.
    static int windowHeight(std::optional<int> visibleHeight);

    // `tagCount`: the number of distinct tags of the workspace. In the interface language of the
    // run; window-modal over `parent`.
    explicit LLMSettingsView(int tagCount, QWidget* parent = nullptr);
    LLMSettingsView(int tagCount, AppLanguage lang, QWidget* parent = nullptr);
    ~LLMSettingsView() override;

    int tagCount() const { return m_tagCount; }
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    const std::shared_ptr<CloudSettingsDraft>& draft() const { return m_draft; }

    // How key and download pages open; the desktop's browser unless replaced.
    void setLinkOpener(std::function<void(const QUrl&)> opener);

    SegmentedControl* tabPicker() const { return m_tabs; }
    QScrollArea* body() const { return m_body; }
    GeneralSettingsTab* generalTab() const { return m_general; }
    TagWeightSettingsView* tagsTab() const { return m_tags; }
    AIEngineTab* aiTab() const { return m_ai; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* testButton() const { return m_test; }
    BusySpinner* testSpinner() const { return m_spinner; }
    QPushButton* saveButton() const { return m_save; }

    void done(int result) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildBottomBar();
    void syncBottomBar();
    void save();

    int m_tagCount;
    AppLanguage m_lang;
    Tab m_tab = Tab::general;
    std::shared_ptr<CloudSettingsDraft> m_draft;

    SegmentedControl* m_tabs = nullptr;
    QScrollArea* m_body = nullptr;
    GeneralSettingsTab* m_general = nullptr;
    TagWeightSettingsView* m_tags = nullptr;
    AIEngineTab* m_ai = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_test = nullptr;
    BusySpinner* m_spinner = nullptr;
    QPushButton* m_save = nullptr;
};
