#pragma once

#include "chat/SessionRenameDialog.h"

#include <QPointer>
#include <QWidget>

class ChatController;
class MiddleElidedLabel;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QToolButton;
class SessionListView;
class ThemeStore;

// The bar above the chat: "New chat", the open session's name, the history button, the toast
// under them, and the session list (at most 220 pixels high) while it is open. It presents the
// rename dialog while a rename is under way. On a dark theme it takes the window colour.
class SessionSwitcherBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListMaxHeight = 220;

    SessionSwitcherBar(ChatController& chat, ThemeStore& theme, QWidget* parent = nullptr);

    QToolButton* newButton() const { return m_new; }
    QToolButton* historyButton() const { return m_history; }
    MiddleElidedLabel* sessionTitle() const { return m_title; }
    QLabel* toast() const { return m_toast; }
    // The list, while it is open.
    SessionListView* list() const { return m_list; }
    SessionRenameDialog* renameDialog() const { return m_rename; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcons();
    void updateHeader();
    void updateToast();
    void updateList();
    void updateRename();

    ChatController& m_chat;
    ThemeStore& m_theme;
    QToolButton* m_new = nullptr;
    MiddleElidedLabel* m_title = nullptr;
    QToolButton* m_history = nullptr;
    QLabel* m_toast = nullptr;
    QGraphicsOpacityEffect* m_toastOpacity = nullptr;
    QPropertyAnimation* m_toastFade = nullptr;
    QWidget* m_listHolder = nullptr;
    SessionListView* m_list = nullptr;
    QPointer<SessionRenameDialog> m_rename;
};
