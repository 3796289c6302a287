// Choosing another workspace folder and showing the vault folder.
#include "store/VaultManager.h"

#include "foundation/WorkspaceGate.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "vault/FolderOpener.h"
#include "vault/VaultPaths.h"
#include "vault/WorkspaceChooser.h"
#include "vault/WorkspaceConfirmation.h"

#include <QDir>
#include <QFileInfo>

void VaultManager::chooseWorkspace()
{
    if (!m_chooser) return;
    const AppLanguage lang = LanguageStore::shared().language();
    WorkspaceChooser::Request request;
    request.message = L10n::t(QStringLiteral("panel.chooseWorkspace"), lang);
    request.prompt = L10n::t(QStringLiteral("panel.chooseWorkspacePrompt"), lang);
    request.startFolder = m_physicalRoot;
    const std::optional<QString> chosen = m_chooser->chooseFolder(request);
    if (!chosen || chosen->isEmpty()) return;
    // Declined: the open workspace stays, and the chosen folder is not touched.
    if (!mayReorganise(*chosen)) return;
    setPhysicalRoot(*chosen);
    writeGlobalSettings();
    // Started, not awaited: the task runs on by itself.
    refresh();
}

void VaultManager::setWorkspaceConfirmation(std::shared_ptr<WorkspaceConfirmation> confirmation)
{
    m_confirmation = std::move(confirmation);
}

void VaultManager::openVaultFolder()
{
    const QString vault = VaultPaths::join(m_physicalRoot, QStringLiteral("vault"));
    // A folder the user has not agreed to is not given one; one that is there is still shown.
    if (WorkspaceGate::shared().mayWrite(m_physicalRoot)) QDir().mkpath(vault);
    else if (!QFileInfo(vault).isDir()) return;
    if (m_opener) m_opener->openFolder(vault);
}
