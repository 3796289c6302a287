/*
 * Shows a wordmark with the vault's root path and turns the menu state's request flags into
 * actions. The constructor wires each flag through one shared lambda that resets the flag, runs
 * the action, if there is one, and then emits handled(). Actions go to the vault, batch and dream
 * stores or open the settings view, reading the stores at the moment of the request.
 */
#include "app/ContentPlaceholder.h"

#include "dreams/DreamEngine.h"
#include "store/BatchImportViewModel.h"
#include "settings/LLMSettingsView.h"
#include "shell/MenuState.h"
#include "store/VaultManager.h"
#include "widgets/StyleKit.h"

#include <QLabel>
#include <QVBoxLayout>

ContentPlaceholder::ContentPlaceholder(const AppStores& stores, QWidget* parent) : QWidget(parent), m_stores(stores)
{
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* wordmark = new QLabel(QStringLiteral("Plivet"), this);
    QFont font(QStringLiteral("Sora"));
    font.setPixelSize(48);
    wordmark->setFont(font);
    wordmark->setAlignment(Qt::AlignCenter);
    column->addWidget(wordmark);
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFont(StyleKit::body());
    StyleKit::setTextColor(m_status, StyleKit::secondary(palette()));
    column->addWidget(m_status);
    column->addStretch(1);

    VaultManager& vault = m_stores.vault;
    connect(&vault, &VaultManager::physicalRootChanged, this, &ContentPlaceholder::refreshStatus);
    // The signal reports later changes only, so the first path is filled in here.
    refreshStatus();

    MenuState& menu = m_stores.menu;
    // Each request: act only on a change to true, reset the flag first, then act.
    auto on = [this, &menu](auto signal, auto reset, const char* name, std::function<void()> action) {
        // Resetting the flag changes it to false, and that notification ends at the check below.
        // With the flag down before the action runs, a repeated request is a change to true again.
        connect(&menu, signal, this, [this, &menu, reset, name, action](bool value) {
            if (!value) return;
            (menu.*reset)(false);
            // Empty for the requests registered with {}, which are just reset and reported. For
            // the others handled() is emitted after the action has returned.
            if (action) action();
            Q_EMIT handled(QString::fromLatin1(name));
        });
    };
    on(&MenuState::settingsRequestedChanged, &MenuState::setSettingsRequested, "settingsRequested",
       [this] { openSettings(); });
    on(&MenuState::batchEXIFRequestedChanged, &MenuState::setBatchEXIFRequested, "batchEXIFRequested", {});
    on(&MenuState::smartRulesRequestedChanged, &MenuState::setSmartRulesRequested, "smartRulesRequested", {});
    on(&MenuState::onboardingRequestedChanged, &MenuState::setOnboardingRequested, "onboardingRequested", {});
    on(&MenuState::rescanRequestedChanged, &MenuState::setRescanRequested, "rescanRequested",
       [this] { m_stores.vault.refresh(); });
    on(&MenuState::importRequestedChanged, &MenuState::setImportRequested, "importRequested",
       [this] { m_stores.batch.importWithPanel(m_stores.vault); });
    on(&MenuState::openVaultRequestedChanged, &MenuState::setOpenVaultRequested, "openVaultRequested",
       [this] { m_stores.vault.openVaultFolder(); });
    on(&MenuState::weaveRequestedChanged, &MenuState::setWeaveRequested, "weaveRequested", [this] { makeDream(); });
}

// Can also be called directly; no flag is reset then and handled() is not emitted.
void ContentPlaceholder::makeDream() { m_stores.dreams.weave(DreamTrigger::manual, m_stores.vault.tagStats(), m_stores.vault.files()); }

// The tag count is taken once, at opening, and does not follow later changes of the vault. No
// pointer to the view is kept, since it deletes itself on closing.
void ContentPlaceholder::openSettings()
{
    auto* settings = new LLMSettingsView(static_cast<int>(m_stores.vault.tagStats().size()), window());
    settings->setAttribute(Qt::WA_DeleteOnClose);
    settings->open();
}

void ContentPlaceholder::refreshStatus()
{
    m_status->setText(m_stores.vault.physicalRoot());
}
