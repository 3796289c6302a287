#pragma once

#include <memory>

class AgentExecutor;
class ChatController;
class ContentViewState;
class DesktopFileLauncher;
class DesktopFolderOpener;
class DesktopNotificationCenter;
class FileDialogSavePanel;

// The chat of one main window, as the application assembles it: the controller over the window's
// state and stores, asking the workspace assistant and running allowed actions through the
// desktop's launcher, save dialog and notifications. It registers as the window's chat and keeps
// the scope text in step with the comparison. The detail column's AI tab shows the chat it
// registered.
class ChatRoad {
public:
    explicit ChatRoad(ContentViewState& state);
    ~ChatRoad();

    ChatController& controller() const { return *m_controller; }

private:
    ContentViewState& m_state;
    std::unique_ptr<DesktopFolderOpener> m_folders;
    std::unique_ptr<DesktopFileLauncher> m_launcher;
    std::unique_ptr<FileDialogSavePanel> m_savePanel;
    std::unique_ptr<DesktopNotificationCenter> m_notifications;
    std::unique_ptr<AgentExecutor> m_executor;
    std::unique_ptr<ChatController> m_controller;
};
