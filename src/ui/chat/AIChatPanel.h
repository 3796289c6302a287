#pragma once

#include "agent/AgentAction.h"
#include "agent/ChatStage.h"
#include "assistant/ChatTurn.h"
#include "l10n/AppLanguage.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class ActionCardScroll;
class AgentActionCard;
class BottomStickinessDetector;
class ChatComposer;
class ChatListView;
class ChatScopeBar;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

// The AI tab's view: the conversation as bubbles, the stage row, the cards of actions waiting for
// consent, the bar naming the documents read together, the composer and the disclaimer. With no
// turn and no waiting action it shows only the empty text, the composer and the disclaimer.
//
// It owns no conversation data: the caller sets the nine values below and hears every decision
// through the signals. The values the panel edits itself (the input and the deep switch) are
// reported with inputChanged() and deepModeChanged(). Its own state is the scroll pinning: whether
// the list follows its bottom, and a count of scroll-to-bottom requests.
//
// Allow and Deny answer only for a card the user has seen where it stands: a press within the
// desktop's double-click interval after the cards changed or moved does nothing, the cards do not
// change while a mouse button is held (they follow once it is released), and focus leaves with a
// card that goes rather than passing to another card's button.
class AIChatPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* bottomID = "chatBottom";
    static constexpr int kPinThreshold = 60;

    explicit AIChatPanel(QWidget* parent = nullptr);

    const QList<ChatTurn>& history() const { return m_history; }
    void setHistory(const QList<ChatTurn>& history);
    bool asking() const { return m_asking; }
    void setAsking(bool asking);
    QString input() const;
    void setInput(const QString& input);
    const QList<AgentAction>& pendingActions() const { return m_pendingActions; }
    void setPendingActions(const QList<AgentAction>& actions);
    AppLanguage language() const { return m_language; }
    void setLanguage(AppLanguage language);
    bool deepMode() const;
    void setDeepMode(bool deep);
    ChatStage stage() const { return m_stage; }
    void setStage(ChatStage stage);
    const std::optional<QString>& scopeText() const { return m_scopeText; }
    void setScopeText(const std::optional<QString>& text);
    // A stop has been asked for; looked at only while asking.
    bool stopping() const { return m_stopping; }
    void setStopping(bool stopping);

    // The input, trimmed of white space and line breaks, is not empty.
    bool canSend() const;
    // Sends the trimmed input and empties it, unless it is blank (then it keeps its text). It
    // does not look at `asking`.
    void submit();

    bool pinnedToBottom() const { return m_pinned; }
    qint64 stickTick() const { return m_stickTick; }
    // Scrolls the list to its bottom anchor and counts the request, while pinned.
    void stickToBottom();

    // The parts, for the window and for tests. The list, the action cards and the scope bar exist
    // only in the conversation layout.
    bool showsConversation() const { return m_list != nullptr; }
    ChatComposer* composer() const { return m_composer; }
    ChatListView* list() const { return m_list; }
    QLabel* emptyText() const { return m_emptyText; }
    QWidget* actionArea() const { return m_actionArea; }
    ActionCardScroll* actionScroll() const { return m_cardScroll; }
    QList<AgentActionCard*> actionCards() const { return m_cards; }
    // The share of the panel's height the cards may take before they scroll.
    static constexpr double kCardsShare = 0.4;
    static constexpr int kCardsMinHeight = 120;
    ChatScopeBar* scopeBar() const { return m_scopeBar; }

Q_SIGNALS:
    void inputChanged(const QString& input);
    void deepModeChanged(bool deep);
    void sendRequested(const QString& text);
    void stopRequested();
    void clearRequested();
    void clearScopeRequested();
    void allowRequested(const AgentAction& action);
    void denyRequested(const AgentAction& action);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEmptyPage();
    void buildConversationPage();
    // Switches between the two layouts when turns or actions appear or all go.
    void updateLayout();
    void showPage(QWidget* page, QVBoxLayout* composerSlot);
    void enterConversation();
    void leaveConversation();
    // Makes the cards match the waiting actions, keeping those that stay; `remake` makes all anew.
    void syncCards(bool remake = false);
    AgentActionCard* makeCard(const AgentAction& action);
    void dropCard(AgentActionCard* card);
    // The cards changed or moved too recently for a press on them to be the user's answer.
    bool cardsJustMoved() const;
    void updateScopeBar();
    void updateStageRow();
    void updateComposerState();
    void setPinned(bool pinned);
    void retranslate();
    void editInput(const QString& input);

    QList<ChatTurn> m_history;
    bool m_asking = false;
    QList<AgentAction> m_pendingActions;
    AppLanguage m_language;
    ChatStage m_stage = ChatStage::idle;
    std::optional<QString> m_scopeText;
    bool m_stopping = false;

    bool m_pinned = true;
    qint64 m_stickTick = 0;
    QSet<QUuid> m_scriptsShownWhole;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_emptyPage = nullptr;
    QVBoxLayout* m_emptyComposerSlot = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_emptyDisclaimer = nullptr;
    QWidget* m_chatPage = nullptr;
    QVBoxLayout* m_chatColumn = nullptr;
    QVBoxLayout* m_chatComposerSlot = nullptr;
    QLabel* m_chatDisclaimer = nullptr;
    QWidget* m_actionDivider = nullptr;
    QWidget* m_actionArea = nullptr;
    QLabel* m_actionTitle = nullptr;
    ActionCardScroll* m_cardScroll = nullptr;
    QList<AgentActionCard*> m_cards;
    QElapsedTimer m_cardsMoved;
    bool m_cardsWaitForRelease = false;
    QWidget* m_scopeHolder = nullptr;
    ChatScopeBar* m_scopeBar = nullptr;
    ChatComposer* m_composer = nullptr;
    ChatListView* m_list = nullptr;
    BottomStickinessDetector* m_detector = nullptr;
};
