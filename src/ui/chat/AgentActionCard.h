#pragma once

#include "agent/AgentAction.h"
#include "chat/RoundedBox.h"
#include "l10n/AppLanguage.h"

class ChatText;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The card of one action waiting for consent: its kind and summary, what it will do, and Allow and
// Deny. A script whose preview leaves part of it out can only be allowed once the user has had it
// shown whole. The card never removes itself: the caller drops the action.
class AgentActionCard : public RoundedBox {
    Q_OBJECT
public:
    // `shownWhole`: the user has already had this action's whole script shown.
    AgentActionCard(const AgentAction& action, AppLanguage lang, bool shownWhole, QWidget* parent = nullptr);

    const AgentAction& action() const { return m_action; }
    bool scriptShownWhole() const { return m_fullScript != nullptr; }
    // Replaces the cut preview by the whole script and allows the action.
    void showFullScript();

    // The parts, for tests. The last three exist for scripts only (the button only for a cut
    // preview, the box once shown).
    QPushButton* allowButton() const { return m_allow; }
    QPushButton* denyButton() const { return m_deny; }
    QLabel* summaryLabel() const { return m_summary; }
    ChatText* scriptPreview() const { return m_preview; }
    QPushButton* showFullScriptButton() const { return m_showFull; }
    QPlainTextEdit* fullScriptBox() const { return m_fullScript; }

Q_SIGNALS:
    void allowRequested(const AgentAction& action);
    void denyRequested(const AgentAction& action);
    void fullScriptShown(const QUuid& id);

private:
    void addScriptLines(QVBoxLayout* column);

    AgentAction m_action;
    AppLanguage m_lang;
    QLabel* m_summary = nullptr;
    QWidget* m_previewBox = nullptr;
    ChatText* m_preview = nullptr;
    QPushButton* m_showFull = nullptr;
    QPlainTextEdit* m_fullScript = nullptr;
    QPushButton* m_allow = nullptr;
    QPushButton* m_deny = nullptr;
};
