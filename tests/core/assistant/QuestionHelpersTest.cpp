/*
 * Tests the parts of question answering that need no model: building the message list, the word
 * tests that classify a question, photo counting, local answers, the fallback result, the number
 * check, and the recognition of oversized prompts. Most inputs are made in memory by hit and file,
 * with paths that do not exist, so the results depend on the arguments and not on the disk. Photo
 * counting is the exception and uses a real temporary workspace. Expected answers are compared as
 * whole sentences, so a change of wording shows up here.
 */
#include "assistant/ChatTurn.h"
#include "assistant/PlivetSkills.h"
#include "assistant/VaultAsker.h"
#include "assistant/WorkplaceMemory.h"
#include "engines/NetworkError.h"
#include "tagging/PlivetLexicon.h"
#include "vault/TagStat.h"

#include "MemoryFixture.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using PlivetSkills::RankedHit;

// The default score stands for a strong hit; tests that want weak evidence pass 0.
RankedHit hit(qint64 id, const QString& title, const QString& text, double score = 2)
{
    WorkplaceMemory::Entry e;
    e.fileID = id;
    e.title = title;
    e.vaultPath = "vault/" + title;
    e.text = text;
    return RankedHit{e, score};
}

VaultFile file(qint64 id, const QString& name, QStringList tags = {})
{
    // The physical path lies under "/nowhere", so a test using this file cannot quietly depend on
    // reading it.
    VaultFile f = VaultFile::located(id, "/nowhere/vault/" + name, "vault/" + name, "workplace/" + name + ".md");
    f.tags = std::move(tags);
    return f;
}

TEST(BuildMessages, TheLastTwentyTurnsBetweenSystemAndUser)
{
    QList<ChatTurn> history;
    // Even numbers are user turns and odd ones assistant turns, and each turn's content is its
    // number, so the position of the cut can be read off the result.
    for (int i = 0; i < 25; ++i)
        history.append(ChatTurn::make(i % 2 ? ChatRole::assistant : ChatRole::user, QString::number(i), AppLanguage::en, {}));
    const QList<ChatMessage> m = VaultAsker::buildMessages("sys", history, "question");
    // One system message, twenty turns and the question make 22. Of turns 0 to 24 the last twenty
    // start at 5, an odd number and so an assistant turn.
    ASSERT_EQ(m.size(), 22);
    EXPECT_EQ(m[0].role, "system");
    EXPECT_EQ(m[1].content, "5");
    EXPECT_EQ(m[1].role, "assistant");
    EXPECT_EQ(m[2].role, "user");
    // Turn 24 is a user turn as well, so two user messages stand next to each other; they are
    // neither merged nor dropped.
    EXPECT_EQ(m[21].role, "user");
    EXPECT_EQ(m[21].content, "question");
}

TEST(QuestionTests, WordLists)
{
    // The word tests ignore case, and the tag test also knows the Traditional Chinese word.
    EXPECT_TRUE(VaultAsker::looksFinancial("Total of my RECEIPTS"));
    EXPECT_TRUE(VaultAsker::looksLikeCount("How Many files"));
    EXPECT_TRUE(VaultAsker::asksAboutPhotos("any PNG here"));
    EXPECT_TRUE(VaultAsker::asksAboutTags("which 標籤"));
    EXPECT_FALSE(VaultAsker::looksFinancial("a plain question"));
    // A question that is not about money adds nothing to the prompt. Otherwise the block begins
    // with its own line feed, so it can be appended directly.
    EXPECT_EQ(VaultAsker::moneyPromptBlock("plain", AppLanguage::en), "");
    EXPECT_TRUE(VaultAsker::moneyPromptBlock("invoice total", AppLanguage::en).startsWith("\nWhen a calculation needs"));
}

class PhotoCountTest : public TempHomeTest {};

TEST_F(PhotoCountTest, CountsFromTheMemorysRecordWithoutReadingAgain)
{
    MemoryFixture ws(home.file("ws"));
    // The ids and counts matter below: pictures 1 to 3, the oddly named picture 4 and six
    // documents make ten files, with the pictures at the front of the list.
    for (int i = 0; i < 3; ++i) ws.picture(i + 1, QStringLiteral("p%1.jpg").arg(i), {}, "pic", "", "", "");
    const VaultFile scan = ws.picture(4, "scan.data", {}, "pic", "", "", "");
    for (int i = 0; i < 6; ++i) ws.document(i + 10, QStringLiteral("d%1.txt").arg(i), {}, "doc");
    // This load leaves the record that photoCount relies on, so it has to run before the picture
    // is removed.
    WorkplaceMemory::load(ws.root(), ws.files(), nullptr);
    // A picture under a name the extension test misses is known by its content at the last load;
    // it is not looked at again.
    ASSERT_TRUE(QFile::remove(scan.physicalURL));
    EXPECT_EQ(VaultAsker::photoCount(ws.files(), ws.root()), 4);
    EXPECT_EQ(VaultAsker::photoCount(ws.files(), QString()), 4);  // the workspace found from the file

    // The first four files are all pictures. When the scope holds nothing else, the total in
    // brackets is left out because it would repeat the count.
    const QList<VaultFile> photos = ws.files().mid(0, 4);
    EXPECT_EQ(VaultAsker::localAnswer("How many photos?", ws.files(), {}, AppLanguage::en, ws.root()),
              "There are 4 photos in current scope (10 total files).");
    EXPECT_EQ(VaultAsker::localAnswer("How many photos?", photos, {}, AppLanguage::en, ws.root()),
              "There are 4 photos in current scope.");
    // The question is Chinese but the answer is English: the language argument decides, not the
    // wording of the question.
    EXPECT_EQ(VaultAsker::localAnswer("一共多少张", ws.files(), {}, AppLanguage::en, ws.root()),
              "There are 4 photos in current scope (10 total files).");
    EXPECT_EQ(VaultAsker::statsBlock(ws.files(), AppLanguage::en, ws.root()), "Current scope: 10 files, 4 photos among them.");
}

TEST(LocalAnswer, MoneyCountsAndOverview)
{
    WorkplaceMemory::Entry yen, dollars;
    yen.title = "a";
    yen.text = "Paid ¥1200 for the hotel.";
    dollars.title = "b";
    dollars.text = "Dinner $45.50 total.";
    // "alpha" is on both files and must count once. The second name carries an eight-character
    // prefix, which the overview is expected to strip.
    const QList<VaultFile> files{file(1, "b.txt", {"zeta", "alpha"}), file(2, "12345678_c.txt", {"Beta", "alpha"})};
    // Amounts in two currencies are listed but never added up or converted, since no note gives a
    // rate.
    EXPECT_EQ(VaultAsker::localAnswer("total spend?", files, {yen, dollars}, AppLanguage::en, "/nowhere"),
              "Recognized 2 monetary amounts in the notes: ¥1200、$45.50. These span several currencies. Converting needs "
              "a rate: use one if a note states it, otherwise tell me the rate — I won't guess.");
    // With one currency the sentence about rates disappears, but the trailing space after the full
    // stop remains.
    EXPECT_EQ(VaultAsker::localAnswer("total spend?", files, {yen}, AppLanguage::en, "/nowhere"),
              "Recognized 1 monetary amounts in the notes: ¥1200. ");
    // Tags are sorted by character code, so the capital in "Beta" puts it before "alpha".
    EXPECT_EQ(VaultAsker::localAnswer("how many tags", files, {}, AppLanguage::en, "/nowhere"),
              "There are 3 tags in current scope: Beta、alpha、zeta");
    EXPECT_EQ(VaultAsker::localAnswer("how many files", files, {}, AppLanguage::en, "/nowhere"),
              "There are 2 files in current scope.");
    // A question that fits none of the special cases gets everything: counts, tags, display names
    // without the prefix, and the note text behind its title.
    EXPECT_EQ(VaultAsker::localAnswer("tell me", files, {yen}, AppLanguage::en, "/nowhere"),
              "Current scope: 2 files, 0 photos among them.\nTags: Beta、alpha、zeta\nFiles:\nb.txt\nc.txt\n"
              "a: Paid ¥1200 for the hotel.");
}

TEST(FallbackResult, Rules)
{
    // Score 0 makes this weak evidence, which matters only for questions that cannot be answered
    // from the file list.
    QList<RankedHit> weak{hit(1, "a.md", "alpha", 0)};
    const QList<VaultFile> files{file(1, "a.md")};
    // A count is answered despite the weak hit, because it needs only the files. The prefix is set
    // off by a blank line.
    const AskResult count = VaultAsker::fallbackResult("how many files", files, weak, AppLanguage::en, "Note.", "/nowhere");
    EXPECT_EQ(count.mode, "answer");
    EXPECT_EQ(count.answer, "Note.\n\nThere are 1 files in current scope.");

    // The same weak hit does not support a question of substance, so the mode changes and no next
    // steps are offered.
    const AskResult insufficient = VaultAsker::fallbackResult("why is the sky", files, weak, AppLanguage::en, "", "/nowhere");
    EXPECT_EQ(insufficient.mode, "insufficient");
    EXPECT_TRUE(insufficient.answer.startsWith("Insufficient files found"));
    EXPECT_TRUE(insufficient.nextSteps.isEmpty());

    // A body that already starts with the prefix is not prefixed twice.
    EXPECT_EQ(VaultAsker::fallbackResult("why is the sky", files, weak, AppLanguage::en, "Insufficient", "/nowhere").answer,
              insufficient.answer);

    // An empty question: the prefix alone; more than five hits ask back with five options.
    QList<RankedHit> many;
    // Seven strong hits are enough to ask back, and also show that the options stop at five.
    for (int i = 0; i < 7; ++i) many.append(hit(i + 1, QStringLiteral("f%1.md").arg(i), "x"));
    const AskResult reply = VaultAsker::fallbackResult("", {}, many, AppLanguage::en, "The model's words.", "");
    EXPECT_EQ(reply.answer, "The model's words.");
    EXPECT_EQ(reply.mode, "clarify");
    EXPECT_EQ(reply.options.size(), 5);
    EXPECT_TRUE(reply.nextSteps.isEmpty());
    // With two hits there is nothing to choose between. The mode stays "answer" even though the
    // text is empty.
    EXPECT_EQ(VaultAsker::fallbackResult("", {}, many.mid(0, 2), AppLanguage::en, "", "").answer, "");
    EXPECT_EQ(VaultAsker::fallbackResult("", {}, many.mid(0, 2), AppLanguage::en, "", "").mode, "answer");

    // A synthesis over strong hits.
    const AskResult table = VaultAsker::fallbackResult("timeline", {}, many.mid(0, 2), AppLanguage::en, "P", "");
    // "timeline" asks for a synthesis, so the two strong hits are laid out as a table below the
    // prefix.
    EXPECT_TRUE(table.answer.startsWith("P\n\n| date | path | tags | note |"));
}

TEST(Grounding, KnowledgeAnswersAreNotCheckedAndMissingNumbersArePrinted)
{
    // The 42% does not occur in the corpus text, yet it is not reported, because the answer opens
    // by declaring that it comes from the model's own knowledge.
    AskResult knowledge{"基于模型自身知识：\nThe rate is 42%.", {}, {}, {}, AppLanguage::en, "answer", {}, false};
    VaultAsker::applyGrounding(knowledge, "nothing");
    EXPECT_TRUE(knowledge.unverified.isEmpty());
    // Leading blank lines are skipped and the Traditional spelling counts too, but the declaration
    // must open the text. On a later line it has no effect.
    EXPECT_TRUE(VaultAsker::declaresKnowledge("\n\n基於模型自身知識\nx"));
    EXPECT_FALSE(VaultAsker::declaresKnowledge("x\n基于模型自身知识"));

    // 4821 is absent from the corpus, which has only 100, so it must be reported as unverified.
    AskResult r{"The invoice came to 4821 dollars.", {}, {}, {}, AppLanguage::en, "answer", {}, false};
    testing::internal::CaptureStdout();
    VaultAsker::applyGrounding(r, "The invoice came to 100 dollars.");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r.unverified.isEmpty());
    // The expected line is built from r.unverified, so the test does not fix how a number is
    // written, only that the printed list and the stored one agree.
    EXPECT_EQ(out, ("[Plivet][Grounding] 语料中找不到的数值: " + r.unverified.join(", ") + "\n").toStdString());
}

TEST(IsPromptTooLarge, Table)
{
    // Takes the error by value so that make_exception_ptr stores it under its own type, LLMError
    // or NetworkError, and handlers can tell the two apart.
    auto e = [](auto error) { return std::make_exception_ptr(error); };
    // Status and text count together: "rate_limit" makes a prompt too large at 429 but not at 500,
    // and a bad request qualifies only when its message says so. The last row is a null pointer,
    // which must give false without being rethrown.
    struct Case {
        std::exception_ptr error;
        bool tooLarge;
        const char* what;
    } cases[] = {
        {e(LLMError::http(413, "whatever")), true, "413"},
        {e(LLMError::http(400, "Request Too Large for model")), true, "too large at 400"},
        {e(LLMError::http(429, "Rate_Limit exceeded")), true, "rate_limit at 429"},
        {e(LLMError::of(LLMError::Kind::contextTooLong)), true, "context too long"},
        {e(LLMError::badRequest("Please reduce your message length")), true, "bad request saying so"},
        {e(LLMError::badRequest("invalid json")), false, "another bad request"},
        {e(LLMError::of(LLMError::Kind::rateLimited)), false, "429 as mapped"},
        {e(LLMError::http(500, "rate_limit")), false, "500 saying rate_limit"},
        {e(LLMError::serverError(500)), false, "server error"},
        {e(NetworkError(NetworkError::Code::timedOut, "slow")), false, "transport"},
        {nullptr, false, "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(VaultAsker::isPromptTooLarge(c.error), c.tooLarge) << c.what;
}

TEST(TagStats, KeyedByTermOrLowerCasedTag)
{
    PlivetLexicon lexicon;
    // Three spellings of one tag on two files: the count is 3 because occurrences are counted, not
    // files, and the first spelling becomes the name.
    const QList<VaultFile> files{file(1, "a", {"Zebra", "zebra"}), file(2, "b", {"ZEBRA", "qqxq-other"})};
    QList<TagStat> stats = VaultAsker::tagStats(files, lexicon);
    // Sorted here so that the checks do not depend on the order tagStats returns. A capital sorts
    // before lower case, which puts "Zebra" first.
    std::sort(stats.begin(), stats.end(), [](const TagStat& a, const TagStat& b) { return a.name < b.name; });
    ASSERT_EQ(stats.size(), 2);
    EXPECT_EQ(stats[0].name, "Zebra");
    EXPECT_EQ(stats[0].count, 3);
    EXPECT_EQ(stats[1].name, "qqxq-other");
    // The lexicon has no term for this tag, so its lower-cased text serves as the id.
    EXPECT_EQ(stats[1].canonicalId, "qqxq-other");
}

}  // namespace
