/*
 * Joins the chat history, the pending action cards and a single composer on two stacked pages.
 * Setters store the window's values and push them to the child widgets; updateLayout shows the
 * conversation page while there is a turn or a pending action, and the list view exists only with
 * that page. What the user does leaves as signals. Whether the list follows its end hangs on
 * m_pinned, which the scroll detector and some setters change and stickToBottom obeys. Cards are
 * matched to the pending actions in syncCards, which waits while a mouse button is down.
 */
#include "chat/AIChatPanel.h"

#include "chat/ActionCardScroll.h"
#include "chat/AgentActionCard.h"
#include "chat/BottomStickinessDetector.h"
#include "chat/ChatComposer.h"
#include "chat/ChatInputEdit.h"
#include "chat/ChatListView.h"
#include "chat/ChatScopeBar.h"
#include "chat/ChatStyle.h"
#include "chat/ScrollBarAnimator.h"
#include "chat/StickToBottomHost.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "widgets/StyleKit.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using ChatStyle::Tone;

namespace {

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

QLabel* disclaimer(AppLanguage lang, QWidget* parent)
{
    QLabel* label = ChatStyle::label(l10n("ai.disclaimer", lang), StyleKit::caption(), Tone::tertiary, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// No value for an empty history, which keeps it apart from a last turn with empty text: going from
// one to the other counts as a change.
std::optional<QString> lastContent(const QList<ChatTurn>& history)
{
    if (history.isEmpty()) return std::nullopt;
    return history.last().content;
}

}  // namespace

AIChatPanel::AIChatPanel(QWidget* parent) : QWidget(parent), m_language(AppLanguage::en)
{
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_composer = new ChatComposer(m_language, this);
    buildEmptyPage();
    buildConversationPage();

    connect(m_composer, &ChatComposer::textEdited, this, [this](const QString& text) {
        updateComposerState();
        Q_EMIT inputChanged(text);
    });
    connect(m_composer, &ChatComposer::deepModeEdited, this, &AIChatPanel::deepModeChanged);
    connect(m_composer, &ChatComposer::submitRequested, this, &AIChatPanel::submit);
    connect(m_composer, &ChatComposer::stopRequested, this, &AIChatPanel::stopRequested);
    connect(m_composer, &ChatComposer::clearRequested, this, &AIChatPanel::clearRequested);
    connect(m_composer, &ChatComposer::actionChosen, this, [this](AgentActionKind kind) {
        // The prefix goes in front; what was typed stays as it was.
        editInput(AgentActionKinds::commandPrefix(kind, m_language) + input());
        m_composer->inputEdit()->setFocus(Qt::OtherFocusReason);
    });

    // The page builders leave both composer slots empty; this puts the composer into the empty
    // page.
    leaveConversation();
    updateComposerState();
}

void AIChatPanel::buildEmptyPage()
{
    m_emptyPage = new QWidget(this);
    auto* page = new QVBoxLayout(m_emptyPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addStretch(1);
    auto* block = new QVBoxLayout;
    block->setContentsMargins(14, 0, 14, 0);
    block->setSpacing(14);
    m_emptyText = ChatStyle::label(l10n("ai.empty", m_language), StyleKit::callout(), Tone::secondary, m_emptyPage);
    m_emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    block->addWidget(m_emptyText);
    m_emptyComposerSlot = new QVBoxLayout;
    m_emptyComposerSlot->setContentsMargins(0, 0, 0, 0);
    block->addLayout(m_emptyComposerSlot);
    m_emptyDisclaimer = disclaimer(m_language, m_emptyPage);
    block->addWidget(m_emptyDisclaimer);
    page->addLayout(block);
    page->addStretch(1);
    m_pages->addWidget(m_emptyPage);
}

void AIChatPanel::buildConversationPage()
{
    m_chatPage = new QWidget(this);
    m_chatColumn = new QVBoxLayout(m_chatPage);
    m_chatColumn->setContentsMargins(0, 0, 0, 0);
    m_chatColumn->setSpacing(0);

    m_actionDivider = StyleKit::divider(m_chatPage);
    ChatStyle::setTone(m_actionDivider, Tone::tertiary);
    m_chatColumn->addWidget(m_actionDivider);
    m_actionArea = new QWidget(m_chatPage);
    auto* actions = new QVBoxLayout(m_actionArea);
    actions->setContentsMargins(10, 10, 10, 10);
    actions->setSpacing(8);
    m_actionTitle = ChatStyle::label(QString(), StyleKit::caption(), Tone::secondary, m_actionArea);
    actions->addWidget(m_actionTitle);
    m_cardScroll = new ActionCardScroll(m_actionArea);
    m_cardScroll->setObjectName(QStringLiteral("actionCards"));
    actions->addWidget(m_cardScroll);
    m_chatColumn->addWidget(m_actionArea);
    // A card that moves is a card not yet seen where it now stands.
    m_actionArea->installEventFilter(this);
    m_cardScroll->widget()->installEventFilter(this);

    m_scopeHolder = new QWidget(m_chatPage);
    auto* scope = new QVBoxLayout(m_scopeHolder);
    scope->setContentsMargins(12, 8, 12, 0);
    m_scopeBar = new ChatScopeBar(m_language, m_scopeHolder);
    scope->addWidget(m_scopeBar);
    m_chatColumn->addWidget(m_scopeHolder);
    connect(m_scopeBar, &ChatScopeBar::clearRequested, this, &AIChatPanel::clearScopeRequested);

    m_chatComposerSlot = new QVBoxLayout;
    m_chatComposerSlot->setContentsMargins(12, 12, 12, 0);
    m_chatColumn->addLayout(m_chatComposerSlot);

    m_chatDisclaimer = disclaimer(m_language, m_chatPage);
    m_chatDisclaimer->setContentsMargins(0, 0, 0, 8);
    m_chatColumn->addWidget(m_chatDisclaimer);

    m_pages->addWidget(m_chatPage);
    m_actionTitle->setText(l10n("agent.confirm", m_language));
    // With no actions pending yet, this hides the divider and the card area.
    syncCards();
    updateScopeBar();
}

// Acts only when the state changes: m_list is null exactly while the empty page is shown. A
// pending action is enough for a conversation, even without a turn.
void AIChatPanel::updateLayout()
{
    const bool conversation = !m_history.isEmpty() || !m_pendingActions.isEmpty();
    if (conversation && !m_list) enterConversation();
    else if (!conversation && m_pages->currentWidget() != m_emptyPage) leaveConversation();
}

void AIChatPanel::showPage(QWidget* page, QVBoxLayout* composerSlot)
{
    // The one composer moves between the layouts; typing goes on where it was.
    const bool focused = m_composer->inputEdit()->hasFocus();
    // Adding the composer to the other layout takes it out of the old one and reparents it to the
    // new page. Reparenting hides a widget and costs it the focus, hence the show() and setFocus()
    // below.
    composerSlot->addWidget(m_composer);
    m_pages->setCurrentWidget(page);
    m_composer->show();
    if (focused) m_composer->inputEdit()->setFocus(Qt::OtherFocusReason);
}

void AIChatPanel::enterConversation()
{
    showPage(m_chatPage, m_chatComposerSlot);
    m_list = new ChatListView(m_language, m_chatPage);
    m_list->setObjectName(QStringLiteral("chatList"));
    // Both values may have been set while there was no list, so a new one has to be given them.
    m_list->setFollowing(m_pinned);
    m_list->setStage(m_stage);
    m_list->bottomHost()->setObjectName(QString::fromLatin1(bottomID));
    // Goes above the divider and the cards; the stretch of 1 gives the list the spare height.
    m_chatColumn->insertWidget(0, m_list, 1);
    m_list->show();
    m_detector = new BottomStickinessDetector(m_list->verticalScrollBar(), kPinThreshold, m_list);
    connect(m_detector, &BottomStickinessDetector::pinnedChanged, this, &AIChatPanel::setPinned);
    m_list->setTurns(m_history);
    updateStageRow();
    // A new bottom anchor has seen no tick: its first one always scrolls to the bottom.
    m_list->bottomHost()->setTick(m_stickTick);
}

void AIChatPanel::leaveConversation()
{
    showPage(m_emptyPage, m_emptyComposerSlot);
    if (m_list) {
        m_list->hide();
        m_list->deleteLater();
    }
    // Cleared at once, though the list is deleted later, so the other methods see that there is
    // none. The detector is a child of the list and goes with it.
    m_list = nullptr;
    m_detector = nullptr;
}

void AIChatPanel::setHistory(const QList<ChatTurn>& history)
{
    // Both old values must be taken before m_history is overwritten; they decide below whether to
    // scroll.
    const qsizetype previousCount = m_history.size();
    const std::optional<QString> previousLast = lastContent(m_history);
    m_history = history;
    updateLayout();
    if (!m_list) return;
    m_list->setTurns(m_history);
    updateStageRow();
    if (m_history.size() != previousCount) {
        // When the count changes and the last turn is the user's, the list follows again even if
        // it was scrolled up. After other turns it scrolls only if still pinned.
        if (!m_history.isEmpty() && m_history.last().role == ChatRole::user) setPinned(true);
        stickToBottom();
    }
    // Catches a reply that grows in place, where the count stays the same. Going from 2 to 3 turns
    // with a new last text passes both tests, so a pinned list gets two ticks.
    if (lastContent(m_history) != previousLast) stickToBottom();
}

void AIChatPanel::setAsking(bool asking)
{
    if (asking == m_asking) return;
    m_asking = asking;
    updateStageRow();
    updateComposerState();
    if (!m_list) return;
    // The start of a request returns to the bottom from wherever the list was; its end scrolls
    // only if the list is still pinned.
    if (asking) setPinned(true);
    stickToBottom();
}

QString AIChatPanel::input() const { return m_composer->text(); }

void AIChatPanel::setInput(const QString& input)
{
    m_composer->setText(input);
    updateComposerState();
}

// For changes made by the panel itself: unlike setInput, it reports the new text through
// inputChanged, as typing does.
void AIChatPanel::editInput(const QString& input)
{
    m_composer->setText(input);
    updateComposerState();
    Q_EMIT inputChanged(input);
}

void AIChatPanel::setPendingActions(const QList<AgentAction>& actions)
{
    if (actions == m_pendingActions) return;
    m_pendingActions = actions;
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        // Nothing moves under a pointer that is down: the cards follow once it is released.
        if (!m_cardsWaitForRelease) qApp->installEventFilter(this);
        // Further calls while waiting only replace m_pendingActions, so the one later syncCards
        // works from the newest list. The filter sits on the application because the release may
        // go to a widget outside this panel.
        m_cardsWaitForRelease = true;
    } else {
        syncCards();
    }
    updateLayout();
}

void AIChatPanel::setLanguage(AppLanguage language)
{
    if (language == m_language) return;
    m_language = language;
    retranslate();
}

bool AIChatPanel::deepMode() const { return m_composer->deepMode(); }

void AIChatPanel::setDeepMode(bool deep) { m_composer->setDeepMode(deep); }

void AIChatPanel::setStage(ChatStage stage)
{
    m_stage = stage;
    if (m_list) m_list->setStage(stage);
}

void AIChatPanel::setScopeText(const std::optional<QString>& text)
{
    m_scopeText = text;
    updateScopeBar();
}

void AIChatPanel::setStopping(bool stopping)
{
    m_stopping = stopping;
    updateComposerState();
}

bool AIChatPanel::canSend() const { return !Text::isBlank(input()); }

// Text that is only whitespace is not sent and stays in the field. Otherwise the field is emptied
// first, so inputChanged with an empty text comes before sendRequested.
void AIChatPanel::submit()
{
    const QString text = Text::trimmedWhitespaceAndNewlines(input());
    if (text.isEmpty()) return;
    editInput(QString());
    Q_EMIT sendRequested(text);
}

// Kept here as well as in the list, so the value outlasts a list and goes to the next one.
void AIChatPanel::setPinned(bool pinned)
{
    m_pinned = pinned;
    if (m_list) m_list->setFollowing(pinned);
}

void AIChatPanel::stickToBottom()
{
    if (!m_pinned) return;
    if (m_list) {
        QPointer<ChatListView> list = m_list;
        // The target is a function, so it is worked out when the animator asks for it. The
        // QPointer covers a list deleted in the meantime, for which the answer is 0.
        ScrollBarAnimator::of(m_list->verticalScrollBar())->animateTo([list] { return list ? list->bottomAnchorPosition() : 0; });
    }
    // Counts on without a list too; enterConversation gives the current value to a new bottom
    // host.
    ++m_stickTick;
    if (m_list) m_list->bottomHost()->setTick(m_stickTick);
}

void AIChatPanel::updateStageRow()
{
    if (!m_list) return;
    // Shown only while a request runs and the last turn has no text, so the first text of a reply
    // takes the row away.
    m_list->setStageRowShown(m_asking && (m_history.isEmpty() || m_history.last().content.isEmpty()));
}

void AIChatPanel::updateComposerState() { m_composer->setState(m_asking, m_stopping, canSend()); }

AgentActionCard* AIChatPanel::makeCard(const AgentAction& action)
{
    // The ids in m_scriptsShownWhole outlive the cards, so a card made again for the same action
    // shows its script whole if the old one did.
    auto* card = new AgentActionCard(action, m_language, m_scriptsShownWhole.contains(action.id), m_cardScroll->widget());
    connect(card, &AgentActionCard::allowRequested, this, &AIChatPanel::allowRequested);
    connect(card, &AgentActionCard::denyRequested, this, &AIChatPanel::denyRequested);
    connect(card, &AgentActionCard::fullScriptShown, this, [this](const QUuid& id) { m_scriptsShownWhole.insert(id); });
    // Lets eventFilter swallow presses on these buttons just after the cards have moved.
    card->allowButton()->installEventFilter(this);
    card->denyButton()->installEventFilter(this);
    return card;
}

void AIChatPanel::dropCard(AgentActionCard* card)
{
    // Focus stays in the card area (or goes back to the input with the last card) instead of
    // passing down the chain to another card's button.
    const QWidget* focused = QApplication::focusWidget();
    // Has to come before hide(), since Qt passes the focus on as soon as the focused widget is
    // hidden. The choice of target relies on m_pendingActions already holding the new list.
    if (focused && (focused == card || card->isAncestorOf(focused))) {
        QWidget* next = m_pendingActions.isEmpty() ? static_cast<QWidget*>(m_composer->inputEdit()) : m_cardScroll;
        next->setFocus(Qt::OtherFocusReason);
    }
    card->hide();
    m_cardScroll->column()->removeWidget(card);
    // Later: the card whose button led here is still handling its click.
    card->deleteLater();
}

// Keeps the card of an unchanged action, so its state and focus survive. With cards for A and B
// and pending actions B and C, B's card is reused, C's is made, and A's stays in `old` and is
// dropped. With `remake` nothing matches and every card is built anew.
void AIChatPanel::syncCards(bool remake)
{
    // Any call ends the wait, also one that comes before the release, because the cards are up to
    // date afterwards.
    if (m_cardsWaitForRelease) {
        m_cardsWaitForRelease = false;
        qApp->removeEventFilter(this);
    }
    QList<AgentActionCard*> old = m_cards;
    QList<AgentActionCard*> cards;
    cards.reserve(m_pendingActions.size());
    for (const AgentAction& action : std::as_const(m_pendingActions)) {
        const auto same = remake ? old.end() : std::find_if(old.begin(), old.end(), [&action](const AgentActionCard* c) {
            return c->action() == action;
        });
        if (same != old.end()) {
            cards.append(*same);
            // A matched card is taken out, so two equal actions cannot share one widget.
            old.erase(same);
        } else {
            cards.append(makeCard(action));
        }
    }
    // Compares pointers in order, so a card added, dropped or moved counts as a change.
    const bool changed = cards != m_cards;
    for (AgentActionCard* card : std::as_const(old)) dropCard(card);
    if (changed) {
        QVBoxLayout* column = m_cardScroll->column();
        // Kept cards may stand at an old position, so all are taken out before being inserted by
        // index. For a card just made this does nothing.
        for (AgentActionCard* card : std::as_const(cards)) column->removeWidget(card);
        for (qsizetype i = 0; i < cards.size(); ++i) {
            column->insertWidget(static_cast<int>(i), cards[i]);
            cards[i]->show();
        }
        m_cards = std::move(cards);
        m_cardsMoved.start();
        m_cardScroll->updateGeometry();
    }
    const bool shown = !m_pendingActions.isEmpty();
    m_actionDivider->setVisible(shown);
    m_actionArea->setVisible(shown);
}

bool AIChatPanel::cardsJustMoved() const
{
    // The timer is invalid until the cards first move. With a double-click interval of 400 ms, a
    // press 300 ms after a move counts as too early, one after 500 ms does not.
    return m_cardsMoved.isValid() && m_cardsMoved.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool AIChatPanel::eventFilter(QObject* watched, QEvent* event)
{
    // While the filter is on the application, events of all its objects pass through here, so the
    // button has to be checked as one inside the card area.
    const auto onCard = [this, watched] {
        const auto* button = qobject_cast<const QPushButton*>(watched);
        return button && m_cardScroll->widget()->isAncestorOf(button);
    };
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // On a release, buttons() no longer includes the button let go, so this holds only once
        // the last one is up. The zero timer lets the release reach its widget first, so a click
        // on an old card can still finish.
        if (m_cardsWaitForRelease && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
            QTimer::singleShot(0, this, [this] {
                // Checked again, as another call may have synced the cards before the timer fired.
                if (m_cardsWaitForRelease) syncCards();
            });
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == m_actionArea || watched == m_cardScroll->widget()) m_cardsMoved.start();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Keeps a click meant for what stood here before from pressing a button that has just slid
        // under the pointer.
        if (onCard() && cardsJustMoved()) return true;
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool activates = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter
            || key == Qt::Key_Select;
        // The same guard for the keyboard, limited to keys that can activate a button; Tab and the
        // others still pass.
        if (activates && onCard() && cardsJustMoved()) return true;
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void AIChatPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cards may take a fixed share of the panel's height, but on a low panel the minimum wins.
    m_cardScroll->setCap(std::max(kCardsMinHeight, static_cast<int>(height() * kCardsShare)));
}

void AIChatPanel::updateScopeBar()
{
    // Tests for a value, not for text: an empty string still shows the bar.
    m_scopeHolder->setVisible(m_scopeText.has_value());
    m_scopeBar->setText(m_scopeText.value_or(QString()));
}

void AIChatPanel::retranslate()
{
    m_emptyText->setText(l10n("ai.empty", m_language));
    m_emptyDisclaimer->setText(l10n("ai.disclaimer", m_language));
    m_chatDisclaimer->setText(l10n("ai.disclaimer", m_language));
    m_composer->setLanguage(m_language);
    m_scopeBar->setLanguage(m_language);
    if (m_list) m_list->setLanguage(m_language);
    m_actionTitle->setText(l10n("agent.confirm", m_language));
    // Cards are given their language at construction, so they have to be made again instead of
    // updated.
    syncCards(true);
}

void AIChatPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends PaletteChange after the palette has been replaced, so palette() already returns the
    // new colours.
    if (event->type() == QEvent::PaletteChange) ChatStyle::restyle(this, palette());
}
