/*
 * Follows text on its way to tags. AutoTagger::candidates looks at a prefix of the text, collects
 * nouns and names from a word tagger once per recognised language, adds tokens found by script
 * patterns, and merges them into counted candidates; AutoTagger::ranked then weighs, filters,
 * sorts and caps those. Both steps take their settings from the shared TagWeightBox, so tests
 * change the box before calling them. A fake tagger decides what counts as a noun or a name, which
 * makes the counts predictable; the closing test uses the default tagger instead. Sheet names,
 * spreadsheet detection and file name stems are checked separately.
 */
#include "tagging/AutoTaggerText.h"

#include "tagging/TagWeightBox.h"

#include "FakeWordTagger.h"
#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Tag = WordTagger::Tag;

// "bridge" and "old" occur once each, and tests below count on that. The trailing blank keeps
// words apart when texts are joined.
const QString kEnglish = QStringLiteral(
    "The committee reviewed the annual budget for the coming year and discussed several proposals "
    "about the new library, the public gardens and the repairs to the old bridge near the river. ");
const QString kFrench = QStringLiteral(
    "Le conseil municipal a examiné le budget annuel pour l'année prochaine et a discuté plusieurs "
    "propositions concernant la nouvelle bibliothèque, les jardins publics et le vieux pont. ");

// Every test starts from the default snapshot and may change it; the box is reset afterwards.
class TextTags : public TempHomeTest {
protected:
    // AutoTagger takes no snapshot argument but reads the shared box, so a setting left over from
    // one test would change the results of the next.
    void SetUp() override { TagWeightBox::shared().update(TagWeightSnapshot::defaultValue()); }
    void TearDown() override { TagWeightBox::shared().update(TagWeightSnapshot::defaultValue()); }

    // Starts from the defaults, not from what the box holds, so calls do not add up: a second call
    // in the same test undoes the change made by the first.
    static void setSnapshot(const std::function<void(TagWeightSnapshot&)>& change)
    {
        TagWeightSnapshot s = TagWeightSnapshot::defaultValue();
        change(s);
        TagWeightBox::shared().update(s);
    }

    // Keys are exact spellings, so a lookup must use the spelling that the merge kept. value() on
    // an absent word gives a default candidate, not a failure.
    static QMap<QString, TagCandidate> byText(const QList<TagCandidate>& list)
    {
        QMap<QString, TagCandidate> map;
        for (const auto& c : list) map.insert(c.text, c);
        return map;
    }

    // Only the given words are nouns; nothing is a name.
    static FakeWordTagger nounsOnly(const QStringList& nouns)
    {
        FakeWordTagger tagger;
        tagger.defaultLexical = Tag::otherWord;
        for (const auto& n : nouns) tagger.lexical.insert(n, Tag::noun);
        return tagger;
    }
};

TEST_F(TextTags, BlankTextOrAZeroScanLimitGivesNoCandidates)
{
    FakeWordTagger tagger;
    EXPECT_TRUE(AutoTagger::candidates(QString(), tagger).isEmpty());
    // The ideographic space U+3000 counts as blank too. The next line shows that such text returns
    // before the tagger is asked at all.
    EXPECT_TRUE(AutoTagger::candidates(QStringLiteral(" \n\t\u3000\n"), tagger).isEmpty());
    EXPECT_TRUE(tagger.calls().isEmpty());

    setSnapshot([](TagWeightSnapshot& s) { s.scanCharacterLimit = 0; });
    EXPECT_TRUE(AutoTagger::candidates(kEnglish, tagger).isEmpty());
}

TEST_F(TextTags, OnlyTheScanPrefixIsTagged)
{
    setSnapshot([](TagWeightSnapshot& s) { s.scanCharacterLimit = 30; });
    FakeWordTagger tagger;
    // The first part is 31 characters long with its closing blank, so a limit of 30 ends right
    // after the exclamation marks and "Lighthouse" starts at index 31.
    const QString text = QStringLiteral("Gardens everywhere, gardens!!! ") + QStringLiteral("Lighthouse");
    ASSERT_GT(text.indexOf(QStringLiteral("Lighthouse")), 29);
    // "Gardens" and "gardens" merge into one candidate under the first spelling, which is why the
    // capitalised form is looked up.
    const auto found = byText(AutoTagger::candidates(text, tagger));
    EXPECT_TRUE(found.contains(QStringLiteral("Gardens")));
    EXPECT_FALSE(found.contains(QStringLiteral("Lighthouse")));
}

TEST_F(TextTags, TokenAcceptance)
{
    const QString longWord = QStringLiteral("abcdefghijklmnopqrstuvwxy");  // 25 letters
    FakeWordTagger tagger;                                                // every word is a noun
    // Because the fake accepts every word as a noun, a missing word was turned down by the
    // acceptance rules and not by its word class.
    const QString text = QStringLiteral("x ab %1 K9x2 AB12345 the 2024 bag").arg(longWord);
    const auto found = byText(AutoTagger::candidates(text, tagger));
    EXPECT_FALSE(found.contains(QStringLiteral("x")));       // one character
    EXPECT_TRUE(found.contains(QStringLiteral("ab")));
    EXPECT_FALSE(found.contains(longWord));                  // 25 characters
    EXPECT_TRUE(found.contains(longWord.left(24)));          // yet the Latin pattern yields its first 24 letters
    EXPECT_FALSE(found.contains(QStringLiteral("K9x2")));    // digits need five characters
    EXPECT_TRUE(found.contains(QStringLiteral("AB12345")));
    EXPECT_FALSE(found.contains(QStringLiteral("the")));     // stopword
    EXPECT_FALSE(found.contains(QStringLiteral("2024")));    // rejected year
    // Three letters are too few for a Latin fragment, so "bag" comes from the noun path alone, and
    // nouns become concepts.
    EXPECT_EQ(found.value(QStringLiteral("bag")).category, TagCategory::concept_);
}

TEST_F(TextTags, ALongNounIsAlsoAFragmentAndSurvivesTheDefaultThreshold)
{
    // "bridge" (six letters) and "old" (three) are nouns once each in an English text.
    const FakeWordTagger tagger = nounsOnly({QStringLiteral("bridge"), QStringLiteral("old")});
    const auto candidates = AutoTagger::candidates(kEnglish, tagger);
    const auto found = byText(candidates);
    ASSERT_TRUE(found.contains(QStringLiteral("bridge")));
    EXPECT_EQ(found.value(QStringLiteral("bridge")).count, 2);  // noun + Latin fragment
    EXPECT_EQ(found.value(QStringLiteral("bridge")).category, TagCategory::concept_);
    EXPECT_EQ(found.value(QStringLiteral("old")).count, 1);
    // The default threshold is 2. "bridge" reaches it with 1 as a noun and 1 as a fragment; "old"
    // is too short for a fragment and stops at 1.
    const QStringList tags = AutoTagger::ranked(candidates);
    EXPECT_TRUE(tags.contains(QStringLiteral("bridge")));
    EXPECT_FALSE(tags.contains(QStringLiteral("old")));
    // In a spreadsheet the threshold is 1.
    EXPECT_TRUE(AutoTagger::ranked(candidates, 1).contains(QStringLiteral("old")));
}

TEST_F(TextTags, EveryRecognisedLanguageCountsEveryNounAgain)
{
    const FakeWordTagger tagger = nounsOnly({QStringLiteral("pont"), QStringLiteral("old")});
    // Doubling the text keeps it in one language, so the count of 2 reflects two real occurrences.
    const auto mono = byText(AutoTagger::candidates(kEnglish + kEnglish, tagger));
    EXPECT_EQ(mono.value(QStringLiteral("old")).count, 2);  // two occurrences, one language

    FakeWordTagger mixed = nounsOnly({QStringLiteral("old")});
    // "old" stands only once in this mixture. Each recognised language tags the whole text again,
    // so with English and French the single occurrence counts as 2.
    const auto both = byText(AutoTagger::candidates(kEnglish + kFrench, mixed));
    QList<std::optional<QString>> languages;
    // The tagger is called for more than one scheme, so only the lexical calls are counted, one
    // for each language pass.
    for (const auto& call : mixed.calls())
        if (call.scheme == WordTagger::Scheme::lexicalClass) languages.append(call.language);
    // With a single language the final comparison would hold without showing any repetition, so
    // the test stops here.
    ASSERT_GE(languages.size(), 2) << "the recogniser found one language only";
    EXPECT_TRUE(languages.contains(std::optional<QString>(QStringLiteral("en"))));
    EXPECT_TRUE(languages.contains(std::optional<QString>(QStringLiteral("fr"))));
    EXPECT_EQ(both.value(QStringLiteral("old")).count, languages.size());
}

TEST_F(TextTags, UndeterminedTextLeavesTheLanguageToTheTagger)
{
    FakeWordTagger tagger;
    // Digits and signs give the recogniser nothing to work with. One pass still takes place, and
    // both of its calls carry no language.
    AutoTagger::candidates(QStringLiteral("12345 67890 ++ --"), tagger);
    ASSERT_EQ(tagger.calls().size(), 2);
    EXPECT_FALSE(tagger.calls()[0].language);
    EXPECT_FALSE(tagger.calls()[1].language);
}

TEST_F(TextTags, NamesBecomePersonPlaceAndOrganization)
{
    // Globex is listed as a noun here and as an organization below, to see which category wins
    // when both apply.
    FakeWordTagger tagger = nounsOnly({QStringLiteral("Globex")});
    tagger.names = {{QStringLiteral("Ada"), Tag::personalName},
                    {QStringLiteral("Paris"), Tag::placeName},
                    {QStringLiteral("Globex"), Tag::organizationName}};
    const auto found = byText(AutoTagger::candidates(QStringLiteral("Ada flew to Paris for Globex."), tagger));
    int passes = 0;  // one per recognised language
    // The sentence is short and the recogniser may propose several languages, so the expected
    // counts are derived from the number of passes, not fixed.
    for (const auto& call : tagger.calls()) passes += call.scheme == WordTagger::Scheme::lexicalClass;
    ASSERT_GE(passes, 1);
    EXPECT_EQ(found.value(QStringLiteral("Ada")).category, TagCategory::person);  // too short for a fragment
    EXPECT_EQ(found.value(QStringLiteral("Ada")).count, passes);
    // Paris: a place name and a Latin fragment; the place (0.3) outweighs the fragment (0.25).
    EXPECT_EQ(found.value(QStringLiteral("Paris")).category, TagCategory::place);
    EXPECT_EQ(found.value(QStringLiteral("Paris")).count, passes + 1);
    // Globex: noun, organization and fragment, and stays a concept.
    EXPECT_EQ(found.value(QStringLiteral("Globex")).category, TagCategory::concept_);
    // Each pass counts Globex twice, as a noun and as an organization, while the script patterns
    // run once: one pass gives 2 × 1 + 1 = 3. The category stays concept because 1.0 outweighs
    // 0.45 and 0.25.
    EXPECT_EQ(found.value(QStringLiteral("Globex")).count, 2 * passes + 1);
}

TEST_F(TextTags, AggregationKeepsTheFirstSpellingAndTheHeavierCategory)
{
    // Spellings that differ only in case form one candidate. Acme enters as an organization (0.45)
    // and is raised to concept (1.0); Rome is already a concept, and the lighter organization does
    // not lower it.
    const auto merged = AutoTagger::aggregated({{QStringLiteral("Acme"), TagCategory::organization},
                                                {QStringLiteral("acme"), TagCategory::concept_},
                                                {QStringLiteral("Rome"), TagCategory::concept_},
                                                {QStringLiteral("ROME"), TagCategory::organization},
                                                {QStringLiteral("Kyoto"), TagCategory::place},
                                                {QStringLiteral("kyoto"), TagCategory::place}});
    // Results stand in the order of first appearance, and each keeps the spelling it was first
    // seen with.
    EXPECT_EQ(merged, (QList<TagCandidate>{{QStringLiteral("Acme"), TagCategory::concept_, 2},
                                           {QStringLiteral("Rome"), TagCategory::concept_, 2},
                                           {QStringLiteral("Kyoto"), TagCategory::place, 2}}));

    // With the snapshot's weights: a heavier fragment replaces a concept; equal weights keep the first.
    setSnapshot([](TagWeightSnapshot& s) {
        // With these weights Nova moves from concept (1.0) to fragment (3.0). For Lee both
        // categories weigh 1.0, and a category is replaced only by a strictly heavier one.
        s.weights[QStringLiteral("fragment")] = 3.0;
        s.weights[QStringLiteral("person")] = 1.0;
    });
    const auto weighed = AutoTagger::aggregated({{QStringLiteral("Nova"), TagCategory::concept_},
                                                 {QStringLiteral("nova"), TagCategory::fragment},
                                                 {QStringLiteral("Lee"), TagCategory::concept_},
                                                 {QStringLiteral("Lee"), TagCategory::person}});
    EXPECT_EQ(weighed[0].category, TagCategory::fragment);
    EXPECT_EQ(weighed[1].category, TagCategory::concept_);
}

TEST(ScriptTokens, PatternsInOrderWithTheirLengths)
{
    // The words are deliberately out of order: tokens come back grouped by pattern, with Han first
    // and Latin last, not by their place in the text.
    const QString text = QStringLiteral("report Привет こんにちは テスト 한국어 東京大学 مرحبا สวัสดี");
    EXPECT_EQ(AutoTagger::scriptTokens(text),
              (QStringList{QStringLiteral("東京大学"), QStringLiteral("こんにちは"), QStringLiteral("テスト"),
                           QStringLiteral("한국어"), QStringLiteral("Привет"), QStringLiteral("مرحبا"),
                           QStringLiteral("สวัสดี"), QStringLiteral("report")}));
    // Runs longer than a pattern's maximum give a full match followed by the rest.
    EXPECT_EQ(AutoTagger::scriptTokens(QStringLiteral("中华人民共和国万岁")),
              (QStringList{QStringLiteral("中华人民共和"), QStringLiteral("国万岁")}));
    // 26 + 4 letters: the first match takes 24, and the remaining six, "yzabcd", are long enough
    // to be a token of their own.
    const QString latin30 = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcd");
    EXPECT_EQ(AutoTagger::scriptTokens(latin30), (QStringList{latin30.left(24), latin30.mid(24)}));
    // Here 27 letters leave "yza" after the cut, and three letters are too short, so the rest
    // disappears.
    EXPECT_EQ(AutoTagger::scriptTokens(QStringLiteral("abcdefghijklmnopqrstuvwxyza")), QStringList{QStringLiteral("abcdefghijklmnopqrstuvwx")});
}

// One Chinese run is dropped whole, yet 目的 is kept although it shares the character 的 with that
// run. Han tokens again come before "mountain", which follows them in the list because its pattern
// runs later.
TEST(ScriptTokens, AcceptanceAndParticles)
{
    // Chinese particles, stopwords, rejected words and short runs are dropped.
    EXPECT_EQ(AutoTagger::scriptTokens(QStringLiteral("我的书包 项目 this image Canon mountain 目的 ab")),
              (QStringList{QStringLiteral("项目"), QStringLiteral("目的"), QStringLiteral("mountain")}));
    EXPECT_TRUE(AutoTagger::scriptTokens(QString()).isEmpty());
}

TEST(ScriptTokens, AtMostThreeHundredMatchesPerPattern)
{
    QStringList words;
    // The two last letters encode i, so all 310 words differ and the final token shows exactly
    // where the cut fell. For i = 299 they are "n" (299 % 26 = 13) and "l" (299 / 26 = 11), giving
    // "wordnl".
    for (int i = 0; i < 310; ++i) words.append(QStringLiteral("word") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26));
    const QStringList tokens = AutoTagger::scriptTokens(words.join(QLatin1Char(' ')) + QStringLiteral(" 東京"));
    // 300 Latin matches plus one Han match. The limit applies to each pattern by itself, so the
    // Han word is found although it stands behind all 310 Latin ones.
    EXPECT_EQ(tokens.size(), 301);
    EXPECT_EQ(tokens.first(), QStringLiteral("東京"));
    EXPECT_EQ(tokens.last(), words[299]);
}

TEST(NounishLine, ShareOfNounsAndNames)
{
    FakeWordTagger tagger;
    // Words that are not listed stay nouns, the default of the fake. A name counts towards the
    // share just as a noun does.
    tagger.lexical = {{QStringLiteral("of"), Tag::preposition}, {QStringLiteral("run"), Tag::verb},
                      {QStringLiteral("Ada"), Tag::personalName}};
    EXPECT_TRUE(AutoTagger::isNounishLine(QStringLiteral("Budget Plan"), tagger));
    EXPECT_TRUE(AutoTagger::isNounishLine(QStringLiteral("Ada Lovelace"), tagger));
    // Two of three is about 0.67, just short of the share of 0.7 that is needed.
    EXPECT_FALSE(AutoTagger::isNounishLine(QStringLiteral("Plan of Budget"), tagger));  // 2 of 3
    // Seven of ten is enough.
    EXPECT_TRUE(AutoTagger::isNounishLine(QStringLiteral("a b c d e f g of run of"), tagger));
    // Six nouns among ten words, one fewer than in the line above, so this pair fixes the limit
    // between 0.6 and 0.7.
    EXPECT_FALSE(AutoTagger::isNounishLine(QStringLiteral("a b c d e f of run of run"), tagger));
    // No words at all means no share to compute, and the answer is false.
    EXPECT_FALSE(AutoTagger::isNounishLine(QStringLiteral(" ... "), tagger));
    EXPECT_FALSE(AutoTagger::isNounishLine(QStringLiteral("我的计划"), tagger));  // a particle
}

TEST_F(TextTags, RankingOrder)
{
    // Scores are count times category weight: Report 20 × 0.3 = 6, cherry 5, quince, apricot and
    // Banana 3 each, grape 2. Capital letters have lower character codes, which puts "Banana"
    // before "apricot".
    const QList<TagCandidate> candidates{
        {QStringLiteral("apricot"), TagCategory::concept_, 3},  {QStringLiteral("Banana"), TagCategory::concept_, 3},
        {QStringLiteral("cherry"), TagCategory::concept_, 5}, {QStringLiteral("quince"), TagCategory::fragment, 12},
        {QStringLiteral("mango"), TagCategory::concept_, 1},  {QStringLiteral("Report"), TagCategory::place, 20},
        {QStringLiteral("report"), TagCategory::concept_, 2}, {QStringLiteral("grape"), TagCategory::concept_, 2},
    };
    // quince 12 × 0.25 = 3 ties with apricot and Banana (3 × 1.0) and wins by count; Banana before apricot by
    // character order; Report (6.0) hides the later "report"; mango falls under the threshold.
    EXPECT_EQ(AutoTagger::ranked(candidates),
              (QStringList{QStringLiteral("Report"), QStringLiteral("cherry"), QStringLiteral("quince"),
                           QStringLiteral("Banana"), QStringLiteral("apricot"), QStringLiteral("grape")}));
    EXPECT_TRUE(AutoTagger::ranked(candidates, 1).contains(QStringLiteral("mango")));
    EXPECT_TRUE(AutoTagger::ranked(candidates, 0).contains(QStringLiteral("mango")));  // below 1 counts as 1
    // The threshold looks at the count and not at the score: quince stays with 12 occurrences
    // although it scores only 3. It is inclusive, so cherry with exactly 5 passes.
    EXPECT_EQ(AutoTagger::ranked(candidates, 5), (QStringList{QStringLiteral("Report"), QStringLiteral("cherry"),
                                                              QStringLiteral("quince")}));
}

TEST_F(TextTags, TheNormaliserCleansTheRanking)
{
    // With 9 occurrences the first two would lead the list. ranked() removes them itself, so
    // candidates that did not come from candidates() are cleaned as well.
    const QList<TagCandidate> candidates{{QStringLiteral("the"), TagCategory::concept_, 9},
                                         {QStringLiteral("IMG_2041"), TagCategory::concept_, 9},
                                         {QStringLiteral("harbour"), TagCategory::concept_, 2}};
    EXPECT_EQ(AutoTagger::ranked(candidates), QStringList{QStringLiteral("harbour")});
}

TEST_F(TextTags, RuleFactors)
{
    // All are concepts of weight 1.0, so harbour starts ahead with 3 against 2. The other four
    // contain "tax" in some case, and their tie is settled by character order, capital T first.
    const QList<TagCandidate> candidates{{QStringLiteral("tax"), TagCategory::concept_, 2},
                                         {QStringLiteral("taxes"), TagCategory::concept_, 2},
                                         {QStringLiteral("Tax return"), TagCategory::concept_, 2},
                                         {QStringLiteral("harbour"), TagCategory::concept_, 3},
                                         {QStringLiteral("syntax"), TagCategory::concept_, 2}};
    struct Case {
        const char* name;
        QList<TagWeightRule> rules;
        QStringList expected;
    };
    // Sets the word exactly as given, without the trimming that the store does when it adds a
    // rule. That allows rows with padded or blank words.
    const auto rule = [](const char* word, double weight, bool enabled = true) {
        TagWeightRule r;
        r.word = QString::fromUtf8(word);
        r.weight = weight;
        r.isEnabled = enabled;
        return r;
    };
    // A rule applies to every candidate that contains its word, ignoring case, and the weights of
    // matching rules are multiplied. Doubling "tax" lifts four candidates to 2 × 2 = 4, past
    // harbour's 3, while 2 × 0.5 leaves all as they were. Tripling "taxes" touches that one alone:
    // 6. A blank word must be skipped, since an empty text is contained in every word and its
    // weight 0 would block them all.
    const Case cases[] = {
        {"no rules", {}, {"harbour", "Tax return", "syntax", "tax", "taxes"}},
        {"tax doubled", {rule("tax", 2)}, {"Tax return", "syntax", "tax", "taxes", "harbour"}},
        {"rule word trimmed and folded", {rule("  TAX \n", 2)}, {"Tax return", "syntax", "tax", "taxes", "harbour"}},
        {"2 and 0.5 cancel", {rule("tax", 2), rule("tax", 0.5)}, {"harbour", "Tax return", "syntax", "tax", "taxes"}},
        {"weight 0 blocks", {rule("tax", 0)}, {"harbour"}},
        {"disabled rule", {rule("tax", 0, false)}, {"harbour", "Tax return", "syntax", "tax", "taxes"}},
        {"blank word ignored", {rule(" \t", 0)}, {"harbour", "Tax return", "syntax", "tax", "taxes"}},
        {"whole and part", {rule("taxes", 3)}, {"taxes", "harbour", "Tax return", "syntax", "tax"}},
    };
    for (const Case& c : cases) {
        // Every row starts again from the default snapshot, so rules of an earlier row do not
        // carry over.
        setSnapshot([&](TagWeightSnapshot& s) { s.rules = c.rules; });
        QStringList expected;
        for (const QString& e : c.expected) expected.append(e);
        EXPECT_EQ(AutoTagger::ranked(candidates), expected) << c.name;
    }
}

TEST_F(TextTags, CategoryWeightsAndTheTagCap)
{
    // Scores under the default weights: Lisbon 20 × 0.3 = 6, quay 4, ferry 3, harbour 2, Tagus 4 ×
    // 0.25 = 1.
    const QList<TagCandidate> candidates{{QStringLiteral("Lisbon"), TagCategory::place, 20},
                                         {QStringLiteral("harbour"), TagCategory::concept_, 2},
                                         {QStringLiteral("ferry"), TagCategory::concept_, 3},
                                         {QStringLiteral("Tagus"), TagCategory::fragment, 4},
                                         {QStringLiteral("quay"), TagCategory::concept_, 4}};
    // A category weight of zero removes its candidates instead of placing them last, so Lisbon is
    // gone despite 20 occurrences.
    setSnapshot([](TagWeightSnapshot& s) { s.weights[QStringLiteral("place")] = 0.0; });
    EXPECT_EQ(AutoTagger::ranked(candidates), (QStringList{QStringLiteral("quay"), QStringLiteral("ferry"),
                                                           QStringLiteral("harbour"), QStringLiteral("Tagus")}));
    // The place weight is back at its default here, so Lisbon leads again. The cap cuts after
    // sorting and therefore keeps the three best scores.
    setSnapshot([](TagWeightSnapshot& s) { s.maxTagsPerFile = 3; });
    EXPECT_EQ(AutoTagger::ranked(candidates), (QStringList{QStringLiteral("Lisbon"), QStringLiteral("quay"),
                                                           QStringLiteral("ferry")}));
    // Zero switches the cap off, and all five candidates come back.
    setSnapshot([](TagWeightSnapshot& s) { s.maxTagsPerFile = 0; });
    EXPECT_EQ(AutoTagger::ranked(candidates).size(), 5);
}

TEST(GenericSheetNames, Table)
{
    // Generic means a known sheet word in one of several languages, with or without a number after
    // it, ignoring case and outer blanks. An empty or blank name is generic too.
    const char* generic[] = {"Sheet1", "sheet 2", "工作表3", "Hoja1", "PLAN 12", "", "  \n", "Worksheet",
                             "Feuille 3", "Tabelle1", "Лист1", "シート1", "시트 4", "Folha1", "Planilha2", " Sheet1 "};
    // Near misses: "Plan" followed by words and not a number, a letter after the number, a hyphen
    // in between, or the number in front of the word.
    const char* named[] = {"Plan de ventas", "Sheet1a", "Budget", "My Sheet", "Sheet-1", "第1工作表"};
    for (const char* name : generic) EXPECT_TRUE(AutoTagger::isGenericSheetName(QString::fromUtf8(name))) << name;
    for (const char* name : named) EXPECT_FALSE(AutoTagger::isGenericSheetName(QString::fromUtf8(name))) << name;
}

TEST(SpreadsheetFiles, ByExtensionThenContentType)
{
    QTemporaryDir dir;
    // Uses EXPECT because an ASSERT returns without a value, which does not compile in a lambda
    // that returns the path.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString p = dir.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(Fixtures::writeFile(p, bytes));
        return p;
    };
    // Neither this file nor Book.XLSX is ever created, so the extension alone settles the answer,
    // and its case does not matter.
    EXPECT_TRUE(AutoTagger::isSpreadsheetFile(dir.filePath(QStringLiteral("Budget.numbers"))));
    EXPECT_TRUE(AutoTagger::isSpreadsheetFile(dir.filePath(QStringLiteral("Book.XLSX"))));
    EXPECT_TRUE(AutoTagger::isSpreadsheetFile(write("list.tsv", "a\tb\n")));
    EXPECT_FALSE(AutoTagger::isSpreadsheetFile(write("notes.txt", "just words\n")));
    // With no extension and no file to look into, the answer is false and not an error.
    EXPECT_FALSE(AutoTagger::isSpreadsheetFile(dir.filePath(QStringLiteral("missing"))));

    // The name has no extension, so the type must come from the content: a zip archive with the
    // two entries written below is recognised as a workbook.
    const QString workbook = dir.filePath(QStringLiteral("workbook"));
    ASSERT_TRUE(Fixtures::makeZip(workbook, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                             {QStringLiteral("xl/workbook.xml"), "<workbook/>"}}));
    EXPECT_TRUE(AutoTagger::isSpreadsheetFile(workbook));
}

TEST(FallbackNameStem, Table)
{
    struct Case {
        const char* path;
        const char* stem;
    };
    // A prefix of eight hexadecimal digits and an underscore is cut off, in either case; remaining
    // hyphens and underscores become blanks. Only the last extension goes, so "archive.tar.gz"
    // keeps ".tar", and a trailing slash is ignored. If nothing follows the prefix, the stem is
    // empty.
    const Case cases[] = {
        {"/v/2024/05/0a1b2c3d_annual-report_2023.pdf", "annual report 2023"},
        {"/v/0A1B2C3D_Scan.jpg", "Scan"},
        {"/v/12345678.txt", "12345678"},                   // exactly eight characters: never shortened
        {"/v/zz345678_notes.md", "zz345678 notes"},       // not hexadecimal: the underscore is a blank
        {"/v/deadbeef_.txt", ""},
        {"/v/my-file_name", "my file name"},
        {"/v/archive.tar.gz", "archive.tar"},
        {"/v/Budget.numbers/", "Budget"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoTagger::fallbackNameStem(QString::fromUtf8(c.path)), QString::fromUtf8(c.stem)) << c.path;
}

// Calls candidates() without a tagger, so the default one does the work. The exact list depends on
// that tagger, so only a few sure words are checked for presence or absence.
TEST_F(TextTags, TheSystemTaggerFindsTheTopics)
{
    // 会議, 予算 and 資料 each occur twice, which meets the default threshold of 2 from the text alone.
    const QString japanese = QStringLiteral(
        "本日の会議では来年度の予算について議論しました。会議の資料は事前に配布されています。"
        "予算の詳細は資料の第二章を参照してください。");
    const QStringList jaTags = AutoTagger::ranked(AutoTagger::candidates(japanese));
    EXPECT_TRUE(jaTags.contains(QStringLiteral("会議"))) << jaTags.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(jaTags.contains(QStringLiteral("予算")));
    EXPECT_TRUE(jaTags.contains(QStringLiteral("資料")));
    EXPECT_FALSE(jaTags.contains(QStringLiteral("の")));

    // The text is doubled so that its nouns reach the threshold of 2 by their occurrences, without
    // needing a fragment match.
    const QStringList enTags = AutoTagger::ranked(AutoTagger::candidates(kEnglish + kEnglish));
    EXPECT_TRUE(enTags.contains(QStringLiteral("budget"))) << enTags.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(enTags.contains(QStringLiteral("committee")));
    EXPECT_FALSE(enTags.contains(QStringLiteral("the")));
}

}  // namespace
