#pragma once

#include "assistant/ChatSessionSummary.h"

#include <QWidget>

class ChatController;
class QLabel;
class QMenu;
class QToolButton;

// One stored session in the list: in batch mode a selection mark first; the title (pinned ones
// behind a pin), the preview and a footer of time and turn count; outside batch mode the row's
// menu. A click anywhere on the row selects it in batch mode and opens it otherwise. The open
// session's row is tinted outside batch mode.
class SessionRow : public QWidget {
    Q_OBJECT
public:
    SessionRow(ChatController& chat, const ChatSessionSummary& summary, QWidget* parent = nullptr);

    const ChatSessionSummary& summary() const { return m_summary; }
    bool isTinted() const;
    // The parts, for tests.
    QToolButton* selectionMark() const { return m_mark; }
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu() const { return m_menu; }
    QString titleText() const;
    QString previewText() const;
    QString footerText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildMenu();

    ChatController& m_chat;
    ChatSessionSummary m_summary;
    QToolButton* m_mark = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_footer = nullptr;
    bool m_pressed = false;
};
