// How the window answers the menu's requests and the stores' changes, and what it does when it
// comes on screen.
#include "window/ContentViewState.h"

#include "foundation/FileDamage.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "store/BatchImportViewModel.h"
#include "store/VaultManager.h"
#include "window/WindowDreams.h"

#include <utility>

void ContentViewState::connectMenuRequests()
{
    // A request acts only when its flag goes up, and lowers it before acting, so the same
    // request can be made again at once.
    auto request = [this](void (MenuState::*changed)(bool), void (MenuState::*reset)(bool),
                          std::function<void()> act) {
        connect(&m_menu, changed, this, [this, reset, act = std::move(act)](bool raised) {
            if (!raised) return;
            (m_menu.*reset)(false);
            act();
        });
    };

    connect(&m_language, &LanguageStore::pendingMenuSyncNoticeChanged, this, [this] { flushMenuSyncNotice(); });
    connect(&m_menu, &MenuState::pendingQueryChanged, this, &ContentViewState::handlePendingQuery);
    request(&MenuState::settingsRequestedChanged, &MenuState::setSettingsRequested, [this] { setShowLLMSettings(true); });
    request(&MenuState::batchEXIFRequestedChanged, &MenuState::setBatchEXIFRequested, [this] { setShowBatchEXIF(true); });
    request(&MenuState::smartRulesRequestedChanged, &MenuState::setSmartRulesRequested,
            [this] { setShowSmartRules(true); });
    request(&MenuState::onboardingRequestedChanged, &MenuState::setOnboardingRequested, [this] {
        setOnboardingDone(false);
        setShowOnboarding(true);
    });
    request(&MenuState::rescanRequestedChanged, &MenuState::setRescanRequested,
            [this] { queue([this] { m_vault.refresh(); }); });
    // The panel is modal: it opens from the event loop, not inside the menu's notification.
    request(&MenuState::importRequestedChanged, &MenuState::setImportRequested,
            [this] { queue([this] { m_batch.importWithPanel(m_vault); }); });
    request(&MenuState::openVaultRequestedChanged, &MenuState::setOpenVaultRequested,
            [this] { m_vault.openVaultFolder(); });
    connect(&m_menu, &MenuState::showAIPanelChanged, this, [this](bool shown) {
        if (!shown) return;
        setDetailTab(DetailTab::ai);
        m_menu.setShowDetailColumn(true);
    });
    // The menu's sidebar flag and the split's columns follow each other; each side writes the
    // other only when it differs, so the pair settles at once.
    connect(&m_menu, &MenuState::sidebarVisibleChanged, this, [this](bool visible) {
        setColumnVisibility(visible ? ColumnVisibility::all : ColumnVisibility::detailOnly);
    });
    connect(this, &ContentViewState::columnVisibilityChanged, this, [this](ColumnVisibility columns) {
        const bool visible = columns == ColumnVisibility::all;
        if (m_menu.sidebarVisible() != visible) m_menu.setSidebarVisible(visible);
    });
    request(&MenuState::weaveRequestedChanged, &MenuState::setWeaveRequested, [this] { makeDream(); });
}

void ContentViewState::handlePendingQuery(const std::optional<QString>& query)
{
    if (!query || query->isEmpty()) return;
    const QString question = *query;
    m_menu.setPendingQuery(std::nullopt);
    setSelectedTagNames({});
    setSearchDraft(question);
    setDetailTab(DetailTab::ai);
    m_menu.setShowDetailColumn(true);
    sendChat(question);
}

void ContentViewState::connectStoreHooks()
{
    // While the window is on screen, each hook runs from the event loop, once per change and in
    // the order of the changes, with the value of its own change.
    connect(&m_vault, &VaultManager::lastImportedIDsChanged, this, [this](const QList<qint64>& ids) {
        if (m_shown && !ids.isEmpty()) queue([this, id = ids.last()] { applyImportedFile(id); });
    });
    connect(this, &ContentViewState::selectedFileIDChanged, this, [this] {
        if (m_shown) queue([this] { reloadEXIF(); });
    });
    connect(this, &ContentViewState::searchDraftChanged, this, [this](const QString& text) {
        if (m_shown) queue([this, text] { applySearchDraft(text); });
    });
    connect(&m_vault, &VaultManager::physicalRootChanged, this, [this](const QString& root) {
        if (!m_shown) return;
        queue([this, root] {
            m_dreams.setRoot(root);
            m_dreams.reload();
        });
    });
    // With the files as they are when the hook runs.
    connect(&m_vault, &VaultManager::filesChanged, this, [this] {
        if (m_shown) queue([this] { m_dreams.maybeAutoWeave(m_vault.tagStats(), m_vault.files()); });
    });
    // Readers report from any thread; the notice is posted here, on the window's.
    connect(&FileDamageReports::shared(), &FileDamageReports::reported, this, [this] {
        if (m_shown) showFileDamage();
    });
    connect(&m_vault, &VaultManager::awaitingAnswerChanged, this, [this](bool waiting) {
        if (waiting || !std::exchange(m_onboardingAfterAnswer, false) || !m_shown) return;
        m_onboardingTimer.start();
    });
    connect(&m_batch, &BatchImportViewModel::isImportingChanged, this, [this](bool importing) {
        if (!importing) queue([this] { handOverWaitingSources(); });
    });
}

void ContentViewState::windowShown()
{
    m_shown = true;
    setSidebarWidth(m_storedSidebarWidth);
    flushMenuSyncNotice();
    showFileDamage();
    m_onboardingTimer.start();
    queue([this] {
        m_dreams.setRoot(m_vault.physicalRoot());
        m_dreams.reload();
        m_dreams.maybeAutoWeave(m_vault.tagStats(), m_vault.files());
    });
}

void ContentViewState::windowHidden()
{
    m_shown = false;
    m_onboardingTimer.stop();
    m_onboardingAfterAnswer = false;
}
