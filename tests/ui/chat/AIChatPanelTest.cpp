/*
 * Drives the chat panel as a user and as its caller would: keys, clicks and input method events go
 * in, and setters such as setHistory and setAsking supply the state. The panel keeps the input
 * text itself but reports decisions by signals, and the caller answers them by setting new turns
 * or actions. The tests therefore check the signals and their order as well as what the widgets
 * show. Setters can make cards anew, so tests fetch a card again after such a call, and wait one
 * event loop pass where geometry or a posted change matters.
 */
#include "chat/AIChatPanel.h"

#include "ChatTestParts.h"
#include "app/AppAppearance.h"
#include "chat/AgentActionCard.h"
#include "chat/ChatBubble.h"
#include "chat/ChatCircleButton.h"
#include "chat/ChatComposer.h"
#include "chat/ChatDisclosureButton.h"
#include "chat/ChatInputEdit.h"
#include "chat/ChatListView.h"
#include "chat/ChatScopeBar.h"
#include "chat/ChatText.h"
#include "l10n/L10n.h"
#include "widgets/BusySpinner.h"
#include "widgets/StyleKit.h"
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Expected texts come from the same lookup the interface is checked against, so rewording a
// translation does not break these tests.
QString en(const char* key) { return L10n::t(QString::fromLatin1(key), AppLanguage::en); }

class AIChatPanelTest : public ::testing::Test {
protected:
    AIChatPanelTest()
    {
        panel.resize(420, 640);
        panel.show();
    }

    ChatInputEdit* edit() const { return panel.composer()->inputEdit(); }
    // Visibility is asked relative to the panel, so the answer does not depend on whether the
    // window system has shown the window. A null widget counts as not visible.
    bool visible(const QWidget* w) const { return w && w->isVisibleTo(&panel); }
    void pressReturn(Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(edit(), Qt::Key_Return, modifiers); }

    // The labels of a card with exactly this text.
    static int labelsWithText(const QWidget* card, const QString& text)
    {
        // isHidden() tells whether the label itself was hidden, not whether a parent is, so labels
        // of a card not yet on screen still count.
        int n = 0;
        for (const QLabel* l : card->findChildren<QLabel*>())
            if (l->text() == text && !l->isHidden()) ++n;
        return n;
    }

    AIChatPanel panel;
    // Declared after the panel so that it can connect to it when constructed; it records sends
    // from the very start of each test.
    QSignalSpy sent{&panel, &AIChatPanel::sendRequested};
};

TEST_F(AIChatPanelTest, EmptyStateUntilATurnOrAnActionAppears)
{
    panel.setScopeText(u("Reading 2 files together: a · b"));
    EXPECT_FALSE(panel.showsConversation());
    EXPECT_TRUE(visible(panel.emptyText()));
    EXPECT_EQ(panel.emptyText()->text(), en("ai.empty"));
    EXPECT_TRUE(visible(panel.composer()));
    EXPECT_FALSE(visible(panel.scopeBar()));  // not even with a scope given
    EXPECT_FALSE(visible(panel.actionArea()));

    // One waiting action and no turn: the list opens with the empty text at its top, the card
    // below the divider, and now the scope bar.
    panel.setPendingActions({makeAction(AgentActionKind::openFile, u("a.pdf"))});
    // Lets the pending layout work run, since the geometry is compared below.
    QTest::qWait(0);
    ASSERT_TRUE(panel.showsConversation());
    ChatListView* list = panel.list();
    EXPECT_TRUE(visible(list->emptyText()));
    EXPECT_EQ(list->emptyText()->text(), en("ai.empty"));
    ASSERT_EQ(panel.actionCards().size(), 1);
    EXPECT_TRUE(visible(panel.actionArea()));
    // The list's lower edge is compared with the action area's top in the panel's own coordinates,
    // hence the mapping.
    EXPECT_LE(list->geometry().bottom(), panel.actionArea()->mapTo(&panel, QPoint(0, 0)).y());
    EXPECT_TRUE(visible(panel.scopeBar()));
    EXPECT_EQ(panel.scopeBar()->text(), u("Reading 2 files together: a · b"));
    EXPECT_GE(panel.composer()->height(), panel.composer()->sizeHint().height());  // not squeezed by the list

    // A turn replaces the empty text; everything gone brings the empty state back.
    panel.setHistory({makeTurn(ChatRole::user, u("hi"))});
    EXPECT_FALSE(visible(list->emptyText()));
    // The conversation closes only when both turns and actions are gone, so both are cleared
    // before the check.
    panel.setHistory({});
    panel.setPendingActions({});
    EXPECT_FALSE(panel.showsConversation());
    EXPECT_TRUE(visible(panel.composer()));
}

TEST_F(AIChatPanelTest, StageRowWhileAQuestionRunsWithoutAnswerText)
{
    const ChatTurn question = makeTurn(ChatRole::user, u("why?"));
    // An assistant turn with empty content stands for an answer whose text has not begun to
    // arrive. The row needs both this and the asking flag, so it is not shown yet.
    ChatTurn answer = makeTurn(ChatRole::assistant, QString());
    panel.setHistory({question, answer});
    ChatListView* list = panel.list();
    EXPECT_FALSE(list->stageRowShown());
    panel.setAsking(true);
    EXPECT_TRUE(list->stageRowShown());

    // Four stages share two texts: idle reads like searching, and answering still reads like
    // thinking because no answer text is there to show.
    const struct {
        ChatStage stage;
        const char* key;
    } stages[] = {{ChatStage::idle, "ai.stageSearch"},
                  {ChatStage::searching, "ai.stageSearch"},
                  {ChatStage::thinking, "ai.thinking"},
                  {ChatStage::answering, "ai.thinking"}};
    for (const auto& s : stages) {
        panel.setStage(s.stage);
        EXPECT_EQ(list->stageLabel()->text(), en(s.key)) << s.key;
    }

    answer.content = u("B");  // the first streamed character
    panel.setHistory({question, answer});
    EXPECT_FALSE(list->stageRowShown());
    // Taking the text away while still asking brings the row back, so it follows the current
    // content and not the fact that text once arrived.
    answer.content.clear();
    panel.setHistory({question, answer});
    EXPECT_TRUE(list->stageRowShown());
    panel.setAsking(false);
    EXPECT_FALSE(list->stageRowShown());
}

TEST_F(AIChatPanelTest, BlankInputKeepsItsTextAndCannotBeSent)
{
    // Mixes spaces, a line break, a tab and the ideographic space U+3000, so the check for blank
    // input has to know Unicode white space and not just ASCII.
    const QString blank = u("  \n\t\u3000 ");
    panel.setInput(blank);
    EXPECT_FALSE(panel.canSend());
    EXPECT_FALSE(panel.composer()->sendButton()->isEnabled());
    EXPECT_NE(panel.composer()->sendButton()->symbolColor(), QColor(Qt::white));
    pressReturn();
    // Return and submit() are tried separately, because a disabled button alone would stop neither
    // of them.
    panel.submit();
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(panel.input(), blank);

    panel.setInput(u("x"));
    EXPECT_TRUE(panel.composer()->sendButton()->isEnabled());
    EXPECT_EQ(panel.composer()->sendButton()->fillColor(), panel.palette().color(QPalette::Highlight));
}

TEST_F(AIChatPanelTest, SendTrimsThenEmptiesTheInputBeforeSending)
{
    // Both signals write into one list, which makes their order relative to each other visible;
    // two separate spies would not show it.
    QStringList events;
    QObject::connect(&panel, &AIChatPanel::inputChanged, [&](const QString& t) { events.append(u("input:") + t); });
    QObject::connect(&panel, &AIChatPanel::sendRequested, [&](const QString& t) { events.append(u("send:") + t); });
    QTest::keyClicks(edit(), u(" word"));
    pressReturn(Qt::ShiftModifier);  // a line break, not a send
    EXPECT_EQ(panel.input(), u(" word\n"));
    EXPECT_EQ(sent.count(), 0);
    // Drops the reports from typing, so that only what the send itself emits is compared.
    events.clear();

    pressReturn();
    // The field held a leading space and a trailing line break, and the sent text has neither. The
    // empty input is reported first, so a caller reacting to the send already finds the field
    // cleared.
    EXPECT_EQ(events, (QStringList{u("input:"), u("send:word")}));
    EXPECT_TRUE(panel.input().isEmpty());

    // The send button does the same.
    panel.setInput(u("again "));
    panel.composer()->sendButton()->click();
    EXPECT_EQ(sent.last().at(0).toString(), u("again"));
}

TEST_F(AIChatPanelTest, TheFirstSendSwitchesLayoutsWithTheFieldStillFocused)
{
    // The caller answers a send by adding the question, while the key press is still handled.
    QObject::connect(&panel, &AIChatPanel::sendRequested, [this](const QString& text) {
        panel.setHistory({makeTurn(ChatRole::user, text)});
        panel.setAsking(true);
    });
    // A widget gets keyboard focus only in the active window, so the panel is activated before
    // setFocus().
    QApplication::setActiveWindow(&panel);
    edit()->setFocus();
    ASSERT_TRUE(edit()->hasFocus());
    QTest::keyClicks(edit(), u("hello"));
    pressReturn();
    // The connected lambda runs inside the key press, so the layout has already changed when
    // pressReturn() comes back. A composer rebuilt or hidden during the change would lose the
    // focus checked next.
    ASSERT_TRUE(panel.showsConversation());
    EXPECT_TRUE(edit()->hasFocus());
    QTest::keyClicks(edit(), u("more"));
    // Just the new word: the first text was emptied by the send and must not come back with the
    // new layout.
    EXPECT_EQ(panel.input(), u("more"));
}

TEST_F(AIChatPanelTest, ReturnWhileAskingStillSendsAndTheControlFollowsTheStop)
{
    panel.setHistory({makeTurn(ChatRole::user, u("first"))});
    panel.setAsking(true);
    ChatComposer* c = panel.composer();
    // While a question runs, the stop button takes the place of the send button, so Return is the
    // way left to send.
    EXPECT_TRUE(visible(c->stopButton()));
    EXPECT_FALSE(visible(c->sendButton()));
    QTest::keyClicks(edit(), u("second"));
    pressReturn();
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), u("second"));

    QSignalSpy stop(&panel, &AIChatPanel::stopRequested);
    c->stopButton()->click();
    EXPECT_EQ(stop.count(), 1);
    // Clicking only asks the caller to stop. The progress sign appears once the caller confirms
    // with setStopping(true).
    panel.setStopping(true);
    EXPECT_TRUE(visible(c->stopProgress()));
    EXPECT_FALSE(visible(c->stopButton()));
    panel.setAsking(false);  // the stop flag counts only while asking
    EXPECT_TRUE(visible(c->sendButton()));
}

TEST_F(AIChatPanelTest, ReturnDuringCompositionOnlyCommitsIt)
{
    edit()->setFocus();
    // Text still being composed is handed over as preedit text and is not part of the document
    // yet. Return then belongs to the input method and must not send.
    QInputMethodEvent composing(u("にほん"), {});
    QCoreApplication::sendEvent(edit(), &composing);
    pressReturn();
    EXPECT_EQ(sent.count(), 0);
    // An event with a commit string and no preedit text ends the composition, after which Return
    // sends again.
    QInputMethodEvent commit;
    commit.setCommitString(u("日本"));
    QCoreApplication::sendEvent(edit(), &commit);
    EXPECT_EQ(panel.input(), u("日本"));
    pressReturn();
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), u("日本"));
}

TEST_F(AIChatPanelTest, ActionsMenuPutsTheCommandPrefixBeforeTheInput)
{
    panel.setLanguage(AppLanguage::ja);
    QSignalSpy edited(&panel, &AIChatPanel::inputChanged);
    const QList<QAction*> items = panel.composer()->actionsMenu()->actions();
    // The menu has one item for each action kind in the order of allCases(), which lets the loop
    // pair them by index.
    ASSERT_EQ(items.size(), AgentActionKinds::allCases().size());
    for (int i = 0; i < items.size(); ++i) {
        const AgentActionKind kind = AgentActionKinds::allCases().at(i);
        EXPECT_EQ(items[i]->text(), AgentActionKinds::localizedLabel(kind, AppLanguage::ja));
        // Set again for each item, or the prefixes would pile up. The spaces at both ends and
        // inside the file name must survive, since the prefix goes before the input as it stands,
        // without trimming.
        panel.setInput(u(" ~/報告 書.pdf "));
        items[i]->trigger();
        const QString expected = AgentActionKinds::commandPrefix(kind, AppLanguage::ja) + u(" ~/報告 書.pdf ");
        EXPECT_EQ(panel.input(), expected);
        // Only the last report is read, so it does not matter whether setInput() reports a change
        // as well.
        EXPECT_EQ(edited.last().at(0).toString(), expected);
    }
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(AIChatPanelTest, DeepSwitchAndButtonsReportTheUsersDecisions)
{
    QSignalSpy deep(&panel, &AIChatPanel::deepModeChanged);
    QSignalSpy cleared(&panel, &AIChatPanel::clearRequested);
    QSignalSpy scope(&panel, &AIChatPanel::clearScopeRequested);
    panel.setDeepMode(true);  // set by the caller: no report
    EXPECT_TRUE(panel.deepMode());
    EXPECT_EQ(deep.count(), 0);
    // The switch was on, so one click reports false.
    panel.composer()->deepSwitch()->click();
    ASSERT_EQ(deep.count(), 1);
    EXPECT_FALSE(deep.at(0).at(0).toBool());

    panel.composer()->clearButton()->click();
    EXPECT_EQ(cleared.count(), 1);
    // The scope bar appears only in the conversation layout, so a turn is added before its button
    // is used.
    panel.setHistory({makeTurn(ChatRole::user, u("q"))});
    panel.setScopeText(u("Reading 2 files together: a · b"));
    panel.scopeBar()->clearButton()->click();
    EXPECT_EQ(scope.count(), 1);
    EXPECT_EQ(panel.scopeBar()->clearButton()->toolTip(), en("compare.clear"));
}

TEST_F(AIChatPanelTest, CardsShowWhatEachActionWillDo)
{
    const QString danger = en("agent.riskDanger");
    // Each row gives a script's title and body, how many danger lines its card must show, and its
    // size line. A second danger line appears only when title and body are both present and differ
    // after trimming: "ls" against "ls -la" gives two, " ls\n" against "ls" gives one. Line breaks
    // count as characters, so "ls\npwd" has 2 + 1 + 3 = 6 on two lines.
    const struct {
        const char* title;
        const char* body;
        int dangerLines;
        const char* stats;
    } scripts[] = {
        {"ls", "ls -la", 2, "1 lines / 6 chars"},
        {" ls\n", "ls", 1, "1 lines / 2 chars"},   // equal once trimmed
        {"", "ls\npwd", 1, "2 lines / 6 chars"},
        {"echo é", "", 1, "1 lines / 6 chars"},   // counted on the title; é is one character
    };
    for (const auto& s : scripts) {
        panel.setPendingActions({makeAction(AgentActionKind::runScript, u(s.title), u(s.body))});
        const AgentActionCard* card = panel.actionCards().at(0);
        EXPECT_EQ(labelsWithText(card, danger), s.dangerLines) << s.title << "/" << s.body;
        EXPECT_EQ(labelsWithText(card, u(s.stats)), 1) << s.stats;
        EXPECT_EQ(labelsWithText(card, en("agent.scriptBody")), 1);
    }

    AgentAction empty = makeAction(AgentActionKind::createDocument, u("Notes"));
    // Characters are counted as a reader sees them: five letters, a space and one emoji make 7,
    // although the emoji is two code points, a thumb and a skin tone.
    AgentAction full = makeAction(AgentActionKind::createDocument, u("Notes"), u("héllo 👍🏽"));
    panel.setPendingActions({empty, full});
    ASSERT_EQ(panel.actionCards().size(), 2);
    // A document without a body gets no body line at all, not one that says zero.
    for (const QLabel* l : panel.actionCards().at(0)->findChildren<QLabel*>())
        EXPECT_FALSE(l->text().startsWith(u("Body:"))) << l->text().toStdString();
    EXPECT_EQ(labelsWithText(panel.actionCards().at(1), u("Body: 7 chars")), 1);
    EXPECT_EQ(labelsWithText(panel.actionCards().at(1), danger), 0);
    EXPECT_EQ(panel.actionCards().at(1)->summaryLabel()->text(), full.summary(AppLanguage::en));

    QSignalSpy allowed(&panel, &AIChatPanel::allowRequested);
    QSignalSpy denied(&panel, &AIChatPanel::denyRequested);
    // The second card is allowed and the first denied, so a card that reported the wrong action
    // would show up in the comparisons below.
    panel.actionCards().at(1)->allowButton()->click();
    panel.actionCards().at(0)->denyButton()->click();
    ASSERT_EQ(allowed.count(), 1);
    EXPECT_EQ(allowed.at(0).at(0).value<AgentAction>(), full);
    EXPECT_EQ(denied.at(0).at(0).value<AgentAction>(), empty);
    EXPECT_EQ(panel.actionCards().size(), 2);  // the caller removes cards, not the panel
}

TEST_F(AIChatPanelTest, ACutScriptCanOnlyBeAllowedOnceShownWhole)
{
    // The repeated line has 7 characters, so 72 of them make 504, cut to 501: one more than the
    // 500 a card shows in full.
    const QString whole = u("echo x\n").repeated(72).left(501);
    ASSERT_EQ(whole.size(), 501);
    panel.setPendingActions({makeAction(AgentActionKind::runScript, u("cleanup"), whole)});
    AgentActionCard* card = panel.actionCards().at(0);
    // Allowing is blocked while part of the script is out of sight. Denying needs no reading and
    // stays possible.
    EXPECT_FALSE(card->allowButton()->isEnabled());
    EXPECT_TRUE(card->denyButton()->isEnabled());
    ASSERT_NE(card->showFullScriptButton(), nullptr);
    EXPECT_EQ(card->showFullScriptButton()->text(), en("agent.showFullScript"));
    EXPECT_TRUE(card->scriptPreview()->text().endsWith(u("…")));

    card->showFullScriptButton()->click();
    ASSERT_NE(card->fullScriptBox(), nullptr);
    EXPECT_EQ(card->fullScriptBox()->toPlainText(), whole);
    EXPECT_EQ(card->fullScriptBox()->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_TRUE(card->allowButton()->isEnabled());

    // Cards made again (here by a change of language) remember what the user has read.
    panel.setLanguage(AppLanguage::de);
    // The card is fetched again because the language change replaced it; the pointer from before
    // must not be used.
    EXPECT_TRUE(panel.actionCards().at(0)->allowButton()->isEnabled());

    // Exactly 500 characters are still shown whole, so there is no button for the rest and nothing
    // to read before allowing.
    panel.setPendingActions({makeAction(AgentActionKind::runScript, u("cleanup"), whole.left(500))});
    card = panel.actionCards().at(0);
    EXPECT_TRUE(card->allowButton()->isEnabled());
    EXPECT_EQ(card->showFullScriptButton(), nullptr);
    EXPECT_EQ(card->scriptPreview()->text(), whole.left(500));
}

TEST_F(AIChatPanelTest, AnswersShowMarkupLiterallyWithTheirWarnings)
{
    // Markdown, HTML, a link to a local file and an image tag: none of it may be interpreted, so
    // the bubble has to show the very characters of the turn.
    ChatTurn answer = makeTurn(ChatRole::assistant, u("**bold** <b>x</b> [a](file:///etc/passwd) <img src=\"/tmp/x.png\">"));
    answer.thinking = u("<i>hmm</i>");
    answer.unverified = {u("12%"), u("8,420")};
    answer.corpusHasHoles = true;
    // Carries no thinking, no unverified figures and no corpus gap, as the counterpart on which
    // none of the extra rows may appear.
    ChatTurn plain = makeTurn(ChatRole::assistant, u("Fine."));
    const ChatTurn question = makeTurn(ChatRole::user, u("<b>q</b>"));
    panel.setHistory({question, answer, plain});
    QTest::qWait(0);

    const ChatBubble* q = panel.list()->bubble(0);
    ChatBubble* a = panel.list()->bubble(1);
    const ChatBubble* p = panel.list()->bubble(2);
    ASSERT_TRUE(q && a && p);
    EXPECT_EQ(q->contentText()->toPlainText(), question.content);
    EXPECT_EQ(a->contentText()->toPlainText(), answer.content);
    // Walks every run of text in the document: had the markdown or HTML been applied, some run
    // would be heavier than normal.
    for (QTextBlock b = a->contentText()->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) EXPECT_EQ(it.fragment().charFormat().fontWeight(), QFont::Normal);
    // toHtml() escapes a literal "<", so "<img" can turn up here only if a real image was
    // inserted.
    EXPECT_FALSE(a->contentText()->document()->toHtml().contains(u("<img")));

    // The mouse selects text as in any document.
    QWidget* surface = a->contentText()->viewport();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(1, 5));
    // Built by hand so that it carries the left button as held down, which makes the move a drag
    // and extends the selection.
    QMouseEvent drag(QEvent::MouseMove, QPointF(surface->width() - 2, 5), surface->mapToGlobal(QPointF(surface->width() - 2, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &drag);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(surface->width() - 2, 5));
    EXPECT_TRUE(a->contentText()->textCursor().selectedText().startsWith(u("**bold**")));

    EXPECT_TRUE(visible(a->unverifiedBox()));
    EXPECT_EQ(a->unverifiedHeading()->text(), en("ai.unverified"));
    EXPECT_EQ(a->unverifiedText()->text(), u("12% · 8,420"));
    EXPECT_TRUE(visible(a->corpusHoleRow()));
    EXPECT_EQ(a->corpusHoleText()->text(), en("ai.corpusHole"));
    EXPECT_FALSE(visible(p->unverifiedBox()));
    EXPECT_FALSE(visible(p->corpusHoleRow()));
    EXPECT_FALSE(visible(p->thinkingToggle()));

    // Thinking starts collapsed and opens on a click.
    EXPECT_EQ(a->thinkingToggle()->text(), en("ai.thinkingProcess"));
    // The thinking text has no widget until it is first opened, so callers must expect null here.
    EXPECT_EQ(a->thinkingText(), nullptr);
    // Taken before the click, to show that the bubble grows to make room for the opened text.
    const int closed = a->height();
    a->thinkingToggle()->click();
    ASSERT_NE(a->thinkingText(), nullptr);
    EXPECT_EQ(a->thinkingText()->toPlainText(), answer.thinking);
    EXPECT_GT(panel.list()->bubble(1)->height(), closed);

    // Texts from outside in labels are plain too.
    panel.setPendingActions({makeAction(AgentActionKind::notify, u("<b>x</b>"))});
    const QLabel* summary = panel.actionCards().at(0)->summaryLabel();
    // With automatic detection QLabel would render a string like "<b>x</b>" as rich text, so the
    // format must be fixed to plain.
    EXPECT_EQ(summary->textFormat(), Qt::PlainText);
    EXPECT_TRUE(summary->text().endsWith(u("<b>x</b>")));
}

TEST_F(AIChatPanelTest, ADarkThemeRecoloursTheTexts)
{
    panel.setPendingActions({makeAction(AgentActionKind::runScript, u("ls"))});
    // The palette belongs to the whole application and would carry over into later tests, so the
    // light one is kept and put back below. The checks in between are EXPECTs, which do not leave
    // the test early and skip that.
    const QPalette light = QApplication::palette();
    const QPalette dark = AppAppearance::palette(true);
    QApplication::setPalette(dark);
    QTest::qWait(0);  // the application posts the change
    const QLabel* title = panel.actionArea()->findChild<QLabel*>();
    // The pending card has opened the conversation, so this text is out of sight, yet it must be
    // recoloured too or it would return in the old colour.
    EXPECT_EQ(panel.emptyText()->palette().color(QPalette::WindowText), StyleKit::secondary(dark));
    EXPECT_EQ(title->palette().color(QPalette::WindowText), StyleKit::secondary(dark));
    QApplication::setPalette(light);
    QTest::qWait(0);
    // Switching back must recolour as well, which shows that the colour follows each change and is
    // not set just once.
    EXPECT_EQ(title->palette().color(QPalette::WindowText), StyleKit::secondary(light));
}

TEST_F(AIChatPanelTest, TextsFollowTheLanguage)
{
    panel.setHistory({makeTurn(ChatRole::user, u("q")), makeTurn(ChatRole::assistant, QString())});
    panel.setAsking(true);
    // Set after the turns and the running question, so texts already on screen have to change, not
    // just those of widgets made later. The empty answer is there so that the stage row has a text
    // to check.
    panel.setLanguage(AppLanguage::ja);
    const auto ja = [](const char* key) { return L10n::t(QString::fromLatin1(key), AppLanguage::ja); };
    EXPECT_EQ(panel.list()->stageLabel()->text(), ja("ai.stageSearch"));
    EXPECT_EQ(panel.composer()->inputEdit()->placeholderText(), ja("ai.placeholder"));
    EXPECT_EQ(panel.composer()->deepLabel()->text(), ja("ai.deep"));
    EXPECT_EQ(panel.composer()->stopButton()->toolTip(), ja("ai.stop"));
}

}  // namespace
