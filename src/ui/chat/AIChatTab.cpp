/*
 * Builds the tab and ties the chat panel to the controller in both directions. The constructor
 * does all the work: it copies the controller's values into the panel, subscribes the panel to
 * later changes of them, and then routes the panel's signals to the controller. State therefore
 * comes down through the panel's setters and decisions go up through its signals.
 */
#include "chat/AIChatTab.h"

#include "agent/ChatController.h"
#include "chat/AIChatPanel.h"
#include "chat/SessionSwitcherBar.h"

#include <QVBoxLayout>

AIChatTab::AIChatTab(ChatController& chat, ThemeStore& theme, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new SessionSwitcherBar(chat, theme, this);
    column->addWidget(m_bar);
    m_panel = new AIChatPanel(this);
    column->addWidget(m_panel, 1);

    // The values are set before the panel's signals are connected, so nothing these setters emit
    // can reach the controller as if the user had done it.
    AIChatPanel* panel = m_panel;
    panel->setLanguage(chat.language());
    panel->setHistory(chat.chatHistory());
    panel->setAsking(chat.asking());
    panel->setInput(chat.chatInput());
    panel->setPendingActions(chat.pendingActions());
    panel->setDeepMode(chat.deepMode());
    panel->setStage(chat.chatStage());
    panel->setScopeText(chat.scopeText());
    panel->setStopping(chat.stopRequested());

    ChatController* c = &chat;
    // The panel is the context object of the lambda: Qt drops the connection when the panel or the
    // controller goes, so neither captured pointer is used after its object.
    connect(c, &ChatController::chatHistoryChanged, panel, [panel, c] { panel->setHistory(c->chatHistory()); });
    connect(c, &ChatController::askingChanged, panel, &AIChatPanel::setAsking);
    // Typing goes up to setChatInput() and may come back here as a change; the comparison keeps
    // that echo from setting the text again while it is being edited.
    connect(c, &ChatController::chatInputChanged, panel, [panel](const QString& text) {
        if (panel->input() != text) panel->setInput(text);
    });
    connect(c, &ChatController::pendingActionsChanged, panel,
            [panel, c] { panel->setPendingActions(c->pendingActions()); });
    // The same guard against an echo, for the deep switch.
    connect(c, &ChatController::deepModeChanged, panel, [panel](bool deep) {
        if (panel->deepMode() != deep) panel->setDeepMode(deep);
    });
    connect(c, &ChatController::chatStageChanged, panel, &AIChatPanel::setStage);
    connect(c, &ChatController::scopeTextChanged, panel, [panel, c] { panel->setScopeText(c->scopeText()); });
    connect(c, &ChatController::stopRequestedChanged, panel, &AIChatPanel::setStopping);

    connect(panel, &AIChatPanel::inputChanged, c, &ChatController::setChatInput);
    connect(panel, &AIChatPanel::deepModeChanged, c, &ChatController::setDeepMode);
    connect(panel, &AIChatPanel::sendRequested, c, &ChatController::sendChat);
    connect(panel, &AIChatPanel::stopRequested, c, &ChatController::stopAsking);
    connect(panel, &AIChatPanel::clearRequested, c, &ChatController::newSession);
    connect(panel, &AIChatPanel::clearScopeRequested, c, &ChatController::clearScope);
    connect(panel, &AIChatPanel::allowRequested, c, &ChatController::runAction);
    connect(panel, &AIChatPanel::denyRequested, c, &ChatController::denyAction);
}
