#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// Where the menu bar and the toolbar meet the main window: shared view state, and one-shot
// request flags that a command raises and the main window resets before it acts. Change signals
// fire only when a value changes, so raising a flag that is already up asks nothing new. Lives on
// the main thread; settings go through Defaults::shared().
class MenuState : public QObject {
    Q_OBJECT

public:
    enum class ViewMode { grid, list, tree };
    Q_ENUM(ViewMode)

    static const QList<ViewMode>& allViewModes();
    static QString rawValue(ViewMode mode);
    // Exactly "grid", "list" or "tree"; none for anything else.
    static std::optional<ViewMode> viewModeFromRawValue(const QString& raw);

    static constexpr const char* kDetailVisibleKey = "plivet.detailVisible";
    static constexpr const char* kBottomVisibleKey = "plivet.bottomVisible";

private:
    Q_PROPERTY(ViewMode viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(bool showAIPanel READ showAIPanel WRITE setShowAIPanel NOTIFY showAIPanelChanged)
    Q_PROPERTY(bool showDetailColumn READ showDetailColumn WRITE setShowDetailColumn NOTIFY showDetailColumnChanged)
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(bool showBottomStrip READ showBottomStrip WRITE setShowBottomStrip NOTIFY showBottomStripChanged)
    Q_PROPERTY(bool settingsRequested READ settingsRequested WRITE setSettingsRequested NOTIFY settingsRequestedChanged)
    Q_PROPERTY(bool batchEXIFRequested READ batchEXIFRequested WRITE setBatchEXIFRequested NOTIFY batchEXIFRequestedChanged)
    Q_PROPERTY(bool onboardingRequested READ onboardingRequested WRITE setOnboardingRequested NOTIFY
                   onboardingRequestedChanged)
    Q_PROPERTY(bool smartRulesRequested READ smartRulesRequested WRITE setSmartRulesRequested NOTIFY
                   smartRulesRequestedChanged)
    Q_PROPERTY(bool rescanRequested READ rescanRequested WRITE setRescanRequested NOTIFY rescanRequestedChanged)
    Q_PROPERTY(bool importRequested READ importRequested WRITE setImportRequested NOTIFY importRequestedChanged)
    Q_PROPERTY(bool openVaultRequested READ openVaultRequested WRITE setOpenVaultRequested NOTIFY openVaultRequestedChanged)
    Q_PROPERTY(bool weaveRequested READ weaveRequested WRITE setWeaveRequested NOTIFY weaveRequestedChanged)

public:
    // Reads the two remembered column flags; everything else starts at its default.
    explicit MenuState(QObject* parent = nullptr);
    static MenuState& shared();

    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode value);
    bool showAIPanel() const { return m_showAIPanel; }
    void setShowAIPanel(bool value);
    // Remembered under "plivet.detailVisible", written on every assignment.
    bool showDetailColumn() const { return m_showDetailColumn; }
    void setShowDetailColumn(bool value);
    bool sidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool value);
    // Remembered under "plivet.bottomVisible", written on every assignment.
    bool showBottomStrip() const { return m_showBottomStrip; }
    void setShowBottomStrip(bool value);
    // A question for the main window to ask; nothing in the program sets it yet.
    std::optional<QString> pendingQuery() const { return m_pendingQuery; }
    void setPendingQuery(const std::optional<QString>& value);

    bool settingsRequested() const { return m_settingsRequested; }
    void setSettingsRequested(bool value);
    bool batchEXIFRequested() const { return m_batchEXIFRequested; }
    void setBatchEXIFRequested(bool value);
    bool onboardingRequested() const { return m_onboardingRequested; }
    void setOnboardingRequested(bool value);
    bool smartRulesRequested() const { return m_smartRulesRequested; }
    void setSmartRulesRequested(bool value);
    bool rescanRequested() const { return m_rescanRequested; }
    void setRescanRequested(bool value);
    bool importRequested() const { return m_importRequested; }
    void setImportRequested(bool value);
    bool openVaultRequested() const { return m_openVaultRequested; }
    void setOpenVaultRequested(bool value);
    bool weaveRequested() const { return m_weaveRequested; }
    void setWeaveRequested(bool value);

Q_SIGNALS:
    void viewModeChanged(MenuState::ViewMode value);
    void showAIPanelChanged(bool value);
    void showDetailColumnChanged(bool value);
    void sidebarVisibleChanged(bool value);
    void showBottomStripChanged(bool value);
    void pendingQueryChanged(const std::optional<QString>& value);
    void settingsRequestedChanged(bool value);
    void batchEXIFRequestedChanged(bool value);
    void onboardingRequestedChanged(bool value);
    void smartRulesRequestedChanged(bool value);
    void rescanRequestedChanged(bool value);
    void importRequestedChanged(bool value);
    void openVaultRequestedChanged(bool value);
    void weaveRequestedChanged(bool value);

private:
    ViewMode m_viewMode = ViewMode::grid;
    bool m_showAIPanel = true;
    bool m_showDetailColumn = true;
    bool m_sidebarVisible = true;
    bool m_showBottomStrip = true;
    std::optional<QString> m_pendingQuery;
    bool m_settingsRequested = false;
    bool m_batchEXIFRequested = false;
    bool m_onboardingRequested = false;
    bool m_smartRulesRequested = false;
    bool m_rescanRequested = false;
    bool m_importRequested = false;
    bool m_openVaultRequested = false;
    bool m_weaveRequested = false;
};
