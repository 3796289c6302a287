#pragma once

#include <QWidget>

class AIChatPanel;
class ChatController;
class SessionSwitcherBar;
class ThemeStore;

// The detail column's AI tab: the session switcher bar over the chat panel, both showing the
// chat controller's state; every decision of the panel goes to the controller.
class AIChatTab : public QWidget {
    Q_OBJECT
public:
    AIChatTab(ChatController& chat, ThemeStore& theme, QWidget* parent = nullptr);

    SessionSwitcherBar* switcherBar() const { return m_bar; }
    AIChatPanel* panel() const { return m_panel; }

private:
    SessionSwitcherBar* m_bar = nullptr;
    AIChatPanel* m_panel = nullptr;
};
