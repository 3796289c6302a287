#pragma once

#include <QList>
#include <QWidget>

class ChatController;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SessionBatchBar;
class SessionRow;

// The open session list: the batch bar (in batch mode) or the batch button, then the rows, each
// followed by a divider, in a scroll area; "sessions.empty" when there is no session. Rebuilt
// whenever what a row shows changes.
class SessionListView : public QWidget {
    Q_OBJECT
public:
    explicit SessionListView(ChatController& chat, QWidget* parent = nullptr);

    QList<SessionRow*> rows() const { return m_rows; }
    SessionBatchBar* batchBar() const { return m_batchBar; }
    QToolButton* batchButton() const { return m_batchButton; }
    QLabel* emptyText() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    ChatController& m_chat;
    QVBoxLayout* m_column = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_top = nullptr;
    SessionBatchBar* m_batchBar = nullptr;
    QToolButton* m_batchButton = nullptr;
    QWidget* m_topDivider = nullptr;
    QLabel* m_empty = nullptr;
    QList<SessionRow*> m_rows;
};
