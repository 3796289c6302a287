/*
 * Pins the prompt texts and the language guess by comparing them with reference fixtures read
 * through promptFixture. The fixed texts must match byte for byte, while the lexicon,
 * cross-document and user-message builders are called with small inputs whose whole result is
 * compared. Language detection is run first with stub recognizers, which isolates the rules around
 * the recognizer, and then with the default one on real sentences. Changing a prompt therefore
 * means changing its fixture as well.
 */
#include "assistant/PlivetPrompts.h"
#include "assistant/PlivetSkills.h"

#include "PromptFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(PlivetPrompts, FixedTextsAreSentByteForByte)
{
    // The getters are stored as function pointers, so one loop covers them all. A new fixed text
    // needs only its fixture name and getter here.
    const std::pair<const char*, const QString& (*)()> texts[] = {
        {"rag-system.txt", &PlivetPrompts::ragSystem},
        {"meta-system.txt", &PlivetPrompts::metaSystem},
        {"casual-system.txt", &PlivetPrompts::casualSystem},
        {"weak-hit-system.txt", &PlivetPrompts::weakHitSystem},
        {"refusal.txt", &PlivetPrompts::refusal},
        {"cross-document-block.txt", &PlivetPrompts::crossDocumentBlock},
        {"action-block-phrases.txt", &PlivetPrompts::localActionBlock},
        {"action-block-json.txt", &PlivetPrompts::cloudActionBlock},
        {"enumerate-hint.txt", &PlivetPrompts::enumerateHint},
    };
    for (const auto& [file, text] : texts) {
        EXPECT_EQ(text(), promptFixture(QString::fromLatin1(file))) << file;
        // A stray line feed at the end of a text would shift the blank lines wherever the texts
        // are joined, so the ending is checked apart from the fixture comparison.
        EXPECT_FALSE(text().endsWith(u'\n')) << file;
    }
    // The four system prompts share the self-description and set their own part off by a blank
    // line.
    const QString prefix = PlivetPrompts::ragSystem().section(u"\n\n"_s, 0, 1);
    // section() with fields 0 to 1 keeps the first two blocks separated by blank lines, so the
    // shared prefix is two paragraphs long and not one.
    EXPECT_TRUE(prefix.startsWith(u"你是一个 macOS 原生文件与图片智能管理助手——Plivet。"_s));
    for (const QString* prompt :
         {&PlivetPrompts::metaSystem(), &PlivetPrompts::casualSystem(), &PlivetPrompts::weakHitSystem()})
        EXPECT_TRUE(prompt->startsWith(prefix + u"\n\n"_s));
    // The agent parser depends on these exact phrases.
    EXPECT_TRUE(PlivetPrompts::localActionBlock().contains(u"\n在 Finder 显示：/绝对路径\n"_s));
    EXPECT_TRUE(PlivetPrompts::cloudActionBlock().contains(uR"({"action":"reveal_file","path":"/绝对路径"})"_s));
}

TEST(PlivetPrompts, DomainLexiconJoinsEveryMatchingBlockInTableOrder)
{
    const QString currency = promptFixture(u"lexicon-currency.txt"_s);
    const QString contract = promptFixture(u"lexicon-contract.txt"_s);
    // The question names the contract before the invoice, yet the currency block comes first:
    // order follows the table, not the question. Matching ignores case, and a single line feed
    // joins the blocks.
    EXPECT_EQ(PlivetPrompts::domainLexicon(u"Which CONTRACT mentions this invoice?"_s), currency + u"\n"_s + contract);
    EXPECT_EQ(PlivetPrompts::domainLexicon(u"HS Code of the supplier"_s), promptFixture(u"lexicon-products.txt"_s));
    EXPECT_EQ(PlivetPrompts::domainLexicon(u"研报的目标价"_s), promptFixture(u"lexicon-finance.txt"_s));
    // Qt treats a null and an empty QString as equal, so this check accepts either when nothing
    // matches.
    EXPECT_EQ(PlivetPrompts::domainLexicon(u"where is my passport"_s), QString());
}

TEST(PlivetPrompts, CrossDocumentHintNumbersTheNames)
{
    EXPECT_EQ(PlivetPrompts::crossDocumentHint({u"合同A.pdf"_s, u"report_b.docx"_s}),
              promptFixture(u"cross-document-hint-two.txt"_s));
    // An empty list still yields the whole hint. The place of the names is simply empty, which
    // leaves the two line feeds checked below.
    const QString none = PlivetPrompts::crossDocumentHint({});
    EXPECT_EQ(none, promptFixture(u"cross-document-hint-none.txt"_s));
    EXPECT_TRUE(none.contains(u"together:\n\nAnswer in three layers"_s));
}

TEST(PlivetPrompts, RagUserLeavesEmptyPartsOut)
{
    EXPECT_EQ(PlivetPrompts::ragUser(u"q?"_s, u"stats"_s, {}, {}), u"Context:\nstats\n\nQuery: q?"_s);
    // The "Context:" heading stays even with no statistics, and an empty hint drops the whole
    // "Skill:" paragraph with its separator.
    EXPECT_EQ(PlivetPrompts::ragUser(u"q?"_s, {}, {}, {}, u""_s), u"Context:\n\n\nQuery: q?"_s);
    // The output order differs from the argument order: the fourth argument is printed before the
    // third, then the hint, then the query.
    EXPECT_EQ(PlivetPrompts::ragUser(u"q?"_s, u"stats\nscope"_s, u"notes"_s, u"tree"_s, u"hint"_s),
              u"Context:\nstats\nscope\n\ntree\n\nnotes\n\nSkill: hint\n\nQuery: q?"_s);
}

// Stub recognizers passed as function pointers: a supported language, no result at all, and a
// language outside the supported ones.
std::optional<QString> alwaysJapanese(const QString&) { return u"ja"_s; }
std::optional<QString> nothing(const QString&) { return std::nullopt; }
std::optional<QString> italian(const QString&) { return u"it"_s; }

TEST(PlivetPrompts, DetectQueryLanguage)
{
    using PlivetPrompts::detectQueryLanguage;
    // The Han test runs only when no supported language is recognised.
    EXPECT_EQ(detectQueryLanguage(u"东京的照片"_s, AppLanguage::en, &alwaysJapanese), AppLanguage::ja);
    EXPECT_EQ(detectQueryLanguage(u"东京的照片"_s, AppLanguage::en, &nothing), AppLanguage::zhHans);
    // "it" is recognised but not supported, so it counts as no result. The Han characters then
    // decide, ahead of the German fallback.
    EXPECT_EQ(detectQueryLanguage(u"照片 please"_s, AppLanguage::de, &italian), AppLanguage::zhHans);
    EXPECT_EQ(detectQueryLanguage(u"???"_s, AppLanguage::fr, &nothing), AppLanguage::fr);
    // U+9EFF is the last ideograph that counts; U+9F00 is not.
    EXPECT_EQ(detectQueryLanguage(u"\u9EFF"_s, AppLanguage::ko, &nothing), AppLanguage::zhHans);
    EXPECT_EQ(detectQueryLanguage(u"\u9F00"_s, AppLanguage::ko, &nothing), AppLanguage::ko);

    // The real recognizer.
    const QString italianQuestion = u"Quali sono le fatture che ho ricevuto dal fornitore durante lo scorso anno?"_s;
    EXPECT_EQ(detectQueryLanguage(italianQuestion, AppLanguage::es), AppLanguage::es);
    // One Han character is enough to turn an otherwise Italian question into Chinese, because
    // Italian itself gives no supported answer.
    EXPECT_EQ(detectQueryLanguage(italianQuestion + u" 发"_s, AppLanguage::es), AppLanguage::zhHans);
    const std::pair<QString, AppLanguage> questions[] = {
        {u"Which invoices did I receive from the supplier last year?"_s, AppLanguage::en},
        {u"去年の請求書はどこにありますか？"_s, AppLanguage::ja},
        {u"작년에 받은 청구서는 어디에 있나요?"_s, AppLanguage::ko},
        {u"Welche Rechnungen habe ich letztes Jahr vom Lieferanten bekommen?"_s, AppLanguage::de},
        {u"去年這些發票的總金額是多少？"_s, AppLanguage::zhHant},
        {u"去年这些发票的总金额是多少？"_s, AppLanguage::zhHans},
        {u"¿Cuáles son las facturas que recibí del proveedor el año pasado?"_s, AppLanguage::es},
    };
    // The fallback is French, which no row expects, so a row cannot pass merely because detection
    // gave up.
    for (const auto& [question, language] : questions)
        EXPECT_EQ(detectQueryLanguage(question, AppLanguage::fr), language) << question.toStdString();
}

}  // namespace
