/*
 * Checks the search over workplace entries that works on words alone, without a model. Entries
 * built in memory are scored against a question's features and years, then ranked into hits, and
 * the later tests take such hits on to clarifying options, citations, next steps and a picture
 * sample. The FindFiles tests follow a separate path: a request is reduced to terms, the terms are
 * matched against tags, title and path, and a match is printed as one line with a snippet.
 * Expected scores are exact sums, so changing one weight shifts several tests.
 */
#include "assistant/PlivetSkills.h"
#include "tagging/PlivetLexicon.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using PlivetSkills::RankedHit;
using WorkplaceMemory::Entry;

// Builds an entry whose title is also the end of its vaultPath, so a word found in the title
// normally scores for the path too. The relativePath holds only the id, with 0 standing in for a
// missing one, and never the title.
Entry entry(std::optional<qint64> id, const QString& title, const QStringList& tags = {}, const QString& text = {})
{
    Entry e;
    e.fileID = id;
    e.title = title;
    e.relativePath = u"workplace/file_%1.md"_s.arg(id.value_or(0));
    e.vaultPath = u"vault/2024/05/0a1b2c3d_"_s + title;
    e.tags = tags;
    e.text = text;
    return e;
}

// Gives every entry the same score and keeps the order, for tests where only the content of the
// hits matters.
QList<RankedHit> hitsOf(const QList<Entry>& entries, double score = 1)
{
    QList<RankedHit> hits;
    for (const Entry& e : entries) hits.append({e, score});
    return hits;
}

QStringList titles(const QList<RankedHit>& hits)
{
    QStringList out;
    for (const RankedHit& h : hits) out.append(h.entry.title);
    return out;
}

// Derives the tokens and years from the question itself, so a row needs only the question and the
// entry. A null lexicon leaves out the widening by aliases.
double scoreOf(const QString& question, const Entry& e, const PlivetLexicon* lexicon = nullptr)
{
    QSet<QString> tokens = WorkplaceMemory::features(question);
    return PlivetSkills::score(question, tokens, PlivetSkills::years(question), e, lexicon);
}

TEST(LexicalRetrieval, ScoreTable)
{
    // The photo can score through title, path, tag and capture year. For "TRIP" the parts are 12 +
    // 8 + 4 + 5 + 2 + 1 = 32, which also shows that case is ignored.
    Entry photo = entry(1, u"Trip"_s, {u"Travel"_s});
    photo.exifCaptured = u"2019:05:03 10:20:30"_s;
    const Entry plain = entry(2, u"abc"_s);
    const struct {
        QString question;
        const Entry* e;
        double score;
    } table[] = {
        // Equal title 12, contained in title 8 and path 4, token in title 5 and path 2, one
        // shared feature.
        {u"TRIP"_s, &photo, 32},
        // A one-character question: the equal title alone.
        {u"a"_s, &plain, 0},
        // "trip" in title 5 and path 2; two shared features; the tag's alias set holds "travel" 6.
        {u"trip travel"_s, &photo, 15},
        // The year adds 5 once, however many years match.
        {u"2019 2019 photos"_s, &photo, 5},
        // Ideographs count as word characters: no year in "2019年".
        {u"2019年"_s, &photo, 0},
        // Only the stored path holds the question (4) and its token (2).
        {u"0a1b2c3d_abc"_s, &plain, 6},
    };
    for (const auto& row : table) EXPECT_EQ(scoreOf(row.question, *row.e), row.score) << row.question.toStdString();

    // An equal title counts even at one character. The score stays at 12, so containment, token
    // and shared feature add nothing for so short a question.
    Entry single = entry(3, u"a"_s);
    EXPECT_EQ(scoreOf(u"a"_s, single), 12);
}

TEST(LexicalRetrieval, YearsStandAlone)
{
    // Years come back as text in the order of the question, with repeats kept. A longer run of
    // digits holds no year, a hyphen ends one, and 1899 and 2100 are out of range.
    const std::pair<QString, QStringList> table[] = {
        {u"trips in 1999 and 2020, again 1999"_s, {u"1999"_s, u"2020"_s, u"1999"_s}},
        {u"2019年的照片"_s, {}},
        {u"12019 or 20190"_s, {}},
        {u"2019-05-03"_s, {u"2019"_s}},
        {u"1899 2100"_s, {}},
    };
    for (const auto& [text, years] : table) EXPECT_EQ(PlivetSkills::years(text), years) << text.toStdString();
}

TEST(LexicalRetrieval, RetrieveKeepsTheBestEightOrTheFirstThree)
{
    EXPECT_TRUE(PlivetSkills::retrieve(u"anything"_s, {}, nullptr).isEmpty());

    // When nothing matches, the first three entries are returned in their given order instead of
    // an empty list. isWeak is what tells such a fallback from real hits; with only two entries,
    // both come back.
    const QList<Entry> unrelated{entry(1, u"one"_s), entry(2, u"two"_s), entry(3, u"three"_s), entry(4, u"four"_s)};
    const QList<RankedHit> none = PlivetSkills::retrieve(u"zebra"_s, unrelated, nullptr);
    EXPECT_EQ(titles(none), (QStringList{u"one"_s, u"two"_s, u"three"_s}));
    EXPECT_TRUE(PlivetSkills::isWeak(none));
    EXPECT_EQ(PlivetSkills::retrieve(u"zebra"_s, unrelated.mid(0, 2), nullptr).size(), 2);

    QList<Entry> many;
    for (int i = 0; i < 12; ++i) many.append(entry(i, u"report %1"_s.arg(i)));
    // Placed in the middle so that its first rank must come from the score and not from its
    // position. The other twelve tie, and thirteen candidates are cut to eight.
    many.insert(5, entry(99, u"Report"_s));
    // The blanks around the word must not cost the equal-title match.
    const QList<RankedHit> hits = PlivetSkills::retrieve(u"  report\n"_s, many, nullptr);
    ASSERT_EQ(hits.size(), 8);
    EXPECT_EQ(hits[0].entry.fileID, 99);  // the equal title
    // Ties keep the entries' order.
    EXPECT_EQ(titles(hits).mid(1, 3), (QStringList{u"report 0"_s, u"report 1"_s, u"report 2"_s}));
    EXPECT_FALSE(PlivetSkills::isWeak(hits));
}

TEST(LexicalRetrieval, TheLexiconWidensQuestionAndTags)
{
    PlivetLexicon lexicon;
    const QList<Entry> entries{entry(1, u"scan.pdf"_s, {u"Rechnung"_s}), entry(2, u"invoice 2023.pdf"_s)};
    const QList<RankedHit> hits = PlivetSkills::retrieve(u"发票"_s, entries, &lexicon);
    ASSERT_EQ(hits.size(), 2);
    // "发票" names the invoice term: the German tag is one of its aliases (6), and the alias
    // "invoice" is in the second title (5) and path (2).
    EXPECT_EQ(hits[0].entry.fileID, 2);
    // The title match beats the tag match here, 8 to 7, although the tag alone (6) outweighs the
    // title alone (5): the path adds 2 to the second entry.
    EXPECT_EQ(hits[0].score, 5 + 2 + 1);
    EXPECT_EQ(hits[1].score, 6 + 1);
    // Without the lexicon the Chinese word meets neither entry, so the first one arrives through
    // the fallback with score 0.
    EXPECT_TRUE(PlivetSkills::retrieve(u"发票"_s, entries, nullptr).at(0).score == 0);
}

TEST(LexicalRetrieval, RecentSampleTakesPicturesByDateThenFilesById)
{
    // Three groups in one sample: pictures with a capture time, newest first (d, c), then files by
    // descending id (b with 5, a with 1), then the entry without an id. The limit of 4 cuts off
    // that last one.
    Entry a = entry(1, u"a"_s);
    Entry b = entry(5, u"b"_s);
    Entry c = entry(3, u"c"_s);
    c.exifCaptured = u"2021:01:01 00:00:00"_s;
    Entry d = entry(2, u"d"_s);
    d.exifCaptured = u"2023:06:01 00:00:00"_s;
    Entry e = entry(std::nullopt, u"e"_s);
    const QList<RankedHit> sample = PlivetSkills::recentSample({a, b, c, d, e}, 4);
    EXPECT_EQ(titles(sample), (QStringList{u"d"_s, u"c"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(sample[0].score, 1.0);
    // A limit above the number of entries returns them all, including the one without an id.
    EXPECT_EQ(PlivetSkills::recentSample({a, e}, 12).size(), 2);
}

TEST(LexicalRetrieval, DecisionsOfTheQuestionRoad)
{
    // Neither half is enough alone: "list all invoices" asks for everything and "authors" names a
    // thing to list, yet both are false, while "List all authors mentioned" is true. Traditional
    // characters count as well.
    const std::pair<QString, bool> exhaustive[] = {
        {u"List all authors mentioned"_s, true},
        {u"列出所有参考文献"_s, true},
        {u"文中都有誰？每位都要"_s, true},
        {u"list all invoices"_s, false},
        {u"who are the people mentioned"_s, true},
        {u"who are the authors"_s, false},
        {u"authors"_s, false},
    };
    for (const auto& [q, expected] : exhaustive) EXPECT_EQ(PlivetSkills::exhaustiveIntent(q), expected) << q.toStdString();

    // Six hits is the smallest number in this test that leads to a clarifying question; the same
    // question with five does not.
    const QList<RankedHit> six = hitsOf({entry(1, u"1"_s), entry(2, u"2"_s), entry(3, u"3"_s), entry(4, u"4"_s),
                                         entry(5, u"5"_s), entry(6, u"6"_s), entry(7, u"7"_s)})
                                     .mid(0, 6);
    EXPECT_TRUE(PlivetSkills::shouldClarify(u"invoices"_s, six));
    EXPECT_TRUE(PlivetSkills::shouldClarify(u"a b c d e f invoices"_s, six));  // one-letter words do not count
    // Six words of more than one letter make the question specific enough to go ahead without
    // asking back.
    EXPECT_FALSE(PlivetSkills::shouldClarify(u"invoices of the last two years"_s, six));
    // Just as short, and with the same six hits, but it says what to do with the files, so nothing
    // is asked back.
    EXPECT_FALSE(PlivetSkills::shouldClarify(u"summarize invoices"_s, six));
    EXPECT_FALSE(PlivetSkills::shouldClarify(u"invoices"_s, six.mid(0, 5)));

    const QList<RankedHit> seven = hitsOf({entry(1, u"1"_s), entry(2, u"2"_s), entry(3, u"3"_s), entry(4, u"4"_s),
                                           entry(5, u"5"_s), entry(6, u"6"_s), entry(7, u"7"_s)});
    // Seven hits give only five options, taken from the front in hit order.
    const QList<AskOption> options = PlivetSkills::clarifyOptions(seven);
    ASSERT_EQ(options.size(), 5);
    EXPECT_EQ(options[4], (AskOption{u"5"_s, u"5"_s}));
    EXPECT_TRUE(PlivetSkills::clarifyOptions({}).isEmpty());
}

TEST(LexicalRetrieval, CitationsAndTheDefaultStep)
{
    // The hits cover the order in which a citation picks its anchor: capture time first, then
    // camera, then tags. The empty capture time of the second entry counts as none, so its camera
    // is used.
    Entry dated = entry(1, u"a"_s, {u"x"_s});
    dated.exifCaptured = u"2020:01:02 03:04:05"_s;
    dated.exifCamera = u"Nikon Z6"_s;
    Entry camera = entry(2, u"b"_s);
    camera.exifCaptured = u""_s;
    camera.exifCamera = u"Nikon Z6"_s;
    const Entry tagged = entry(3, u"c"_s, {u"one"_s, u"year:2023"_s, u"two"_s, u"three"_s});
    const Entry loose = entry(std::nullopt, u"d"_s, {u"loose"_s});
    const QList<RankedHit> hits = hitsOf({dated, camera, tagged, loose, dated});

    const QList<AskCitation> cites = PlivetSkills::citations(hits);
    // Five hits give four citations: the one without an id is skipped, while the repeated hit is
    // cited twice.
    ASSERT_EQ(cites.size(), 4);
    EXPECT_EQ(cites[0], (AskCitation{1, dated.vaultPath, u"EXIF: Date 2020:01:02 03:04:05"_s}));
    EXPECT_EQ(cites[1].anchor, u"EXIF: Camera Nikon Z6"_s);
    // A tag anchor takes the first three tags as they stand, including the "year:" one, so "three"
    // is left out.
    EXPECT_EQ(cites[2].anchor, u"one, year:2023, two"_s);
    EXPECT_EQ(cites[3], cites[0]);

    const QList<AskNextStep> steps = PlivetSkills::defaultNextSteps(hits, AppLanguage::en);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].kind, u"write_keywords"_s);
    EXPECT_EQ(steps[0].label, u"Write common tags to IPTC of these 4 files"_s);
    // Ids are not made unique, so file 1 appears twice and the label above counts 4.
    EXPECT_EQ(steps[0].fileIDs, (QList<qint64>{1, 2, 3, 1}));
    // Tags are made unique in order of first appearance, and "year:2023" is left out. The hit
    // without an id still gives its tag, though it adds no file to write to.
    EXPECT_EQ(steps[0].tags, (QStringList{u"x"_s, u"one"_s, u"two"_s, u"three"_s, u"loose"_s}));

    QStringList nine;
    for (int i = 0; i < 9; ++i) nine.append(u"t%1"_s.arg(i));
    // Nine tags on one file are cut to eight.
    EXPECT_EQ(PlivetSkills::defaultNextSteps(hitsOf({entry(1, u"a"_s, nine)}), AppLanguage::en)[0].tags.size(), 8);
    // With no id among the hits there is no file to write to, so no step is offered.
    EXPECT_TRUE(PlivetSkills::defaultNextSteps(hitsOf({loose}), AppLanguage::en).isEmpty());
}

TEST(FindFiles, TermsOfARequest)
{
    // nullopt covers two cases: the text is no request for files, or nothing is left once trigger
    // and filler words are gone, as in "find files". Terms are lowercased and split at
    // punctuation, so "TAX-2023" gives "tax" and "2023". ASCII terms come before the run of
    // ideographs, whatever their order in the request.
    const std::pair<QString, std::optional<QStringList>> table[] = {
        {u"find files about invoice"_s, QStringList{u"invoice"_s}},
        {u"帮我找一下发票"_s, QStringList{u"发票"_s}},
        {u"what is in my invoice"_s, std::nullopt},
        {u"Search for TAX-2023 receipts"_s, QStringList{u"tax"_s, u"2023"_s, u"receipts"_s}},
        {u"find files"_s, std::nullopt},
        {u"locate café menu"_s, QStringList{u"locate"_s, u"menu"_s}},
        {u"搜索2023年的报告"_s, QStringList{u"报告"_s}},
        // Without the ASCII between them, the ideographs run together.
        {u"find all 合同 and 发票 x"_s, QStringList{u"and"_s, u"合同发票"_s}},
        // Latin triggers are whole words; "how", "do", "does", "did" are no terms.
        {u"How do I allocate a closure in memory?"_s, std::nullopt},
        {u"Do you look forward to it?"_s, std::nullopt},
        {u"How do I locate the settings?"_s, QStringList{u"locate"_s, u"settings"_s}},
        {u"Which files did I search for, and how does it work?"_s, QStringList{u"which"_s, u"and"_s, u"it"_s, u"work"_s}},
        {u"find my invoices"_s, QStringList{u"invoices"_s}},
        {u"帮我find files合同"_s, QStringList{u"合同"_s}},
        // "有哪些" alone asks what there is, not where files are.
        {u"这份报告有哪些结论？"_s, std::nullopt},
        {u"有哪些文件提到发票"_s, QStringList{u"提到发票"_s}},
        {u"哪些文件提到发票"_s, QStringList{u"提到发票"_s}},
    };
    for (const auto& [q, terms] : table) EXPECT_EQ(PlivetSkills::findFilesTerms(q), terms) << q.toStdString();
}

TEST(FindFiles, MatchesBySpellingOfTagsTitleAndPath)
{
    PlivetLexicon lexicon;
    // One entry for each way to match, so the results below show both the weights and what the
    // lexicon adds.
    const QList<Entry> entries{
        entry(1, u"notes.txt"_s, {u"Invoice"_s}),       // equal tag
        entry(2, u"x.txt"_s, {u"invoices-2023"_s}),     // tag contains the term
        entry(3, u"invoice scan.pdf"_s),                // title and path
        entry(4, u"y.txt"_s, {u"Rechnung"_s}),          // an alias of the tag, with the lexicon
        entry(5, u"z.txt"_s, {u"i"_s}),                 // one letter: no containment
    };
    const QList<RankedHit> found = PlivetSkills::findFileMatches({u"INVOICE"_s}, entries, &lexicon);
    ASSERT_EQ(found.size(), 4);
    // Entries 1 and 3 both score 6, the equal tag against title and path together, and keep their
    // order in the list. The tag that only contains the term follows with 5, and the alias match
    // comes last.
    EXPECT_EQ(found[0].entry.fileID, 1);
    EXPECT_EQ(found[0].score, 6);
    EXPECT_EQ(found[1].entry.fileID, 3);
    EXPECT_EQ(found[1].score, 6);
    EXPECT_EQ(found[2].score, 5);
    EXPECT_EQ(found[3].entry.fileID, 4);
    // Without the lexicon "Rechnung" is not known as an alias, so entry 4 drops out.
    EXPECT_EQ(PlivetSkills::findFileMatches({u"invoice"_s}, entries, nullptr).size(), 3);
    // One letter: the equal tag and the title and path that hold it.
    EXPECT_EQ(PlivetSkills::findFileMatches({u"i"_s}, entries, nullptr).size(), 2);
    EXPECT_TRUE(PlivetSkills::findFileMatches({}, entries, nullptr).isEmpty());
}

TEST(FindFiles, SnippetAndLine)
{
    const QString text = u"Invoice for March. Please pay the total due 1,240 by April 30 or contact our office for any help you may need."_s;
    Entry e = entry(1, u"invoice-march.pdf"_s, {u"invoice"_s, u"tax"_s, u"due-date"_s}, text);
    e.relativePath = u"workplace/file_1_invoice-march.md"_s;
    // The first term is not in the text, so the second one sets the window, ignoring case. "due"
    // starts at unit 40 and ends at 43; the snippet runs from 40 - 24 = 16 to 43 + 56 = 99.
    EXPECT_EQ(PlivetSkills::findFileSnippet(e, {u"missing"_s, u"DUE"_s}),
              u"…h. Please pay the total due 1,240 by April 30 or contact our office for any help yo…"_s);
    // A match in the first 24 units has no leading mark; one near the end no trailing mark.
    EXPECT_EQ(PlivetSkills::findFileSnippet(e, {u"march"_s}), u"Invoice for March. Please pay the total due 1,240 by April 30 or contact…"_s);
    EXPECT_EQ(PlivetSkills::findFileSnippet(e, {u"need"_s}), u"…ce for any help you may need."_s);
    // There is no snippet when no term occurs in the text, nor when the entry has no text.
    EXPECT_FALSE(PlivetSkills::findFileSnippet(e, {u"absent"_s}));
    EXPECT_FALSE(PlivetSkills::findFileSnippet(entry(2, u"t"_s), {u"x"_s}));

    // A cut inside a character widens to its boundary: no half of an emoji.
    // (24 units before "key" fall on the skin tone modifier.)
    const Entry emoji = entry(3, u"e"_s, {}, u"x👍🏽"_s + QString(22, u'a') + u"key"_s);
    // "key" starts at unit 27, so the plain cut would be at 27 - 24 = 3. It moves back to 1, where
    // the emoji begins; the "x" is still cut off, hence the leading mark.
    EXPECT_EQ(PlivetSkills::findFileSnippet(emoji, {u"key"_s}), u"…👍🏽"_s + QString(22, u'a') + u"key"_s);

    // The line joins title, folder, matching tags and snippet. Of the three tags only "due-date"
    // holds the term, so the others are not shown.
    EXPECT_EQ(PlivetSkills::findFileLine({e, 6}, {u"due"_s}, u"tags"_s),
              u"- invoice-march.pdf · workplace · tags: due-date · 「…h. Please pay the total due 1,240 by April 30 or "
              u"contact our office for any help yo…」"_s);
    // No folder for a note at the root: the stored file's folder; no matching tag, no snippet.
    Entry bare = entry(4, u"a.pdf"_s, {u"x"_s});
    bare.relativePath = u"a.md"_s;
    EXPECT_EQ(PlivetSkills::findFileLine({bare, 2}, {u"pdf"_s}, u"tags"_s), u"- a.pdf · 05"_s);
}

}  // namespace
