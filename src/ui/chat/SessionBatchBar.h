#pragma once

#include <QWidget>

class ChatController;
class QLabel;
class QToolButton;

// The session list's bar in batch mode: select all or none, the selection count, delete the
// selection (red while anything is selected, disabled otherwise) and leave batch mode.
class SessionBatchBar : public QWidget {
    Q_OBJECT
public:
    explicit SessionBatchBar(ChatController& chat, QWidget* parent = nullptr);

    QToolButton* selectAllButton() const { return m_selectAll; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* cancelButton() const { return m_cancel; }

private:
    void update();

    ChatController& m_chat;
    QToolButton* m_selectAll = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_cancel = nullptr;
};
