/*
 * Drives ChatController over a scripted question road and checks its history, stage, action cards
 * and session files. A sent line either becomes cards at once or adds a call to road->calls, whose
 * script streams pieces and waits at each hold until the test releases it. That lets a test look
 * at a half-finished answer, stop it, or switch conversations in between. Results reach the chat
 * later, so the tests wait for a state before they check it. Engine type and model settings are
 * shared singletons, which the tests set before relying on them.
 */
#include "ChatTesting.h"

#include "agent/AgentActionParser.h"
#include "foundation/Text.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

using namespace ChatTesting;

namespace {

// Follows whatever had streamed when the question was stopped, or stands alone when nothing had.
const QString kStopped = QStringLiteral("(Stopped manually)");

// Counts the turns in a session file: each turn has a heading of level two, while the title is
// level one and is not counted. An answer containing such a heading itself would count as well, so
// the scripted answers have none.
int blocks(const QByteArray& file) { return file.count("\n## "); }

TEST_F(ChatTest, ALineIsTrimmedThenAskedAndItsAnswerReplacesThePlaceholder)
{
    ChatController& c = makeChat();
    c.sendChat(QStringLiteral("  hello \n"));
    ASSERT_EQ(road->calls.size(), 1);
    EXPECT_EQ(lastCall().request.question, "hello");
    EXPECT_TRUE(lastCall().request.history.isEmpty());
    // The question and the placeholder for its answer are both there as soon as sendChat returns.
    ASSERT_EQ(c.chatHistory().size(), 2);
    EXPECT_EQ(c.chatHistory()[0].content, "hello");
    EXPECT_EQ(c.chatHistory()[0].role, ChatRole::user);
    EXPECT_TRUE(c.asking());
    // The script pauses after "Hel", which keeps the partial answer in view until the release
    // below.
    ASSERT_TRUE(waitFor([&] { return c.chatHistory()[1].content == "Hel"; }));
    EXPECT_EQ(c.chatStage(), ChatStage::answering);
    EXPECT_EQ(c.chatHistory()[1].engine, std::optional<QString>("gpt-4o-mini"));

    release(lastCall());
    ASSERT_TRUE(waitFor([&] { return !c.asking(); }));
    EXPECT_EQ(c.chatStage(), ChatStage::idle);
    ASSERT_EQ(c.chatHistory().size(), 2);
    // The final text comes from the result the road returns; the script itself streamed just
    // "Hel".
    EXPECT_EQ(c.chatHistory()[1].content, "Hello");
    ASSERT_TRUE(c.sessionFile());
    // The question and the finished answer, one block each; the partial text left no block of its
    // own.
    EXPECT_EQ(blocks(read(*c.sessionFile())), 2);

    // Blank lines do nothing at all.
    c.sendChat(QStringLiteral(" \n\t\u3000"));
    EXPECT_EQ(c.chatHistory().size(), 2);
    EXPECT_EQ(road->calls.size(), 1);

    // The next question carries every earlier turn as its history.
    c.sendChat(QStringLiteral("again"));
    // The first question and its answer. The line being asked travels as the question and is not
    // part of the history.
    EXPECT_EQ(lastCall().request.history.size(), 2);
    EXPECT_EQ(lastCall().request.workspaceRoot, root());
}

TEST_F(ChatTest, JsonActionsAreTypedCommandsExceptForTheLocalEngine)
{
    // For the engine type "local" such a line is an ordinary question. The comparison is exact:
    // "Local" with a capital behaves like the cloud engine and gives a card.
    const QString line = QStringLiteral(R"({"action":"reveal","target":"~/a.txt"})");
    struct Row {
        const char* engine;
        bool card;
    };
    for (const Row& row : {Row{"local", false}, Row{"cloud", true}, Row{"Local", true}}) {
        SCOPED_TRACE(row.engine);
        // The rows share one road, so the calls are emptied to count those of this row.
        road->calls.clear();
        AIServiceManager::shared().setEngineTypeRaw(QString::fromLatin1(row.engine));
        ChatController& c = makeChat();
        c.sendChat(line);
        EXPECT_EQ(c.pendingActions().size(), row.card ? 1 : 0);
        EXPECT_EQ(road->calls.size(), row.card ? 0 : 1);
        EXPECT_EQ(c.asking(), !row.card);
        // A card leaves just the typed line in the history; a question adds the placeholder for
        // its answer.
        EXPECT_EQ(c.chatHistory().size(), row.card ? 1 : 2);
    }
}

TEST_F(ChatTest, ATypedDocumentCommandTakesTheSessionTextAsItsBody)
{
    ChatController& c = makeChat();
    c.sendChat(QStringLiteral("Create document: Notes"));
    ASSERT_EQ(c.pendingActions().size(), 1);
    const AgentAction& card = c.pendingActions()[0];
    EXPECT_EQ(card.kind, AgentActionKind::createDocument);
    // The typed command is archived before the card takes its body, so the file read here already
    // contains it and equals the body once trimmed.
    const QString file = Text::trimmedWhitespaceAndNewlines(QString::fromUtf8(read(*c.sessionFile())));
    EXPECT_EQ(card.body, file);
    EXPECT_TRUE(card.body.startsWith("# AI Assistant session"));
    EXPECT_TRUE(card.body.contains("· Me\n\nCreate document: Notes\n")) << card.body.toStdString();
    EXPECT_FALSE(c.asking());
    EXPECT_EQ(c.chatHistory().size(), 1);
    EXPECT_TRUE(road->calls.isEmpty());
}

TEST_F(ChatTest, ADocumentCommandWithoutReadableSessionTextTakesTheTranscript)
{
    // The session file cannot be written: a plain file stands where "research" should be.
    ASSERT_TRUE(Fixtures::writeFile(root() + "/research", "x"));
    ChatController& c = makeChat();
    c.sendChat(QStringLiteral("Create document: Notes"));
    ASSERT_EQ(c.pendingActions().size(), 1);
    // The transcript from memory stands in for the file. It is taken untrimmed, as the closing
    // newline checked below shows, unlike the file text.
    EXPECT_TRUE(c.pendingActions()[0].body.startsWith("# AI Assistant session\n\n> "));
    EXPECT_TRUE(c.pendingActions()[0].body.endsWith("· Me\n\nCreate document: Notes\n"));
}

TEST_F(ChatTest, AStopKeepsWhatStreamedAndArchivesItOnce)
{
    struct Row {
        QList<Step> steps;
        QString content;
        QString thinking;
    };
    // One stop in the middle of the stream and one before any piece has come.
    const QList<Row> rows{
        {{thought("hmm"), piece("Hel"), hold()}, "Hel" + kStopped, "hmm"},
        {{hold()}, kStopped, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content.toStdString());
        road->nextSteps = row.steps;
        // The full answer carries an action line, so an empty card list after the stop shows that
        // this answer was not used.
        road->nextResult.answer = QStringLiteral("Hello\nOpen file: ~/a.txt");
        ChatController& c = makeChat();
        c.sendChat(QStringLiteral("q"));
        // The second row streams nothing, so there is no text to wait for.
        if (!row.thinking.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return c.chatHistory()[1].content == "Hel"; }));
        }
        // Stopping is a request: the question counts as running until its road has returned, and
        // the marker is written then.
        c.stopAsking();
        EXPECT_TRUE(c.stopRequested());
        EXPECT_TRUE(c.asking());
        ASSERT_TRUE(waitFor([&] { return !c.asking(); }));
        EXPECT_EQ(c.chatStage(), ChatStage::idle);
        ASSERT_EQ(c.chatHistory().size(), 2);
        EXPECT_EQ(c.chatHistory()[1].content, row.content);
        EXPECT_EQ(c.chatHistory()[1].thinking, row.thinking);
        EXPECT_TRUE(c.pendingActions().isEmpty());
        const QByteArray file = read(*c.sessionFile());
        // The question and one stopped answer. A second archiving of the same answer would make it
        // three.
        EXPECT_EQ(blocks(file), 2);
        EXPECT_EQ(file.count(kStopped.toUtf8()), 1);
        // The flag outlives the stopped question and is cleared by the next sendChat.
        EXPECT_TRUE(c.stopRequested());
        c.sendChat(QStringLiteral("next"));
        EXPECT_FALSE(c.stopRequested());
    }
}

TEST_F(ChatTest, AnAnswerGivesItsCardsAndKeepsTheStreamedThinking)
{
    struct Row {
        QList<Step> steps;
        QString answer;
        QString text;
        int cards;
    };
    // The first row streams thinking and text, and its answer ends in an action line. The second
    // streams thinking alone, so its text comes entirely from the result.
    const QList<Row> rows{
        {{thought("plan"), piece("Do"), hold()}, "Done.\nOpen file: ~/a.txt", "Done.", 1},
        {{thought("only "), thought("thinking"), hold()}, "Fine.", "Fine.", 0},
    };
    for (const Row& row : rows) {
        road->nextSteps = row.steps;
        road->nextResult.answer = row.answer;
        road->nextResult.citations = {AskCitation{std::nullopt, QStringLiteral("vault/a.pdf"), {}}};
        road->nextResult.unverified = {QStringLiteral("12")};
        road->nextResult.corpusHasHoles = true;
        ChatController& c = makeChat();
        c.sendChat(QStringLiteral("q"));
        ASSERT_TRUE(waitFor([&] { return !c.chatHistory()[1].thinking.isEmpty(); }));
        // Kept to show below that the finished turn has a new id instead of the placeholder's.
        const QUuid placeholder = c.chatHistory()[1].id;
        // The thinking pieces joined in order: "plan" for the first row, "only thinking" for the
        // second.
        const QString streamed = row.steps[0].text + (row.steps[1].kind == Step::think ? row.steps[1].text : "");
        // The wait above ends at the first thought; this one makes sure the second has arrived
        // before the release.
        ASSERT_TRUE(waitFor([&] { return c.chatHistory()[1].thinking == streamed; }));
        release(lastCall());
        ASSERT_TRUE(waitFor([&] { return !c.asking(); }));
        const ChatTurn& turn = c.chatHistory()[1];
        EXPECT_EQ(turn.content, row.text);
        // The scripted result sets no thinking here, so this text has to be carried over from the
        // placeholder.
        EXPECT_EQ(turn.thinking, streamed);
        EXPECT_NE(turn.id, placeholder);
        EXPECT_EQ(turn.citations.size(), 1);
        EXPECT_EQ(turn.unverified, QStringList{"12"});
        EXPECT_TRUE(turn.corpusHasHoles);
        ASSERT_EQ(c.pendingActions().size(), row.cards);
        if (row.cards) {
            EXPECT_EQ(c.pendingActions()[0].target, "~/a.txt");
        }
    }
}

TEST_F(ChatTest, StagesFollowThePieces)
{
    // Each hold separates two stages. The four releases bring a thought, a text piece, another
    // thought and the end.
    road->nextSteps = {hold(), thought("t"), hold(), piece("a"), hold(), thought("u"), hold()};
    ChatController& c = makeChat();
    QList<ChatStage> stages;
    // Connected before sending, because the searching stage is entered by sendChat.
    QObject::connect(&c, &ChatController::chatStageChanged, [&](ChatStage s) { stages.append(s); });
    c.sendChat(QStringLiteral("q"));
    for (int i = 0; i < 4; ++i) {
        // Gives the last piece time to arrive before the next release, so the stages are seen one
        // by one.
        settle(20);
        release(lastCall());
    }
    ASSERT_TRUE(waitFor([&] { return !c.asking(); }));
    // The stage may go back from answering to thinking: it follows the latest kind of piece.
    EXPECT_EQ(stages, (QList<ChatStage>{ChatStage::searching, ChatStage::thinking, ChatStage::answering,
                                        ChatStage::thinking, ChatStage::idle}));
}

TEST_F(ChatTest, AStoppedQuestionStaysStoppedWhenAnotherIsSentAtOnce)
{
    road->endsOnStop = false;  // the first road keeps going and returns its whole answer
    road->nextResult.answer = QStringLiteral("Hello\nOpen file: ~/a.txt");
    ChatController& c = makeChat();
    c.sendChat(QStringLiteral("first"));
    ASSERT_TRUE(waitFor([&] { return c.chatHistory()[1].content == "Hel"; }));
    // The road holds its calls by pointer, so this reference stays good when the second call is
    // added.
    ChatTesting::Call& first = lastCall();
    c.stopAsking();
    road->nextResult.answer = QStringLiteral("Second answer");
    c.sendChat(QStringLiteral("second"));
    ChatTesting::Call& second = lastCall();
    // Sending clears the flag for the chat, yet the first question has to remain stopped. Its stop
    // therefore cannot be read back from this flag later on.
    EXPECT_FALSE(c.stopRequested());
    // Index 3 is the second placeholder: two questions, each followed by its answer.
    ASSERT_TRUE(waitFor([&] { return c.chatHistory()[3].content == "Hel"; }));
    EXPECT_EQ(c.chatHistory()[1].content, "Hel");  // the stopped one takes no more pieces

    release(first);
    ASSERT_TRUE(waitFor([&] { return first.done; }));
    // The road being done does not mean the chat has taken its result yet.
    settle(10);
    // The marker joins the text when the stopped road returns; the whole answer it brought is
    // dropped along with its action line.
    EXPECT_EQ(c.chatHistory()[1].content, "Hel" + kStopped);
    EXPECT_TRUE(c.pendingActions().isEmpty());
    // The end of the first question must not end the second.
    EXPECT_TRUE(c.asking());

    release(second);
    ASSERT_TRUE(waitFor([&] { return !c.asking(); }));
    EXPECT_EQ(c.chatHistory()[3].content, "Second answer");
}

TEST_F(ChatTest, TwoQuestionsKeepTheChatAskingUntilBothEnd)
{
    ChatController& c = makeChat();
    QList<bool> asking;
    QObject::connect(&c, &ChatController::askingChanged, [&](bool a) { asking.append(a); });
    c.sendChat(QStringLiteral("one"));
    ChatTesting::Call& one = lastCall();
    c.sendChat(QStringLiteral("two"));
    ChatTesting::Call& two = lastCall();
    ASSERT_TRUE(waitFor([&] { return c.chatHistory()[3].content == "Hel"; }));
    // The newer question ends first, so its answer must go to its own turn and leave the older one
    // alone.
    release(two);
    ASSERT_TRUE(waitFor([&] { return two.done; }));
    settle(10);
    EXPECT_EQ(c.chatHistory()[3].content, "Hello");
    EXPECT_TRUE(c.asking());
    // One question is still open, so the stage may not fall back to idle.
    EXPECT_NE(c.chatStage(), ChatStage::idle);

    // Stop still reaches the first.
    c.stopAsking();
    ASSERT_TRUE(waitFor([&] { return !c.asking(); }));
    EXPECT_EQ(c.chatHistory()[1].content, "Hel" + kStopped);
    // The signal marks changes of the overall state: one true for the first question and one false
    // after the last, with nothing for the question in between.
    EXPECT_EQ(asking, (QList<bool>{true, false}));
    EXPECT_TRUE(one.done);
}

TEST_F(ChatTest, AnAnswerStaysWithTheConversationThatAsked)
{
    // Two holds, so one release brings "lo" and a second lets the road return.
    road->nextSteps = {piece("Hel"), hold(), piece("lo"), hold()};
    road->nextResult.answer = QStringLiteral("Hello\nOpen file: ~/a.txt");
    ChatController& c = makeChat();

    // A new chat while the answer streams: nothing of it shows there, not even its card; it
    // finishes into the session file of the question.
    c.sendChat(QStringLiteral("q"));
    ChatTesting::Call& first = lastCall();
    ASSERT_TRUE(waitFor([&] { return c.chatHistory()[1].content == "Hel"; }));
    // Copied now, since newSession drops the current file.
    const QString firstFile = *c.sessionFile();
    c.newSession();
    EXPECT_FALSE(c.asking());
    EXPECT_EQ(c.chatStage(), ChatStage::idle);
    c.sendChat(QStringLiteral("new question"));  // grows the new chat past the old index
    ChatTesting::Call& second = lastCall();
    const QString secondFile = *c.sessionFile();
    // More releases than the script has holds, so the road runs to its end without another wait.
    first.released = 9;
    ASSERT_TRUE(waitFor([&] { return first.done; }));
    settle(10);
    // The late answer belongs at index 1 of the old conversation. The new one has a turn at that
    // index too, so writing by index alone would overwrite it.
    ASSERT_EQ(c.chatHistory().size(), 2);
    EXPECT_EQ(c.chatHistory()[1].content, "Hel");  // the new question's own piece only
    EXPECT_TRUE(c.pendingActions().isEmpty());
    EXPECT_TRUE(c.asking());
    EXPECT_EQ(blocks(read(firstFile)), 2);  // the question and its answer, without the action line
    EXPECT_TRUE(read(firstFile).contains("\nHello\n"));
    EXPECT_FALSE(read(firstFile).contains("Open file"));
    // Just the question so far; its answer is still streaming.
    EXPECT_EQ(blocks(read(secondFile)), 1);

    // A loaded session while another streams: the same.
    c.loadSession(firstFile);
    EXPECT_FALSE(c.asking());
    ASSERT_EQ(c.chatHistory().size(), 2);
    // Passes the first hold of the second question while another session is shown, so its "lo"
    // must not appear there.
    release(second);
    settle(40);
    ASSERT_EQ(c.chatHistory().size(), 2);
    EXPECT_EQ(c.chatHistory()[1].content, "Hello");

    // Loading the asking session again shows its question running, and its answer and card arrive.
    c.loadSession(secondFile);
    EXPECT_TRUE(c.asking());
    // Passes the last hold; the road returns while its own conversation is shown again.
    release(second);
    ASSERT_TRUE(waitFor([&] { return !c.asking(); }));
    ASSERT_EQ(c.chatHistory().size(), 2);
    EXPECT_EQ(c.chatHistory()[1].content, "Hello");
    EXPECT_EQ(c.pendingActions().size(), 1);
    EXPECT_EQ(blocks(read(secondFile)), 2);
    // The first session's file has gained nothing from the second question.
    EXPECT_EQ(blocks(read(firstFile)), 2);

    // A session deleted while its question runs stays deleted.
    c.sendChat(QStringLiteral("third"));
    ChatTesting::Call& third = lastCall();
    c.deleteSession(secondFile);
    EXPECT_TRUE(c.chatHistory().isEmpty());
    EXPECT_TRUE(c.pendingActions().isEmpty());
    // The late answer must not bring the file back by appending to it.
    third.released = 9;
    ASSERT_TRUE(waitFor([&] { return third.done; }));
    settle(10);
    EXPECT_FALSE(QFileInfo::exists(secondFile));
    EXPECT_TRUE(c.chatHistory().isEmpty());
}

TEST_F(ChatTest, AllowRunsTheActionAndDenyOnlyRemovesItsCard)
{
    ASSERT_TRUE(Fixtures::writeFile(home.file("a.txt"), "a"));
    ChatController& c = makeChat();
    // Each line that reads as a command gives its own card, in the order typed.
    c.sendChat(QStringLiteral("Open file: ~/a.txt\nOpen file: ~/b.txt"));
    ASSERT_EQ(c.pendingActions().size(), 2);
    // Copies, because denying or running an action removes its card from the list these come from.
    const AgentAction first = c.pendingActions()[0];
    const AgentAction second = c.pendingActions()[1];

    c.denyAction(second);
    ASSERT_EQ(c.pendingActions().size(), 1);
    EXPECT_EQ(c.chatHistory().size(), 1);

    c.runAction(first);
    // The card goes at once; the report of the action follows later as a turn of its own.
    EXPECT_TRUE(c.pendingActions().isEmpty());
    ASSERT_TRUE(waitFor([&] { return c.chatHistory().size() == 2; }));
    const ChatTurn& turn = c.chatHistory()[1];
    EXPECT_TRUE(turn.content.startsWith("Executed: Open file: ~/a.txt\n\n")) << turn.content.toStdString();
    // Some outcome must follow the heading. Its wording is left open here.
    EXPECT_GT(turn.content.size(), QStringLiteral("Executed: Open file: ~/a.txt\n\n").size());
    EXPECT_EQ(turn.role, ChatRole::assistant);
    // The tilde is resolved to the home folder before the launcher gets the path.
    EXPECT_EQ(launcher.opened, QStringList{home.file("a.txt")});
    // Scripts are to run in the vault root, which the controller has handed to the executor.
    EXPECT_EQ(AgentExecutor::workingDirectory(), std::optional<QString>(root()));
    EXPECT_EQ(blocks(read(*c.sessionFile())), 2);
}

TEST_F(ChatTest, TheRecordOfAScriptShowsTheScriptThatRan)
{
    ChatController& c = makeChat();
    // Title and body differ on purpose: the record has to name the command that ran, not the label
    // the card came with.
    c.sendChat(QStringLiteral(R"({"action":"run_script","title":"List files","body":"echo ran"})"));
    ASSERT_EQ(c.pendingActions().size(), 1);
    const AgentAction script = c.pendingActions()[0];
    c.runAction(script);
    c.runAction(script);  // a card already answered runs nothing more
    ASSERT_TRUE(waitFor([&] { return c.chatHistory().size() == 2; }));
    EXPECT_EQ(c.chatHistory()[1].content, "Executed: Run script: echo ran\n\nExit code 0\nran\n");
    // Leaves time for a second run, had one started, to add its report.
    settle(100);
    EXPECT_EQ(c.chatHistory().size(), 2);

    // Allowed, then another chat before the script ends: the report goes to the chat that allowed it.
    c.sendChat(QStringLiteral("Run script: echo later"));
    // Copied before newSession, which leaves the chat without a file.
    const QString file = *c.sessionFile();
    c.runAction(c.pendingActions()[0]);
    c.newSession();
    ASSERT_TRUE(waitFor([&] { return read(file).contains("Executed: Run script: echo later"); }));
    EXPECT_TRUE(c.chatHistory().isEmpty());
    // The report goes to the file of the old chat and must not start one for the new chat.
    EXPECT_FALSE(c.sessionFile());
}

TEST_F(ChatTest, TheScopeNamesTheComparedFiles)
{
    const auto file = [](const QString& name) {
        VaultFile f;
        f.filename = name;
        return f;
    };
    struct Row {
        QStringList names;
        std::optional<QString> scope;
    };
    // Folders and a prefix of eight hex digits with an underscore are dropped, capitals and
    // full-width digits included. Four digits, nine digits or a letter g keep the name whole, and
    // only the first prefix goes, so c_d.txt keeps its underscore. A single file makes no
    // comparison and has no scope.
    const QList<Row> rows{
        {{"0a1b2c3d_a.pdf", "b.png"}, QStringLiteral("Reading 2 files together: a.pdf · b.png")},
        {{"2024_report.pdf", "0a1b2c3g_x.pdf"}, QStringLiteral("Reading 2 files together: 2024_report.pdf · 0a1b2c3g_x.pdf")},
        {{"vault/2024/05/ABCDEF01_c_d.txt", QStringLiteral("０ａ１ｂ２ｃ３ｄ_x.pdf"), "0a1b2c3d4_y.pdf"},
         QStringLiteral("Reading 3 files together: c_d.txt · x.pdf · 0a1b2c3d4_y.pdf")},
        {{"0a1b2c3d_a.pdf"}, std::nullopt},
    };
    ChatController& c = makeChat();
    for (const Row& row : rows) {
        compared.clear();
        for (const QString& name : row.names) compared.append(file(name));
        // The scope text is worked out on request, so a changed selection needs this call.
        c.refreshScope();
        EXPECT_EQ(c.scopeText(), row.scope);
    }
    compared = {file("a"), file("b")};
    c.refreshScope();
    // Clears the selection itself along with the text.
    c.clearScope();
    EXPECT_TRUE(compared.isEmpty());
    EXPECT_EQ(c.scopeText(), std::nullopt);
}

TEST_F(ChatTest, QuestionsReadTheFilesOfTheSelectionOrTheWholeVault)
{
    VaultFile a;
    a.id = 1;
    a.filename = "a.txt";
    VaultFile b = a;
    b.id = 2;
    vault->setFiles({a, b});
    visible = {b};
    compared = {a};
    ChatController& c = makeChat();
    c.setDeepMode(true);
    c.sendChat(QStringLiteral("q1"));
    // Without a selected tag the request takes the whole vault, although just one file is visible.
    EXPECT_EQ(lastCall().request.files.size(), 2);
    EXPECT_TRUE(lastCall().request.deep);
    EXPECT_EQ(lastCall().request.focusFiles.size(), 1);
    // A selected tag narrows the request to the visible files, here b alone.
    selectedTags = {"x"};
    c.sendChat(QStringLiteral("q2"));
    ASSERT_EQ(lastCall().request.files.size(), 1);
    EXPECT_EQ(lastCall().request.files[0].id, 2);
    // Lets both roads run out, so that no question is still open when the fixture goes.
    for (auto& call : road->calls) call->released = 9;
    ASSERT_TRUE(waitFor([&] { return !c.asking(); }));
}

// Fixes the local time zone for tests that print clock times. TZ belongs to the whole process, so
// the old value is put back afterwards. In May this zone is three hours behind UTC, so a time
// shown in UTC would read 12:05:03 where 09:05:03 is expected.
class ChatClockTest : public ChatTest {
protected:
    void SetUp() override
    {
        ChatTest::SetUp();
        const char* tz = std::getenv("TZ");
        // Copied, since the pointer from getenv may not survive the next change of the
        // environment. An unset TZ is kept apart from an empty one, because the two mean different
        // things.
        m_savedTz = tz ? std::optional<QByteArray>(tz) : std::nullopt;
        qputenv("TZ", "America/Sao_Paulo");
        // The C library takes up a changed TZ after this call.
        tzset();
    }
    void TearDown() override
    {
        if (m_savedTz) qputenv("TZ", *m_savedTz);
        else qunsetenv("TZ");
        tzset();
        ChatTest::TearDown();
    }
    std::optional<QByteArray> m_savedTz;
};

TEST_F(ChatClockTest, TheTranscriptListsEveryTurnWithItsTimeAndCitations)
{
    const QDate day(2024, 5, 1);
    ChatTurn question = ChatTurn::make(ChatRole::user, "What is in a?", AppLanguage::en, QDateTime(day, QTime(9, 5, 3)));
    ChatTurn answer =
        ChatTurn::make(ChatRole::assistant, "It holds notes.", AppLanguage::en, QDateTime(day, QTime(9, 5, 10)), "cloud");
    answer.citations = {AskCitation{std::nullopt, QStringLiteral("vault/2024/05/a.pdf"), {}}};
    const QString file = root() + "/research/s.md";
    ASSERT_TRUE(QDir().mkpath(root() + "/research"));
    // The turns go through the file and back, so the test covers reading them as well as listing
    // them.
    ChatStore::append(question, file, AppLanguage::en);
    ChatStore::append(answer, file, AppLanguage::en);
    ChatController& c = makeChat();
    c.loadSession(file);
    const QStringList lines = c.conversationTranscript().split(u'\n');
    // Fourteen lines and an empty last element, which split makes from the closing newline.
    ASSERT_EQ(lines.size(), 15) << c.conversationTranscript().toStdString();
    // The time in the heading comes from the running clock, so its form is checked here and the
    // line itself is reused in the expected list.
    EXPECT_TRUE(QRegularExpression("^> \\d\\d:\\d\\d:\\d\\d$").match(lines[2]).hasMatch());
    const QStringList expected{"# AI Assistant session", "", lines[2], "",
                               "## 09:05:03 · Me", "", "What is in a?", "",
                               "## 09:05:10 · AI Assistant · cloud", "", "It holds notes.", "",
                               "Citations", "- `vault/2024/05/a.pdf`", ""};
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(c.conversationTranscript().endsWith("\n\n"));
}

TEST_F(ChatTest, TheEngineLabelFollowsTheEngineAndItsModel)
{
    ChatController& c = makeChat();
    LLMSettings s = LLMSettingsStore::shared().settings();
    struct Row {
        const char* engine;
        QString model;
        QString local;
        QString label;
    };
    // A cloud engine shows its model, or "cloud" without one, and an unknown type is treated
    // alike. The local label ignores the cloud model and keeps its trailing space when no local
    // model is set.
    for (const Row& row : {Row{"cloud", "", "x", "cloud"}, Row{"cloud", "gpt-x", "x", "gpt-x"},
                           Row{"weird", "", "", "cloud"}, Row{"local", "gpt-x", "", "local "},
                           Row{"local", "", "qwen", "local qwen"}}) {
        AIServiceManager::shared().setEngineTypeRaw(QString::fromLatin1(row.engine));
        s.model = row.model;
        s.localChatModel = row.local;
        LLMSettingsStore::shared().setSettings(s);
        EXPECT_EQ(c.currentEngineLabel(), row.label) << row.engine;
    }
}

}  // namespace
