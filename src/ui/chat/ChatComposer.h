#pragma once

#include "agent/AgentActionKind.h"
#include "chat/RoundedBox.h"
#include "l10n/AppLanguage.h"

class BusySpinner;
class ChatCircleButton;
class ChatInputEdit;
class QLabel;
class QMenu;
class QStackedLayout;
class QToolButton;
class ToggleSwitch;

// The composer: the input field above a row of the deep switch, the action menu, the clear button
// and the send-or-stop control. It reports what the user does; the panel decides.
class ChatComposer : public RoundedBox {
    Q_OBJECT
public:
    explicit ChatComposer(AppLanguage lang, QWidget* parent = nullptr);

    void setLanguage(AppLanguage lang);
    QString text() const;
    void setText(const QString& text);
    bool deepMode() const;
    void setDeepMode(bool deep);
    // Send while no question runs (enabled when `canSend`), stop while one runs, a progress
    // indicator once a stop has been asked for.
    void setState(bool asking, bool stopping, bool canSend);

    ChatInputEdit* inputEdit() const { return m_input; }
    ToggleSwitch* deepSwitch() const { return m_deep; }
    QLabel* deepLabel() const { return m_deepLabel; }
    QToolButton* actionsButton() const { return m_actions; }
    QMenu* actionsMenu() const { return m_menu; }
    QToolButton* clearButton() const { return m_clear; }
    ChatCircleButton* sendButton() const { return m_send; }
    ChatCircleButton* stopButton() const { return m_stop; }
    BusySpinner* stopProgress() const { return m_stopping; }

Q_SIGNALS:
    void textEdited(const QString& text);
    void deepModeEdited(bool deep);
    void submitRequested();
    void stopRequested();
    void clearRequested();
    void actionChosen(AgentActionKind kind);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildMenu();
    void refreshIcons();

    AppLanguage m_lang;
    ChatInputEdit* m_input;
    ToggleSwitch* m_deep;
    QLabel* m_deepLabel;
    QToolButton* m_actions;
    QMenu* m_menu;
    QToolButton* m_clear;
    QStackedLayout* m_control;
    ChatCircleButton* m_send;
    ChatCircleButton* m_stop;
    BusySpinner* m_stopping;
};
