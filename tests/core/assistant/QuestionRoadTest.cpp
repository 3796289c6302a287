/*
 * Follows whole questions from ask to the finished AskResult, against a temporary workspace and a
 * fake model server. Each test adds documents, registers the replies the server should give, asks,
 * and then checks both the answer and the requests that arrived. In this way it pins which
 * questions are answered locally, what goes into the prompt, and how failures, repairs and stops
 * end. Because the request log is part of the result, a road that should need no model is proved
 * by a count of zero.
 */
#include "assistant/PlivetPrompts.h"
#include "assistant/PlivetSkills.h"

#include "AskFixture.h"

#include <QRegularExpression>

namespace {

using Response = FakeModelServer::Response;
using QuestionRoadTest = AskTest;

// Each paragraph is a short label and 300 filler characters. Twelve of them with the word "alpha"
// come to about 3,800 characters, long enough for a context budget to make a difference.
QString paragraphs(const QString& word, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) out.append(QStringLiteral("%1 paragraph %2 ").arg(word).arg(i) + QString(300, u'x'));
    return out.join("\n\n");
}

// Fifty paragraphs of sentences that share no word with the questions asked of them, with
// `answer` as the seventh sentence of paragraph `at`: some 14,000 characters.
QStringList prose(const QString& answer, int at)
{
    // The sixteen nouns and eight verbs match the remainders taken below; a list of another length
    // needs those numbers changed too.
    static const QStringList nouns{"copper", "lantern", "meadow", "orchard", "quarry", "village", "wagon", "cellar",
                                   "valley", "forest", "candle", "basket", "harvest", "shepherd", "weaver", "carpenter"};
    static const QStringList verbs{"holds", "keeps", "crosses", "mends", "carries", "paints", "counts", "builds"};
    QStringList out;
    for (int p = 0; p < 50; ++p) {
        QStringList sentences;
        for (int i = 0; i < 6; ++i) {
            // k numbers the sentences from 0 to 299 over all paragraphs. For k = 0 the sentence is
            // "A copper holds a orchard beside a lantern forest."
            const int k = p * 6 + i;
            sentences.append(QStringLiteral("A %1 %2 a %3 beside a %4 %5.")
                                 .arg(nouns[k % 16], verbs[k % 8], nouns[(k * 5 + 3) % 16], nouns[(k * 7 + 1) % 16],
                                      nouns[(k / 16 + 9) % 16]));
        }
        // An `at` outside 0 to 49 would leave the answer out without any error.
        if (p == at) sentences.append(answer);
        out.append(sentences.join(' '));
    }
    return out;
}

// Text goes in unescaped, so a paragraph must not contain "<" or "&", least of all in the book,
// where the chapter is XML.
QString markup(const QStringList& paragraphs)
{
    QString body;
    for (const QString& p : paragraphs) body += "<p>" + p + "</p>\n";
    return body;
}

QByteArray webPage(const QString& title, const QStringList& paragraphs)
{
    return ("<!DOCTYPE html>\n<html><head><title>" + title + "</title><style>p { margin: 0 }</style></head>\n<body>\n" +
            markup(paragraphs) + "</body></html>\n")
        .toUtf8();
}

// A book of one chapter, made as a real EPUB archive.
QByteArray book(const QString& path, const QString& title, const QStringList& paragraphs)
{
    // The three parts refer to each other: the container names the package path, the manifest
    // names the chapter file, and the spine repeats the item id "c1". Renaming one means renaming
    // its counterpart and the zip entry.
    const QByteArray container =
        "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
        "</container>";
    const QByteArray package =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" + title.toUtf8() + "</dc:title></metadata>"
        "<manifest><item id=\"c1\" href=\"chapter1.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine><itemref idref=\"c1\"/></spine></package>";
    const QByteArray chapter = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
                               title.toUtf8() + "</title></head><body>\n" + markup(paragraphs).toUtf8() + "</body></html>";
    // The mimetype entry stands first, as the EPUB container format asks.
    EXPECT_TRUE(Fixtures::makeZip(path, {{"mimetype", "application/epub+zip"},
                                         {"META-INF/container.xml", container},
                                         {"OEBPS/content.opf", package},
                                         {"OEBPS/chapter1.xhtml", chapter}}));
    // Returns the bytes of the archive, since imported takes the content and not the path.
    return Fixtures::readFile(path);
}

TEST_F(QuestionRoadTest, EmptyQuestionsAndEmptyWorkspaces)
{
    // A question of white space only has no language to detect, so the reply uses the language
    // that was passed in, here Japanese.
    const auto blank = run(VaultAsker::ask(" \n ", {}, ws.root(), AppLanguage::ja, cloud, nullptr, {}, {}, false));
    EXPECT_EQ(blank.value->answer, L10n::t("ask.emptyQuestion", AppLanguage::ja));
    EXPECT_EQ(blank.value->language, AppLanguage::ja);

    // Routing comes before loading: a greeting in an empty workspace gets the greeting.
    cloud.apiKey = "";
    EXPECT_EQ(ask("hello").answer, VaultAsker::greetingText(AppLanguage::en));
    // This question is no greeting, so the notes are loaded, none are found, and the fixed
    // sentence comes back.
    EXPECT_EQ(ask("what does the budget say").answer, "No readable notes in current scope.");
    // Counts over the whole test: neither the blank question, the greeting nor the empty workspace
    // reached a model.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(QuestionRoadTest, FindFilesListsTwentyOfTwentyFive)
{
    // All 25 files match by name, tag and text, so the limit of twenty is the only reason that
    // five are missing from the list.
    for (int i = 0; i < 25; ++i)
        ws.document(i + 1, QStringLiteral("invoice-%1.txt").arg(i), {"invoice"}, "An invoice.");
    const AskResult r = ask("find files about invoice");
    EXPECT_EQ(r.mode, "findFiles");
    const QStringList lines = r.answer.split('\n');
    EXPECT_EQ(lines.first(), "Found 25 matching files:");
    // One line per shown file (a snippet may run over a line feed of its note).
    EXPECT_EQ(lines.filter(QRegularExpression("^- invoice-\\d+\\.txt · ")).size(), 20);
    // Guards the index from the end used in the next check.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 2], "…and 5 more not listed");
    EXPECT_EQ(lines.last(), L10n::t("ask.findFilesHint", AppLanguage::en));
    // Citations follow the files shown, not the 25 found.
    EXPECT_EQ(r.citations.size(), 20);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(QuestionRoadTest, OnlyRequestsToFindFilesAreAnsweredByAFileList)
{
    // Every stored path holds "doc".
    ws.document(1, "docs-invoice-march.txt", {"invoice"}, "Invoice for March.");
    ws.document(2, "docs-scan.pdf", {"发票"}, "增值税发票。");
    ws.document(3, "docs-python-types.md", {"python"}, "Python data types.");
    ws.document(4, "docs-memory-closure.md", {"memory"}, "Closures capture variables.");
    // Questions that are not file searches go on to the model, so a reply has to be ready for
    // them.
    server.on("POST", kCloudChat, chatReply(R"({"answer":"A model answer."})"));
    // The files found, none when the question is to be answered.
    const std::pair<const char*, QList<qint64>> table[] = {
        {"How do I allocate a closure in memory?", {}},  // "allocate" holds "locate"
        {"Python 有哪些数据类型？", {}},
        {"Do you look forward to the trip?", {}},  // "look forward" is no "look for"
        // The lexicon makes both files invoices (发票).
        {"find my invoices", {1, 2}},
        {"哪些文件提到发票", {1, 2}},
    };
    for (const auto& [question, found] : table) {
        SCOPED_TRACE(question);
        const AskResult r = ask(question);
        // An empty list means only that the question must not end as a file search; what the model
        // road cites is not checked here.
        if (found.isEmpty()) {
            EXPECT_NE(r.mode, "findFiles");
            continue;
        }
        EXPECT_EQ(r.mode, "findFiles");
        QList<qint64> cited;
        // A citation without a file id becomes -1, which no row expects, so it fails the
        // comparison and cannot be overlooked. The order of the ids is compared too.
        for (const AskCitation& c : r.citations) cited.append(c.fileID.value_or(-1));
        EXPECT_EQ(cited, found);
    }
}

TEST_F(QuestionRoadTest, OneLineWebPagesAndBooksReachThePrompt)
{
    // Pages and chapters read as one line each, far longer than the whole context budget.
    const QString ferry = "In winter the ferry timetable changes to two crossings a day.";
    const QString lighthouse = "The lighthouse keeper notes the winter tides every evening.";
    // The answer sits in paragraph 30 of 50, far from the start, so a prompt that merely cut off
    // the beginning of the page would not contain it.
    ws.imported(1, "harbour-guide.html", {"travel"}, webPage("Harbour guide", prose(ferry, 30)));
    const VaultFile river = ws.imported(2, "river-book.epub", {"book"}, book(home.file("river.epub"), "River book",
                                                                            prose(lighthouse, 35)));
    ws.document(3, "packing-list.txt", {"travel"}, "Boots, a scarf and a thermos.");
    const QList<WorkplaceMemory::Entry> entries = WorkplaceMemory::load(ws.root(), ws.files(), &lexicon);
    ASSERT_EQ(entries.size(), 3);
    // Looks at the first two entries only, the page and the book; the packing list is short and
    // has no such long line.
    for (int i = 0; i < 2; ++i) {
        const QStringList lines = entries[i].text.split('\n');  // the note's title line, then the text
        ASSERT_EQ(lines.size(), 3);
        // Confirms the premise of the test: if the reader began to break lines between paragraphs,
        // the later checks would no longer exercise one very long line.
        ASSERT_GT(lines.last().size(), 13000);
    }

    server.on("POST", kCloudChat, chatReply(R"({"answer":"Two crossings a day."})"));
    const QString q = "What does the harbour guide say about the winter ferry timetable?";
    // The page must rank first, otherwise the prompt checks below would be testing the ranking and
    // not the cutting.
    ASSERT_EQ(PlivetSkills::retrieve(q, entries, &lexicon).first().entry.fileID, 1);
    // Counts distinct files by the file_id lines in the prompt. A set is used because one file may
    // appear with several pieces.
    auto shownFiles = [](const QString& prompt) {
        QSet<QString> ids;
        for (const QRegularExpressionMatch& m : QRegularExpression("\nfile_id: (\\d+)\n").globalMatch(prompt))
            ids.insert(m.captured(1));
        return ids.size();
    };

    EXPECT_EQ(ask(q).answer, "Two crossings a day.");
    const QString plain = lastUserMessage(kCloudChat);
    EXPECT_TRUE(plain.contains(ferry));
    // The number announced to the model must equal the number of files it can actually see, even
    // when the budget leaves some out.
    EXPECT_TRUE(plain.contains(QStringLiteral("selected the %1 most relevant.").arg(shownFiles(plain))));

    // The selected book shows its own best piece, not only its title lines.
    ask(q, {river});
    // The index 1 picks the second request, the one made with the focus file.
    const QString focused = lastUserMessage(kCloudChat, 1);
    // The book's sentence shares "winter" with the question, which makes it the best piece of a
    // book that does not answer the question.
    EXPECT_TRUE(focused.contains(lighthouse));
    // Selecting the book does not shut out the page, whose passage is still in the prompt.
    EXPECT_TRUE(focused.contains(ferry));
    EXPECT_TRUE(focused.contains(QStringLiteral("selected the %1 most relevant.").arg(shownFiles(focused))));
}

TEST_F(QuestionRoadTest, AskingBackWithoutCloudSettingsTheLocalModelOtherwise)
{
    // Eight equally good files make the scope broad, which is what leads to asking back when no
    // model can be called.
    for (int i = 0; i < 8; ++i) ws.document(i + 1, QStringLiteral("trip-%1.txt").arg(i), {"trip"}, "The trip to Kyoto.");
    cloud.apiKey = "";
    const AskResult clarify = ask("kyoto trip schedule");
    EXPECT_EQ(clarify.mode, "clarify");
    EXPECT_EQ(clarify.answer, "Scope is broad. Choose one:");
    EXPECT_EQ(clarify.options.size(), 5);
    EXPECT_EQ(server.requestCount(), 0);

    // Only the provider changes; the question and the files stay. With a local model the broad
    // scope is answered and no longer turned into options.
    useLocal();
    server.on("POST", kNativeChat, nativeReply("Kyoto, in May."));
    const AskResult local = ask("kyoto trip schedule");
    EXPECT_EQ(local.answer, "Kyoto, in May.");
    ASSERT_EQ(server.requests(kNativeChat).size(), 1);
    // A local model gets the action block made of phrases, and it has to be the very end of the
    // system message.
    EXPECT_TRUE(systemMessage(kNativeChat).endsWith(PlivetPrompts::localActionBlock()));
}

TEST_F(QuestionRoadTest, AnswersWithoutAModelWhenTheCloudIsNotConfigured)
{
    ws.document(1, "plan.txt", {"plan"}, "The plan for spring.");
    cloud.apiKey = "";
    const AskResult r = ask("how many files are there");
    // The count comes from the file list alone. The note about the missing configuration goes in
    // front, set off by a blank line.
    EXPECT_EQ(r.answer, L10n::t("ask.mockNote", AppLanguage::en) + "\n\nThere are 1 files in current scope.");
    EXPECT_EQ(r.mode, "answer");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(QuestionRoadTest, ASummaryOverWeakHitsReadsTheTwelveNewest)
{
    // Two-digit names run from n00 to n14 with ids 1 to 15, so the number in the text is always
    // one less than the id.
    for (int i = 0; i < 15; ++i)
        ws.document(i + 1, QStringLiteral("n%1.txt").arg(i, 2, 10, QLatin1Char('0')), {}, QStringLiteral("note body %1").arg(i));
    server.on("POST", kCloudChat, chatReply(R"({"mode":"answer","answer":"A summary."})"));
    const AskResult r = ask("summary of everything");
    EXPECT_EQ(r.answer, "A summary.");
    const QString user = lastUserMessage(kCloudChat);
    // The prompt states all 15 notes although only twelve are included.
    EXPECT_TRUE(user.contains("Read 15 workplace notes"));
    // The twelve newest by id, whole, and not the three oldest.
    EXPECT_TRUE(user.contains("note body 14"));
    // Ids 15 down to 4 are the twelve newest, so "note body 3" is the oldest still included and
    // bodies 0, 1 and 2 are left out.
    EXPECT_TRUE(user.contains("note body 3"));
    EXPECT_FALSE(user.contains("note body 2\n"));
    // Every note shown to the model is cited, and none of those left out.
    EXPECT_EQ(r.citations.size(), 12);
    EXPECT_EQ(server.requests(kCloudChat).first().json().value("max_tokens"), QJsonValue(2000));
}

TEST_F(QuestionRoadTest, FocusFilesSetTheScopeTheHintAndTheBudget)
{
    QList<VaultFile> focus;
    // The notes must be long enough for the budget to cut them. With short texts two budgets would
    // give the same context, and the negative checks below would fail.
    for (int i = 0; i < 5; ++i) focus.append(ws.document(i + 1, QStringLiteral("doc%1.md").arg(i), {}, paragraphs("alpha", 12)));
    server.on("POST", kCloudChat, chatReply(R"({"answer":"Read."})"));
    const QString q = "what do these say about alpha";

    // Rebuilds the expected context with the same select and packChunks calls, so a match proves
    // the scope, the budget and the limit of 14 passed by the code under test. Each entry must
    // carry a file id, since it is dereferenced unchecked.
    auto expectedContext = [&](const QList<VaultFile>& files, int budget) {
        QSet<qint64> ids;
        for (const VaultFile& f : files) ids.insert(f.id);
        QList<WorkplaceMemory::Entry> entries;
        for (const WorkplaceMemory::Entry& e : WorkplaceMemory::load(ws.root(), ws.files(), &lexicon))
            if (ids.contains(*e.fileID)) entries.append(e);
        return WorkplaceMemory::packChunks(WorkplaceMemory::select(q, entries, std::nullopt, ids, budget, 14));
    };

    ask(q, focus.mid(0, 2));
    const QString two = lastUserMessage(kCloudChat);
    EXPECT_TRUE(systemMessage(kCloudChat).contains(PlivetPrompts::crossDocumentBlock()));
    EXPECT_TRUE(two.contains("Focus files for this round (2): doc0.md ｜ doc1.md."));
    EXPECT_TRUE(two.contains(PlivetPrompts::crossDocumentHint({"doc0.md", "doc1.md"})));
    EXPECT_TRUE(two.contains(expectedContext(focus.mid(0, 2), 8000)));
    // The larger budget must not match. Together with the line above, this fixes 8000 for two
    // files and not merely some lower bound.
    EXPECT_FALSE(two.contains(expectedContext(focus.mid(0, 2), 10000)));

    ask(q, focus);
    const QString five = lastUserMessage(kCloudChat, 1);
    // Five focus files raise the budget to 12000, and again the next larger value is excluded.
    EXPECT_TRUE(five.contains(expectedContext(focus, 12000)));
    EXPECT_FALSE(five.contains(expectedContext(focus, 14000)));

    // One focus file: its name without the hash prefix; a prefix of seven characters stays.
    ask(q, focus.mid(0, 1));
    EXPECT_TRUE(lastUserMessage(kCloudChat, 2).contains("The user has selected the file “doc0.md”"));
    // The cross-document block belongs to comparisons, so a single focus file goes without it.
    EXPECT_FALSE(systemMessage(kCloudChat, 2).contains(PlivetPrompts::crossDocumentBlock()));
    // Only the display name changes in this copy; id and paths still lead to the same note.
    VaultFile oddName = focus[0];
    oddName.filename = "abcdef0_doc0.md";
    ask(q, {oddName});
    EXPECT_TRUE(lastUserMessage(kCloudChat, 3).contains("“abcdef0_doc0.md”"));
}

TEST_F(QuestionRoadTest, RepliesThatAreNotEnvelopes)
{
    // Ids are one higher than the number in the name: garden-3.txt has id 4. The checks below rest
    // on this offset.
    for (int i = 0; i < 7; ++i) ws.document(i + 1, QStringLiteral("garden-%1.txt").arg(i), {"garden"}, "Tomatoes in the garden.");
    // More than five hits: the reply is still the answer, citing the files it names.
    const struct {
        const char* reply;
        // In the second row the reply names garden-5 before garden-1, yet the ids come back as 2
        // and 6, so the order of the text is not kept. A file counts as named even behind a folder
        // path.
        QList<qint64> cited;
    } table[] = {
        {"Plain text about tomatoes [source: garden-3.txt -> tags]", {4}},
        {"Tomatoes, as garden-5.txt and vault/2024/05/garden-1.txt say.", {2, 6}},
        {"Tomatoes, mostly.", {}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.reply);
        // Clears the previous row's reply, so that each pass is answered by its own.
        server.reset();
        server.on("POST", kCloudChat, chatReply(c.reply));
        const AskResult r = ask("what grows in the garden this year, tomatoes or beans or something else");
        // The reply is passed on unchanged, source mark included, and the mode stays "answer"
        // where seven hits could otherwise lead to options.
        EXPECT_EQ(r.answer, c.reply);
        EXPECT_EQ(r.mode, "answer");
        EXPECT_TRUE(r.options.isEmpty());
        QList<qint64> cited;
        for (const AskCitation& citation : r.citations) cited.append(citation.fileID.value_or(-1));
        EXPECT_EQ(cited, c.cited);
    }
}

TEST_F(QuestionRoadTest, KnowledgeIsNotGroundedAndAnswersAre)
{
    ws.document(1, "budget.txt", {"budget"}, "The budget is 1200 euros.");
    // The 15% appears in no note, but the mode "knowledge" exempts the answer from the number
    // check and from citations.
    server.on("POST", kCloudChat, chatReply(R"({"mode":"knowledge","answer":"Budgets often run 15% over."})"));
    const AskResult knowledge = ask("what about the budget");
    EXPECT_EQ(knowledge.mode, "knowledge");
    EXPECT_TRUE(knowledge.citations.isEmpty());
    EXPECT_TRUE(knowledge.unverified.isEmpty());

    server.reset();
    // The note says 1200, so 4800 is a number the check must report.
    server.on("POST", kCloudChat, chatReply(R"({"mode":"answer","answer":"The budget is 4800 euros."})"));
    // Output is captured around this one question only, and the comparison covers all of it:
    // anything else printed to standard output during the call would fail the test.
    testing::internal::CaptureStdout();
    const AskResult checked = ask("what about the budget");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(checked.unverified.isEmpty());
    EXPECT_EQ(out, ("[Plivet][Grounding] 语料中找不到的数值: " + checked.unverified.join(", ") + "\n").toStdString());
    EXPECT_EQ(checked.citations.size(), 1);
    EXPECT_FALSE(checked.nextSteps.isEmpty());
}

TEST_F(QuestionRoadTest, AMissingCloudModelIsRepairedAndSavedAfterSuccess)
{
    ws.document(1, "budget.txt", {"budget"}, "The budget is 1200 euros.");
    cloud.model = "gone-model";
    server.on("GET", "/v1/models", modelList({"gpt-4o-mini"}));
    // The reply depends on the model named in the request: the old name gets a 404 with
    // model_not_found, any other gets an answer. One handler thus serves both the first try and
    // the repeated one.
    server.on("POST", kCloudChat, [](const FakeModelServer::Request& r) {
        return r.json().value("model") == QJsonValue("gone-model")
                   ? Response::json(QJsonObject{{"error", QJsonObject{{"code", "model_not_found"}}}}, 404)
                   : chatReply(R"({"answer":"It is 1200 euros."})");
    });
    EXPECT_EQ(ask("what about the budget").answer, "It is 1200 euros.");
    // Exactly two chat requests: the failed one and the one with the model taken from the list.
    EXPECT_EQ(server.requests(kCloudChat).size(), 2);
    // The replacement is written to the shared settings, so later questions can start with a model
    // that exists.
    EXPECT_EQ(LLMSettingsStore::shared().settings().model, "gpt-4o-mini");

    server.reset();
    server.on("POST", kCloudChat, Response::text("down", 500));
    const AskResult failed = ask("what about the budget");
    // A failed call does not throw out of ask; its message becomes the answer text.
    EXPECT_TRUE(failed.answer.startsWith("Model call failed: ")) << failed.answer.toStdString();
}

TEST_F(QuestionRoadTest, AFailedStreamIsAnsweredWholeWithoutCallbacks)
{
    ws.document(1, "budget.txt", {"budget"}, "The budget is 1200 euros.");
    useLocal();
    // Replies registered for the same path are used in order: the streaming request gets the 500,
    // the following one the whole answer.
    server.on("POST", kNativeChat, Response::text("no stream here", 500));
    server.on("POST", kNativeChat, nativeReply(R"({"answer":"Whole answer."})"));
    QStringList deltas;
    // A coroutine lambda keeps its captures in the closure, not in its own frame, so the closure
    // must stay alive until the task ends. The list is captured by reference and outlives the
    // call.
    const AskResult r = ask("what about the budget", {}, {}, [&deltas](QString piece) -> QCoro::Task<void> {
        deltas.append(piece);
        co_return;
    });
    EXPECT_EQ(r.answer, "Whole answer.");
    // Neither the error body nor the whole answer of the second request may arrive as a piece.
    EXPECT_TRUE(deltas.isEmpty());
    const auto calls = server.requests(kNativeChat);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].json().value("stream"), QJsonValue(true));
    // The second request turns streaming off, so it is a real change of method and not just
    // another try.
    EXPECT_EQ(calls[1].json().value("stream"), QJsonValue(false));
}

TEST_F(QuestionRoadTest, AStopWhileStreamingGivesAnEmptyAnswer)
{
    ws.document(1, "budget.txt", {"budget"}, "The budget is 1200 euros.");
    useLocal();
    // The answer is split into three pieces before the closing line, so a stop after the first one
    // leaves something to be cut off.
    server.on("POST", kNativeChat,
              Response::lines({streamLine("The budget"), streamLine(" is"), streamLine(" 1200."), streamLine("", {}, true)}, 150));
    CancelToken stop;
    QStringList deltas;
    // The token is captured by value, while another copy goes to ask. The test works because
    // copies share one state, so cancelling either stops the call.
    const AskResult r = ask("what about the budget", {}, {}, [&deltas, stop](QString piece) -> QCoro::Task<void> {
        deltas.append(piece);
        stop.cancel();
        co_return;
    }, stop);
    // The piece already delivered is not kept as a partial answer; text and citations are both
    // empty.
    EXPECT_EQ(r.answer, "");
    EXPECT_EQ(r.mode, "answer");
    EXPECT_TRUE(r.citations.isEmpty());
    // The stop takes effect at once: after the callback that cancelled, no further piece is
    // delivered.
    EXPECT_EQ(deltas, QStringList{"The budget"});
    // A stop is not treated as a failed stream, so there is no second request for the whole
    // answer.
    EXPECT_EQ(server.requests(kNativeChat).size(), 1);
}

}  // namespace
