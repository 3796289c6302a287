/*
 * Checks when a chat list follows its bottom and when it leaves the reader alone. A test grows the
 * history and hands it whole to the panel; while the panel is pinned, that raises its stick tick,
 * and the anchor at the end of the list answers a new tick by moving the scroll bar. Scrolling by
 * the user pins or unpins the panel. Layout and scrolling can come later than the call, so tests
 * let the event loop run before they judge a position. The anchor is also tested alone in a plain
 * scroll area.
 */
#include "chat/AIChatPanel.h"

#include "ChatTestParts.h"
#include "chat/ChatBubble.h"
#include "chat/ChatListView.h"
#include "chat/ChatText.h"
#include "chat/ScrollBarAnimator.h"
#include "chat/StickToBottomHost.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A panel in a window, showing a conversation taller than its list and scrolled to its bottom.
class ChatPinningTest : public ::testing::Test {
protected:
    ChatPinningTest()
    {
        panel.resize(420, 600);
        panel.show();
        history = conversation(20);
        panel.setHistory(history);
        waitUntil([this] { return atBottom(); });
        settle();  // nothing pending when a test begins
    }

    QScrollBar* bar() const { return panel.list()->verticalScrollBar(); }
    // Also true when nothing can scroll, as both are then 0, so the first test asserts a range
    // over 1000 as well.
    bool atBottom() const { return bar()->value() == bar()->maximum(); }

    // The answer being written grows by `text`, as a streamed piece does.
    void stream(const QString& text)
    {
        history.last().content += text;
        panel.setHistory(history);
    }

    AIChatPanel panel;
    QList<ChatTurn> history;
};

TEST_F(ChatPinningTest, ANewListOpensAtItsBottomAndFollowsStreamedPieces)
{
    ASSERT_GT(bar()->maximum(), 1000);
    EXPECT_TRUE(atBottom());
    EXPECT_TRUE(panel.pinnedToBottom());
    history.append(makeTurn(ChatRole::user, u("next?")));
    history.append(makeTurn(ChatRole::assistant, QString()));
    panel.setHistory(history);
    for (int i = 0; i < 12; ++i) {
        stream(u("piece %1\n").arg(i));
        QTest::qWait(15);
    }
    EXPECT_TRUE(waitUntil([this] { return atBottom(); }));
    EXPECT_TRUE(panel.pinnedToBottom());
}

TEST_F(ChatPinningTest, AUserReadingFurtherUpIsNotMovedUntilBackNearTheBottom)
{
    // Read while still pinned: the next piece adds one to it, and the ten pieces after the scroll
    // add none, which gives ticks + 1 at the check below.
    const qint64 ticks = panel.stickTick();
    stream(u("\nmore"));  // a stick is pending when the user scrolls away
    userScrollTo(bar(), bar()->maximum() - 200);
    EXPECT_FALSE(panel.pinnedToBottom());
    const int reading = bar()->value();
    for (int i = 0; i < 10; ++i) {
        stream(u("\npiece %1").arg(i));
        QTest::qWait(15);
    }
    settle();
    EXPECT_EQ(bar()->value(), reading);
    EXPECT_EQ(panel.stickTick(), ticks + 1);  // unpinned requests are not counted

    // An answer appended meanwhile does not move the reader either.
    history.append(makeTurn(ChatRole::assistant, u("another answer")));
    panel.setHistory(history);
    settle();
    EXPECT_EQ(bar()->value(), reading);

    // Within 60 pixels of the bottom the list follows again with the next piece.
    userScrollTo(bar(), bar()->maximum() - 60);
    EXPECT_TRUE(panel.pinnedToBottom());
    stream(u("\nback"));
    EXPECT_TRUE(waitUntil([this] { return atBottom(); }));
}

TEST_F(ChatPinningTest, AWheelUpUnpinsAndADownToTheBottomPinsAgain)
{
    // A wheel step is 120 units, so 360 is three steps up, enough to pass the 60-pixel limit; the
    // -3600 below is thirty steps down, and the bar stops at its maximum.
    QWheelEvent up(QPointF(50, 50), panel.list()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 360),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel.list()->viewport(), &up);
    EXPECT_LT(bar()->value(), bar()->maximum() - 60);
    EXPECT_FALSE(panel.pinnedToBottom());
    QWheelEvent down(QPointF(50, 50), panel.list()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -3600),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel.list()->viewport(), &down);
    EXPECT_TRUE(atBottom());
    EXPECT_TRUE(panel.pinnedToBottom());
}

TEST_F(ChatPinningTest, AUserTurnAndAQuestionStartPinAgain)
{
    userScrollTo(bar(), 300);
    ASSERT_FALSE(panel.pinnedToBottom());
    // Unlike an added answer, a turn by the user pins the list again at once; the scrolling itself
    // may come later.
    history.append(makeTurn(ChatRole::user, u("new question")));
    panel.setHistory(history);
    EXPECT_TRUE(panel.pinnedToBottom());
    EXPECT_TRUE(waitUntil([this] { return atBottom(); }));

    userScrollTo(bar(), 300);
    ASSERT_FALSE(panel.pinnedToBottom());
    panel.setAsking(true);
    EXPECT_TRUE(panel.pinnedToBottom());
    EXPECT_TRUE(waitUntil([this] { return atBottom(); }));
}

TEST_F(ChatPinningTest, APieceTallerThanTheThresholdKeepsAFollowingListFollowing)
{
    const int before = bar()->maximum();
    stream(u("\n") + textLines(25, u("tall")));
    // Growth of over 300 pixels is far past the 60-pixel limit, so pinning must not be judged anew
    // from the gap it opens. Both parts are needed, as the list is also at its bottom before the
    // piece is laid out.
    EXPECT_TRUE(waitUntil([&] { return bar()->maximum() - before > 300 && atBottom(); }));
    EXPECT_TRUE(panel.pinnedToBottom());
}

TEST_F(ChatPinningTest, StickToBottomWhileUnpinnedDoesNothing)
{
    userScrollTo(bar(), 100);
    ASSERT_FALSE(panel.pinnedToBottom());
    settle();
    const int reading = bar()->value();
    const qint64 ticks = panel.stickTick();
    panel.stickToBottom();
    settle();
    EXPECT_EQ(panel.stickTick(), ticks);
    EXPECT_EQ(bar()->value(), reading);
}

TEST_F(ChatPinningTest, StreamedPiecesWaitForTheFrameAndArriveInOrder)
{
    ChatBubble* last = panel.list()->bubble(int(history.size()) - 1);
    ASSERT_NE(last, nullptr);
    QString expected = history.last().content;
    // The loop never returns to the event loop, so no deferred update can run between the pieces.
    for (int i = 0; i < 50; ++i) {
        stream(u(" %1").arg(i));
        expected += u(" %1").arg(i);
    }
    EXPECT_NE(last->contentText()->text(), expected);  // nothing laid out yet
    ASSERT_TRUE(waitUntil([&] { return last->contentText()->text() == expected; }, 10000));
    EXPECT_EQ(last->contentText()->toPlainText(), expected);
    EXPECT_EQ(panel.list()->bubble(int(history.size()) - 1), last);  // updated, not made again
}

TEST_F(ChatPinningTest, OnlyBubblesNearTheViewAreBuilt)
{
    history = conversation(100);
    panel.setHistory(history);
    settle();
    ChatListView* list = panel.list();
    EXPECT_LT(list->builtBubbleCount(), 40);
    EXPECT_NE(list->bubble(199), nullptr);
    EXPECT_EQ(list->bubble(0), nullptr);

    userScrollTo(bar(), 0);
    QTest::qWait(20);
    ASSERT_NE(list->bubble(0), nullptr);
    // Bubbles are also dropped once they are far from the view, or the count would grow with
    // scrolling.
    EXPECT_EQ(list->bubble(199), nullptr);
    EXPECT_LT(list->builtBubbleCount(), 40);
    // The rows in view sit one after another, each as tall as the same turn's bubble on its own.
    for (int i = 0; i < 6; ++i) {
        const QRect row = list->rowGeometry(i);
        // QRect::bottom() is top + height - 1: a row at 0 that is 50 high has bottom 49, so the
        // next one starts at 50 plus the spacing.
        EXPECT_EQ(list->rowGeometry(i + 1).top(), row.bottom() + 1 + ChatListView::kSpacing);
        ASSERT_NE(list->bubble(i), nullptr);
        EXPECT_EQ(list->bubble(i)->geometry(), row);
        // Measured apart from the list, at the same width, to show that the list's row heights
        // match what a bubble really needs.
        const ChatBubble alone(history.at(i), AppLanguage::en, false);
        EXPECT_EQ(row.height(), alone.heightForWidth(row.width())) << i;
    }
    const ChatText* question = list->bubble(0)->contentText();
    EXPECT_LT(question->height(), 2 * QFontMetrics(question->font()).lineSpacing());  // one line
}

TEST(ChatListOpening, AListMadeWhileHiddenOpensAtItsBottom)
{
    AIChatPanel panel;
    panel.resize(420, 600);
    panel.setHistory(conversation(20));
    panel.show();
    // One short run of the event loop has to be enough to reach the bottom, and the few built
    // bubbles show that the turns above were not all made on the way.
    QTest::qWait(0);
    QScrollBar* bar = panel.list()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_LT(panel.list()->builtBubbleCount(), 25);
}

TEST_F(ChatPinningTest, LeavingAndReenteringTheConversationBuildsANewAnchorThatSticks)
{
    const StickToBottomHost* old = panel.list()->bottomHost();
    EXPECT_EQ(old->lastTick(), panel.stickTick());
    panel.setHistory({});
    EXPECT_FALSE(panel.showsConversation());
    panel.setHistory(history);
    ASSERT_TRUE(panel.showsConversation());
    EXPECT_EQ(panel.list()->bottomHost()->lastTick(), panel.stickTick());
    EXPECT_TRUE(waitUntil([this] { return atBottom(); }));
}

// The bottom anchor on its own, in a plain scroll area.
class StickToBottomHostTest : public ::testing::Test {
protected:
    StickToBottomHostTest()
    {
        area.resize(300, 300);
        content->resize(280, 2000);
        // One pixel high at y 1999, the last row of the 2000-pixel content.
        host->setGeometry(0, 1999, 280, 1);
        // The scroll area takes ownership of the content here, which is why nothing deletes it.
        area.setWidget(content);
        area.show();
    }

    QScrollBar* bar() const { return area.verticalScrollBar(); }

    QScrollArea area;
    QWidget* content = new QWidget;
    StickToBottomHost* host = new StickToBottomHost(content);
};

TEST_F(StickToBottomHostTest, ANewHostSticksOnTickZeroAndThenOnlyOnNewTicks)
{
    ASSERT_EQ(host->lastTick(), -1);
    ASSERT_EQ(bar()->value(), 0);
    // A new host starts at -1, so even tick 0 counts as new; the same tick given again below moves
    // nothing.
    host->setTick(0);
    EXPECT_EQ(host->lastTick(), 0);
    EXPECT_TRUE(waitUntil([&] { return bar()->value() == bar()->maximum(); }));

    userScrollTo(bar(), 0);
    host->setTick(0);
    settle();
    EXPECT_EQ(bar()->value(), 0);
    host->setTick(1);
    EXPECT_TRUE(waitUntil([&] { return bar()->value() == bar()->maximum(); }));
}

TEST_F(StickToBottomHostTest, ALaterCorrectionReadsTheGeometryAfresh)
{
    host->setTick(0);
    content->resize(280, 2600);  // the content grows right after the tick
    // The range starts near 2000 - 300 = 1700 and ends near 2600 - 300 = 2300, so a maximum over
    // 2000 proves that the new height was used. The anchor itself stays at y 1999, so scrolling
    // just to its position would fall short.
    EXPECT_TRUE(waitUntil([&] { return bar()->maximum() > 2000 && bar()->value() == bar()->maximum(); }));
}

TEST_F(StickToBottomHostTest, WithinOnePixelOfTheBottomNothingMoves)
{
    bar()->setValue(bar()->maximum() - 1);
    host->setTick(3);
    EXPECT_FALSE(ScrollBarAnimator::of(bar())->isRunning());
    settle();
    EXPECT_EQ(bar()->value(), bar()->maximum() - 1);

    StickToBottomHost loose;  // in no scroll area
    // Without a scroll area the tick is still recorded, and stick() has nothing to move.
    loose.setTick(0);
    loose.stick();
    EXPECT_EQ(loose.lastTick(), 0);
}

}  // namespace
