// The action cards of the real AI tab over a real chat: which presses and keys answer which card.
#include "../../core/agent/ChatTesting.h"

#include "chat/AIChatPanel.h"
#include "chat/AIChatTab.h"
#include "chat/ActionCardScroll.h"
#include "chat/AgentActionCard.h"
#include "chat/ChatComposer.h"
#include "chat/ChatInputEdit.h"
#include "chat/ChatListView.h"
#include "shell/ThemeStore.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

using namespace ChatTesting;

namespace {

class ActionCardsTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        makeChat();
        tab = std::make_unique<AIChatTab>(*chat, ThemeStore::shared());
        tab->resize(420, 640);
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    }
    void TearDown() override
    {
        tab.reset();
        ChatTest::TearDown();
    }

    AIChatPanel* panel() const { return tab->panel(); }
    QList<AgentActionCard*> cards() const { return panel()->actionCards(); }
    // A new chat with cards of `n` files to open, "~/f0.txt" …
    void propose(int n)
    {
        chat->newSession();
        launcher.opened.clear();
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(Fixtures::writeFile(target(i), "x"));
            lines.append(QStringLiteral("Open file: ~/f%1.txt").arg(i));
        }
        chat->sendChat(lines.join(u'\n'));
        ASSERT_EQ(cards().size(), n);
    }
    QString target(int i) const { return home.file(QStringLiteral("f%1.txt").arg(i)); }
    // Long enough after the last change for the cards to count as seen in place.
    static void seen() { settle(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 60); }
    // The centre of a widget in the window, where the desktop's pointer events land.
    QPoint inWindow(const QWidget* w) const { return w->mapTo(tab.get(), w->rect().center()); }
    QWindow* window() const { return tab->windowHandle(); }
    QWidget* under(const QPoint& at) const { return tab->childAt(at); }
    // A double click as a desktop delivers it: the window handles the first click before the
    // second press comes, within the double-click time, so that press arrives as a double click.
    void doubleClick(const QPoint& at)
    {
        QTest::mouseClick(window(), Qt::LeftButton, {}, at);
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;  // the test library's own guard off
        settle(20);
        QTest::mouseClick(window(), Qt::LeftButton, {}, at, 20);
    }

    std::unique_ptr<AIChatTab> tab;
};

// Two cards, and enough cards to scroll, where the next card slides into the place of the first.
TEST_F(ActionCardsTest, ADoubleClickOnAllowRunsOnlyTheCardUnderThePointer)
{
    for (const int n : {2, 12}) {
        propose(n);
        seen();
        const QPoint at = inWindow(cards()[0]->allowButton());
        const AgentAction next = cards()[1]->action();
        doubleClick(at);
        ASSERT_TRUE(waitFor([&] { return chat->chatHistory().size() == 2; }));
        settle(50);
        EXPECT_EQ(launcher.opened, QStringList{target(0)}) << n;
        ASSERT_EQ(chat->pendingActions().size(), n - 1);
        EXPECT_EQ(chat->pendingActions()[0], next);
        if (n > 2) {
            EXPECT_EQ(under(at), cards()[0]->allowButton());  // where the second click landed
        }
    }
}

TEST_F(ActionCardsTest, TwoQuickPressesRunOneActionAndACardSeenInPlaceRunsItsOwn)
{
    for (const int n : {2, 12}) {
        propose(n);
        seen();
        const QPoint at = inWindow(cards()[0]->allowButton());
        QTest::mouseClick(window(), Qt::LeftButton, {}, at);
        QTest::qWait(40);
        QTest::mouseClick(window(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(waitFor([&] { return chat->chatHistory().size() == 2; }));
        settle(50);
        EXPECT_EQ(launcher.opened, QStringList{target(0)}) << n;
        EXPECT_EQ(chat->pendingActions().size(), n - 1);
    }

    // Once it has stood still, the card under the pointer is the one that answers.
    const QPoint at = inWindow(cards()[0]->allowButton());
    seen();
    QTest::mouseClick(window(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitFor([&] { return launcher.opened.size() == 2; }));
    EXPECT_EQ(launcher.opened[1], target(1));
}

TEST_F(ActionCardsTest, CardsWaitForAPressedPointerAndAStaleCardRunsNothing)
{
    propose(2);
    seen();
    const AgentAction first = cards()[0]->action();
    const QPoint at = inWindow(cards()[0]->allowButton());
    QTest::mousePress(window(), Qt::LeftButton, {}, at);
    chat->denyAction(first);  // the list changes under the held pointer
    ASSERT_EQ(cards().size(), 2);
    EXPECT_EQ(cards()[0]->action(), first);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitFor([&] { return cards().size() == 1; }));
    settle(50);
    EXPECT_TRUE(launcher.opened.isEmpty());  // the press began on a card that was denied meanwhile
    EXPECT_EQ(chat->pendingActions().size(), 1);
    EXPECT_EQ(chat->chatHistory().size(), 1);
}

TEST_F(ActionCardsTest, AKeyboardAllowAnswersTheFocusedCardOnly)
{
    propose(2);
    seen();
    QPushButton* allow = cards()[0]->allowButton();
    allow->setFocus(Qt::TabFocusReason);
    QTest::keyClick(allow, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return chat->chatHistory().size() == 2; }));
    ASSERT_EQ(cards().size(), 1);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_FALSE(cards()[0]->isAncestorOf(focused));
    // A repeated key goes to what now has focus, which answers no card.
    seen();
    QTest::keyClick(focused, Qt::Key_Space);
    settle(50);
    EXPECT_EQ(launcher.opened, QStringList{target(0)});
    EXPECT_EQ(chat->pendingActions().size(), 1);

    // With the last card, focus goes back to the input.
    cards()[0]->allowButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cards()[0]->allowButton(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return launcher.opened.size() == 2; }));
    EXPECT_EQ(QApplication::focusWidget(), panel()->composer()->inputEdit());
}

TEST_F(ActionCardsTest, ManyCardsScrollAndEveryOneIsReachable)
{
    propose(200);
    settle(30);
    ActionCardScroll* scroll = panel()->actionScroll();
    EXPECT_LE(scroll->height(), static_cast<int>(panel()->height() * AIChatPanel::kCardsShare) + 1);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(panel()->list()->height(), 100);
    EXPECT_GE(panel()->composer()->height(), panel()->composer()->sizeHint().height());
    const QRect view = scroll->viewport()->rect();
    for (int i = 0; i < 200; ++i) {
        QPushButton* allow = cards()[i]->allowButton();
        scroll->ensureWidgetVisible(allow, 0, 0);
        const QRect shown(allow->mapTo(scroll->viewport(), QPoint(0, 0)), allow->size());
        ASSERT_TRUE(view.contains(shown)) << i;
    }
    // The last one, scrolled to, answers a click.
    seen();
    QTest::mouseClick(window(), Qt::LeftButton, {}, inWindow(cards()[199]->allowButton()));
    ASSERT_TRUE(waitFor([&] { return !launcher.opened.isEmpty(); }));
    EXPECT_EQ(launcher.opened, QStringList{target(199)});
}

TEST_F(ActionCardsTest, NewChatTakesTheCardsAway)
{
    propose(3);
    QTest::mouseClick(panel()->composer()->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(chat->pendingActions().isEmpty());
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_FALSE(panel()->showsConversation());
    EXPECT_FALSE(panel()->actionArea()->isVisibleTo(panel()));
}

}  // namespace
