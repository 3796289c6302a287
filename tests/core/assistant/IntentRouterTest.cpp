/*
 * Table-driven checks of how a question is sorted before any search runs. Each question goes
 * through two independent functions: routeQuery picks the system, casual or vault road, and
 * synthesizerKind picks the synthesis form, or nothing. A second test pins the sizes of the
 * keyword tables behind the routing. A third takes the kind one step further, to the prompt text
 * synthesizerHint returns, and compares it with fixture files.
 */
#include "assistant/IntentRouter.h"
#include "assistant/PlivetSkills.h"

#include "PromptFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using Kind = PlivetSkills::SynthesizeKind;

// One row of the routing table. An empty kind is itself an expectation: synthesizerKind must
// return nullopt for that text.
struct Question {
    QString text;
    QueryIntent intent;
    std::optional<Kind> kind;
};

TEST(IntentRouter, RoutesAndKindsOfQuestions)
{
    // Rows sit close to the limits on purpose. A system phrase wins over a greeting in the same
    // text, as in "你好你能做什么", and the length limit on small talk does not hold for system phrases.
    // Blank text falls through to vault.
    const Question table[] = {
        {u"  Who   are\tYOU?  "_s, QueryIntent::system, std::nullopt},
        {u"hello"_s, QueryIntent::casual, std::nullopt},
        {u"othello"_s, QueryIntent::vault, std::nullopt},                      // no whole word
        {u"Hi there, how are you doing"_s, QueryIntent::vault, std::nullopt},  // 27 characters
        {u"good morning!"_s, QueryIntent::casual, std::nullopt},
        {u"which one is it"_s, QueryIntent::vault, std::nullopt},  // "hi" inside a word
        {u"Thank   You"_s, QueryIntent::casual, std::nullopt},
        {u"hello hello hell"_s, QueryIntent::casual, std::nullopt},  // 16 characters
        {u"hello hello hello"_s, QueryIntent::vault, std::nullopt},  // 17
        // Short in characters, long in UTF-16 units: a family emoji is one character.
        {u"谢谢👨‍👩‍👧‍👦👨‍👩‍👧‍👦👨‍👩‍👧‍👦👨‍👩‍👧‍👦"_s,
         QueryIntent::casual, std::nullopt},
        {u"你好你能做什么"_s, QueryIntent::system, std::nullopt},
        {u""_s, QueryIntent::vault, std::nullopt},
        {u" \t\n "_s, QueryIntent::vault, std::nullopt},
        {u"Can you help with my invoices?"_s, QueryIntent::system, std::nullopt},
        {u"How does Plivet work with very long questions about my many files?"_s, QueryIntent::system, std::nullopt},
        {u"请总结一下这些文件"_s, QueryIntent::vault, Kind::summary},
        {u"写一篇类似的总结"_s, QueryIntent::vault, Kind::draft},
        {u"Compare A and B"_s, QueryIntent::vault, Kind::compare},
        {u"这两份合同有矛盾吗"_s, QueryIntent::vault, Kind::compare},
        {u"列出矛盾"_s, QueryIntent::vault, Kind::contradictions},
        {u"hs code of these invoices"_s, QueryIntent::vault, Kind::extract},
        {u"A TIMELINE of my trips"_s, QueryIntent::vault, Kind::timeline},
        {u"where is my passport"_s, QueryIntent::vault, std::nullopt},
    };
    for (const Question& q : table) {
        // Both results are checked for every row, so a new row needs its kind even when only the
        // route matters.
        EXPECT_EQ(IntentRouter::routeQuery(q.text), q.intent) << q.text.toStdString();
        EXPECT_EQ(PlivetSkills::synthesizerKind(q.text), q.kind) << q.text.toStdString();
    }
}

TEST(IntentRouter, TablesHoldEveryEntry)
{
    // Exact counts: adding or dropping a keyword fails here until the number is changed with it.
    EXPECT_EQ(IntentRouter::systemKeywords().size(), 39);
    EXPECT_EQ(IntentRouter::casualKeywords().size(), 76);
    EXPECT_EQ(IntentRouter::casualWordKeywords().size(), 17);
}

TEST(SynthesizerHint, GivesTheTextOfTheKind)
{
    const std::pair<QString, const char*> table[] = {
        {u"总结一下"_s, "hint-summary.txt"},           {u"按时间排列"_s, "hint-timeline.txt"},
        {u"对比这两篇"_s, "hint-compare.txt"},         {u"有没有冲突"_s, "hint-contradictions.txt"},
        {u"extract the fields"_s, "hint-extract.txt"}, {u"帮我写一篇论文"_s, "hint-draft.txt"},
    };
    for (const auto& [question, file] : table) {
        const QString expected = promptFixture(QString::fromLatin1(file));
        // Stops on an empty fixture, so no hint is compared with an empty text.
        ASSERT_FALSE(expected.isEmpty()) << file;
        EXPECT_EQ(PlivetSkills::synthesizerHint(question), expected) << file;
    }
    // An extraction hint carries the question's glossary on the next line.
    EXPECT_EQ(PlivetSkills::synthesizerHint(u"抽取这些发票和合同的金额"_s),
              promptFixture(u"hint-extract.txt"_s) + u"\n"_s + promptFixture(u"lexicon-currency.txt"_s) + u"\n"_s +
                  promptFixture(u"lexicon-contract.txt"_s));
    // A question without a kind gives no hint at all, which differs from an empty string.
    EXPECT_EQ(PlivetSkills::synthesizerHint(u"where is my passport"_s), std::nullopt);
}

}  // namespace
