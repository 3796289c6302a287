/*
 * Builds what a window's chat needs in dependency order: desktop helpers first, then the executor
 * that borrows them, then the controller that borrows the executor. The controller is published
 * through the window state and refreshes its scope when the comparison, tags, date filter or vault
 * files change. Teardown withdraws it from the state before destroying it.
 */
#include "chat/ChatRoad.h"

#include "agent/AgentExecutor.h"
#include "agent/ChatController.h"
#include "agent/DesktopFileLauncher.h"
#include "agent/FileDialogSavePanel.h"
#include "app/DesktopFolderOpener.h"
#include "platform/DesktopNotificationCenter.h"
#include "store/VaultManager.h"
#include "window/ContentViewState.h"

ChatRoad::ChatRoad(ContentViewState& state)
    : m_state(state)
    , m_folders(std::make_unique<DesktopFolderOpener>())
    , m_launcher(std::make_unique<DesktopFileLauncher>(*m_folders))
    , m_savePanel(std::make_unique<FileDialogSavePanel>())
    , m_notifications(std::make_unique<DesktopNotificationCenter>())
{
    m_executor = std::make_unique<AgentExecutor>(
        AgentExecutor::Parts{m_launcher.get(), m_savePanel.get(), m_notifications.get(), nullptr, {}});
    m_controller = std::make_unique<ChatController>(ChatController::Parts{
        state.vault(), state.language(), state.llm(), state.chatContext(), AskRequests::askVault, m_executor.get(),
        m_folders.get(), nullptr, {}});
    ChatController* chat = m_controller.get();
    state.setChat(chat);
    // The connections below name the controller as their context, so Qt drops them when it is
    // destroyed and the captured raw pointer is not used afterwards.
    const auto refresh = [chat] { chat->refreshScope(); };
    QObject::connect(&state, &ContentViewState::compareIDsChanged, chat, refresh);
    QObject::connect(&state, &ContentViewState::selectedTagNamesChanged, chat, refresh);
    QObject::connect(&state, &ContentViewState::activeDateFilterChanged, chat, refresh);
    QObject::connect(&state.vault(), &VaultManager::filesChanged, chat, refresh);
}

ChatRoad::~ChatRoad()
{
    // The state lets go first, so it does not hold a dangling pointer; the controller then goes
    // while the helpers it borrows still exist.
    m_state.setChat(nullptr);
    m_controller.reset();
}
