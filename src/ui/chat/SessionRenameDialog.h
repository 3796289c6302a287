#pragma once

#include <QDialog>

class ChatController;
class QLineEdit;
class QPushButton;

// The rename alert of a session, modal to its window: the title field over OK and Cancel.
// OK renames and refreshes the list; Cancel, Escape and closing only dismiss it.
class SessionRenameDialog : public QDialog {
    Q_OBJECT
public:
    SessionRenameDialog(ChatController& chat, QWidget* parent);

    QLineEdit* field() const { return m_field; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    ChatController& m_chat;
    QLineEdit* m_field = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
