/*
 * Holds the view state and request flags behind MenuState's setters. The setters pass through one
 * helper, which stores a changed value and then emits that field's signal, so a repeated value is
 * silent. The two column flags are also read from Defaults at construction and written back by
 * their setters, while the rest lasts only as long as the object.
 */
#include "shell/MenuState.h"

#include "foundation/Defaults.h"

#include <QCoreApplication>

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// Only a stored Boolean counts; a missing key or a value of another type means shown.
bool storedFlag(const char* name) { return Defaults::shared().boolean(key(name)).value_or(true); }

// The signal is passed as a member pointer, so one body serves bool, ViewMode and optional text
// fields alike.
template <typename T, typename Signal>
void assign(MenuState* self, T& field, const T& value, Signal signal)
{
    if (field == value) return;
    // Stored before the emit, so a slot that reads the getter sees the new value, and one that
    // resets a request flag at once is not overwritten afterwards.
    field = value;
    Q_EMIT(self->*signal)(value);
}

}  // namespace

const QList<MenuState::ViewMode>& MenuState::allViewModes()
{
    static const QList<ViewMode> all{ViewMode::grid, ViewMode::list, ViewMode::tree};
    return all;
}

QString MenuState::rawValue(ViewMode mode)
{
    switch (mode) {
    case ViewMode::list: return QStringLiteral("list");
    case ViewMode::tree: return QStringLiteral("tree");
    case ViewMode::grid: break;
    }
    return QStringLiteral("grid");
}

std::optional<MenuState::ViewMode> MenuState::viewModeFromRawValue(const QString& raw)
{
    // Searches through rawValue, so the two directions cannot disagree; a new mode must also be
    // added to allViewModes to be found here.
    for (ViewMode mode : allViewModes())
        if (raw == rawValue(mode)) return mode;
    return std::nullopt;
}

MenuState::MenuState(QObject* parent)
    : QObject(parent), m_showDetailColumn(storedFlag(kDetailVisibleKey)), m_showBottomStrip(storedFlag(kBottomVisibleKey))
{
}

MenuState& MenuState::shared()
{
    // Never released; it belongs to the main thread even when a worker asks first.
    static MenuState* state = [] {
        // Created without a parent, because moveToThread refuses an object that has one. Without
        // an application object yet, it stays on the calling thread.
        auto* s = new MenuState;
        if (QCoreApplication* app = QCoreApplication::instance()) s->moveToThread(app->thread());
        return s;
    }();
    return *state;
}

void MenuState::setViewMode(ViewMode value) { assign(this, m_viewMode, value, &MenuState::viewModeChanged); }
void MenuState::setShowAIPanel(bool value) { assign(this, m_showAIPanel, value, &MenuState::showAIPanelChanged); }

void MenuState::setShowDetailColumn(bool value)
{
    assign(this, m_showDetailColumn, value, &MenuState::showDetailColumnChanged);
    // Saves the field, not `value`: a slot run during the emit may have set it again, and the
    // newer choice must win.
    Defaults::shared().setBool(key(kDetailVisibleKey), m_showDetailColumn);
}

void MenuState::setSidebarVisible(bool value) { assign(this, m_sidebarVisible, value, &MenuState::sidebarVisibleChanged); }

void MenuState::setShowBottomStrip(bool value)
{
    assign(this, m_showBottomStrip, value, &MenuState::showBottomStripChanged);
    Defaults::shared().setBool(key(kBottomVisibleKey), m_showBottomStrip);
}

void MenuState::setPendingQuery(const std::optional<QString>& value)
{
    // Two empty optionals compare equal, so clearing twice emits once; asking the same text again
    // needs a clear in between.
    assign(this, m_pendingQuery, value, &MenuState::pendingQueryChanged);
}

void MenuState::setSettingsRequested(bool value) { assign(this, m_settingsRequested, value, &MenuState::settingsRequestedChanged); }
void MenuState::setBatchEXIFRequested(bool value) { assign(this, m_batchEXIFRequested, value, &MenuState::batchEXIFRequestedChanged); }
void MenuState::setOnboardingRequested(bool value) { assign(this, m_onboardingRequested, value, &MenuState::onboardingRequestedChanged); }
void MenuState::setSmartRulesRequested(bool value) { assign(this, m_smartRulesRequested, value, &MenuState::smartRulesRequestedChanged); }
void MenuState::setRescanRequested(bool value) { assign(this, m_rescanRequested, value, &MenuState::rescanRequestedChanged); }
void MenuState::setImportRequested(bool value) { assign(this, m_importRequested, value, &MenuState::importRequestedChanged); }
void MenuState::setOpenVaultRequested(bool value) { assign(this, m_openVaultRequested, value, &MenuState::openVaultRequestedChanged); }
void MenuState::setWeaveRequested(bool value) { assign(this, m_weaveRequested, value, &MenuState::weaveRequestedChanged); }
