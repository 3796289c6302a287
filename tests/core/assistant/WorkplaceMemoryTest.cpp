/*
 * Checks the path from files on disk to one packed text about a question. Loading turns file
 * records and their notes into entries, chunking cuts an entry's text into pieces, selection picks
 * pieces by score within a character budget, and packing writes them out under headers. Most tests
 * skip the disk and build entries by hand, so that lengths can be worked out exactly. The load
 * tests at the end use real files in a temporary workspace and clear the module's caches first,
 * since a result kept from an earlier test could hide a failure.
 */
#include "assistant/WorkplaceMemory.h"
#include "foundation/AtomicFile.h"
#include "foundation/Text.h"
#include "tagging/PlivetLexicon.h"

#include "MemoryFixture.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using WorkplaceMemory::Chunk;
using WorkplaceMemory::Entry;

// Bodies of an exact length come from here, so the budget tests can state their expected numbers.
// A count of zero or less gives an empty string.
QString repeated(const QString& unit, int count)
{
    QString s;
    for (int i = 0; i < count; ++i) s += unit;
    return s;
}

// Both paths are derived from the arguments: id 1 and title "A" give workplace/file_1.md and
// vault/2024/05/A. The packing tests compare these strings literally, so a change here must be
// carried into their expected headers. The EXIF fields stay unset.
Entry entry(qint64 id, const QString& title, const QString& text, const QStringList& tags = {})
{
    Entry e;
    e.fileID = id;
    e.title = title;
    e.relativePath = u"workplace/file_%1.md"_s.arg(id);
    e.vaultPath = u"vault/2024/05/%1"_s.arg(title);
    e.tags = tags;
    e.text = text;
    return e;
}

// Counts graphemes, not UTF-16 units, because the budgets are measured that way too. The
// comparison is between optionals, so passing nullopt would add up the chunks that have no file
// id.
qsizetype chars(const QList<Chunk>& chunks, std::optional<qint64> id)
{
    qsizetype n = 0;
    for (const Chunk& c : chunks) n += c.fileID == id ? Text::graphemeCount(c.text) : 0;
    return n;
}

TEST(WorkplaceMemory, TitleDropsOnlyAnEightDigitHashPrefix)
{
    // The directory goes first, then a prefix of eight hex digits in either case and its
    // underscore. The near misses keep their whole name: seven digits, a "g" in eighth place, and
    // a hash that stands at the end. A name that is nothing but the prefix leaves an empty title.
    const std::pair<QString, QString> table[] = {
        {u"0a1b2c3d_report.pdf"_s, u"report.pdf"_s},
        {u"0a1b2c3_report.pdf"_s, u"0a1b2c3_report.pdf"_s},
        {u"0a1b2c3g_report.pdf"_s, u"0a1b2c3g_report.pdf"_s},
        {u"report_0a1b2c3d.pdf"_s, u"report_0a1b2c3d.pdf"_s},
        {u"0a1b2c3d_a_b.pdf"_s, u"a_b.pdf"_s},
        {u"0A1B2C3D_Scan.JPG"_s, u"Scan.JPG"_s},
        {u"vault/2024/05/0a1b2c3d_deep.txt"_s, u"deep.txt"_s},
        {u"0a1b2c3d_"_s, u""_s},
    };
    for (const auto& [name, title] : table) EXPECT_EQ(WorkplaceMemory::titleOf(name), title) << name.toStdString();
}

// Outer whitespace is trimmed whether or not front matter is found, so the unclosed note loses its
// indent but keeps its opening rule. A rule further down is ordinary text. Line endings inside the
// body stay as they are, which is why "\r\n" survives between title and body.
TEST(WorkplaceMemory, FrontMatterIsStrippedOnlyWhenItCloses)
{
    const std::pair<QString, QString> table[] = {
        {u"---\nsource_file_id: 3\n---\n\nHello"_s, u"Hello"_s},
        {u"  ---\nopen: never closed\nbody  "_s, u"---\nopen: never closed\nbody"_s},
        {u"No front matter\n---\nafter a rule"_s, u"No front matter\n---\nafter a rule"_s},
        {u"---\r\nid: 1\r\n---\r\n# Title\r\nbody\r\n"_s, u"# Title\r\nbody"_s},
        {u"---\n---"_s, u""_s},
    };
    for (const auto& [note, text] : table) EXPECT_EQ(WorkplaceMemory::strippedNote(note), text) << note.toStdString();
}

TEST(WorkplaceMemory, FeaturesAreTokensAndIdeographRuns)
{
    using Set = QSet<QString>;
    // Tokens are lowercased and split at spaces and at both ASCII and full-width punctuation;
    // those of a single character are dropped. A run of ideographs also adds its neighbouring
    // pairs: the six characters of 年度财务报告 give the whole run and five pairs, six features in
    // total.
    const std::pair<QString, Set> table[] = {
        {u"AI 报告"_s, Set{u"ai"_s, u"报告"_s}},
        {u"年度财务报告"_s, Set{u"年度财务报告"_s, u"年度"_s, u"度财"_s, u"财务"_s, u"务报"_s, u"报告"_s}},
        {u"a 字 b"_s, Set{}},
        {u"Tax,Invoice;2023、Q1，Q2"_s, Set{u"tax"_s, u"invoice"_s, u"2023"_s, u"q1"_s, u"q2"_s}},
        // Kana ends a run; the token itself is a feature too.
        {u"日本の報告書"_s, Set{u"日本の報告書"_s, u"日本"_s, u"報告書"_s, u"報告"_s, u"告書"_s}},
        // An ideograph with a variation selector is one character of the run.
        {u"葛\U000E0100城"_s, Set{u"葛\U000E0100城"_s}},
        // "é" as e and a combining accent: two characters, not three.
        {u"e\u0301t"_s, Set{u"e\u0301t"_s}},
        {u"e\u0301"_s, Set{}},
    };
    for (const auto& [text, set] : table) EXPECT_EQ(WorkplaceMemory::features(text), set) << text.toStdString();
}

TEST(WorkplaceMemory, ChunksGatherParagraphsUpToTheTarget)
{
    const QString p = repeated(u"a"_s, 300);
    // The first paragraph has 300 characters, below the target of 480, so the second joins it and
    // makes 601 with the newline. That is past the target, so the third opens the chunk with
    // ordinal 1. The blank line and the carriage returns between paragraphs leave no trace.
    const QList<Chunk> three = WorkplaceMemory::chunks(entry(1, u"t"_s, p + u"\n"_s + p + u"\r\n\r\n"_s + p), 480, 900);
    ASSERT_EQ(three.size(), 2);
    EXPECT_EQ(three[0].text, p + u"\n"_s + p);
    EXPECT_EQ(three[1].text, p);
    EXPECT_EQ(three[1].ordinal, 1);
    EXPECT_EQ(three[1].source, u"workplace/file_1.md"_s);

    // A long paragraph after a short one closes the short one first.
    const QList<Chunk> split = WorkplaceMemory::chunks(entry(3, u"t"_s, u"short\n"_s + repeated(u"b"_s, 1000)), 480, 900);
    // The 1000 unbroken characters exceed the ceiling of 900 and become two pieces, which makes
    // three chunks with the short one.
    ASSERT_EQ(split.size(), 3);
    EXPECT_EQ(split[0].text, u"short"_s);

    // Paragraphs of nothing but whitespace give no chunk at all, rather than one with an empty
    // text.
    EXPECT_TRUE(WorkplaceMemory::chunks(entry(4, u"t"_s, u" \n\t\n "_s), 480, 900).isEmpty());
}

// The cases go from the best place to cut to the worst: after a sentence, at a space, and between
// two characters when there is nothing better. Pieces stay within the ceiling of 900, and those
// before the last have at least 240 characters, half the target.
TEST(WorkplaceMemory, ParagraphsLongerThanTheCeilingAreCutToFit)
{
    QString english, chinese, words, emoji;
    // The abbreviation and the decimal are traps. A cut inside 3.5 would leave a piece ending in a
    // full stop, but rejoining with a space would then give "3. 5" and the comparison with the
    // source text would fail.
    for (int i = 0; i < 120; ++i) english += u"Sentence %1 says a little more, and e.g. 3.5 stays whole. "_s.arg(i);
    for (int i = 0; i < 200; ++i) chinese += u"第%1句话到这里结束。"_s.arg(i);
    for (int i = 0; i < 700; ++i) words += u"word%1 "_s.arg(i);
    // One thumb with a skin tone is a single grapheme made of four UTF-16 units. Counting units
    // would break the expected lengths, and cutting by units could split an emoji.
    for (int i = 0; i < 2000; ++i) emoji += u"👍🏽"_s;
    struct Case {
        const char* name;
        QString text;
        QString end;  // what every piece but the last ends with
        // What a cut swallows, and so what must go back between the pieces to restore the text:
        // the space after a sentence or word, or nothing where the text has no spaces.
        QString joiner;
        QList<qsizetype> lengths;  // when fixed
    };
    const Case cases[] = {
        {"sentences", english, u"."_s, u" "_s, {}},
        {"ideographic sentences", chinese, u"。"_s, u""_s, {}},
        {"words without sentence ends", words, u""_s, u" "_s, {}},
        {"one unbroken run", emoji, u""_s, u""_s, {900, 900, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The English and word texts are built with a trailing space that chunking drops, so
        // without this trim the rejoined pieces would not equal the text.
        const QString text = Text::trimmedWhitespaceAndNewlines(c.text);
        const QList<Chunk> pieces = WorkplaceMemory::chunks(entry(1, u"t"_s, text), 480, 900);
        // Three pieces guarantee one with a cut on both sides. The shortest text, the Chinese one,
        // has 200 × 9 characters plus 490 digits, 2290 in all, which two pieces of 900 could not
        // hold.
        ASSERT_GE(pieces.size(), 3);
        QStringList texts;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const qsizetype length = Text::graphemeCount(pieces[i].text);
            EXPECT_LE(length, 900) << i;
            // The last piece holds whatever remains, so the minimum length does not apply to it.
            if (i + 1 < pieces.size()) {
                EXPECT_GE(length, 240) << i;
                EXPECT_TRUE(pieces[i].text.endsWith(c.end)) << pieces[i].text.toStdString();
            }
            EXPECT_EQ(pieces[i].ordinal, i);
            texts.append(pieces[i].text);
        }
        EXPECT_EQ(texts.join(c.joiner), text);  // nothing lost, no word cut in two
        if (!c.lengths.isEmpty()) {
            QList<qsizetype> lengths;
            for (const QString& t : texts) lengths.append(Text::graphemeCount(t));
            EXPECT_EQ(lengths, c.lengths);
        }
    }
}

// Focus files are served first, each up to an equal share of 72 % of the budget, and what they
// leave unused goes to the other files. The result comes back in reading order, not in order of
// score.
TEST(WorkplaceMemory, SelectSharesTheBudgetAmongFocusFiles)
{
    // Ten 500-character paragraphs per file: chunks of 500 that all mention the question.
    const QString para = u"budget "_s + repeated(u"x"_s, 493);
    QString text;
    for (int i = 0; i < 10; ++i) text += para + u"\n"_s;
    // The ids are deliberately out of order, so the check on reading order cannot pass just
    // because the input order was kept.
    const QList<Entry> entries{entry(7, u"a"_s, text), entry(3, u"b"_s, text), entry(5, u"c"_s, text)};

    const QList<Chunk> two = WorkplaceMemory::select(u"budget"_s, entries, std::nullopt, {7, 3}, 6000, 14);
    // 6000 × 0.72 / 2 = 2160: four chunks of 500 each.
    EXPECT_EQ(chars(two, 7), 2000);
    EXPECT_EQ(chars(two, 3), 2000);
    // The rest of the budget (6000 - 4000) goes to the other file.
    EXPECT_EQ(chars(two, 5), 2000);
    // Reading order: focus files by id, then the others; ordinals ascending.
    ASSERT_FALSE(two.isEmpty());
    EXPECT_EQ(two.first().fileID, 3);
    EXPECT_EQ(two.last().fileID, 5);
    // Ordinals start again in each file, so only neighbours from the same file can be compared.
    for (qsizetype i = 1; i < two.size(); ++i) {
        if (two[i].fileID == two[i - 1].fileID) {
            EXPECT_LT(two[i - 1].ordinal, two[i].ordinal);
        }
    }

    // A small budget still grants a focus file 1500 characters; the others get nothing.
    const QList<Chunk> small = WorkplaceMemory::select(u"budget"_s, entries, 5, {}, 1000, 14);
    EXPECT_EQ(chars(small, 5), 1500);
    EXPECT_EQ(small.size(), 3);

    // The count limit ends the others' turn.
    EXPECT_EQ(WorkplaceMemory::select(u"budget"_s, entries, std::nullopt, {}, 100000, 4).size(), 4);

    // A chunk too long for what is left of the budget is passed over for the next ones that fit.
    const QList<Entry> uneven{entry(1, u"a"_s, u"tax tax tax "_s + repeated(u"a"_s, 588)),
                              entry(2, u"b"_s, u"tax tax "_s + repeated(u"b"_s, 692)),
                              entry(3, u"c"_s, u"tax "_s + repeated(u"c"_s, 296))};
    const QList<Chunk> fitted = WorkplaceMemory::select(u"tax tax tax"_s, uneven, std::nullopt, {}, 1000, 14);
    ASSERT_EQ(fitted.size(), 2);
    EXPECT_EQ(fitted[0].fileID, 1);
    EXPECT_EQ(fitted[1].fileID, 3);

    // A file found by a tag (or its alias) shows its text though the text never names the tag;
    // a tag that only contains the word does not count.
    const QList<Entry> tagged{entry(1, u"scan.pdf"_s, u"Total due 40 EUR."_s, {u"invoice"_s, u"Rechnung"_s}),
                              entry(2, u"notes.txt"_s, u"Nothing of that kind."_s, {u"rechnungen"_s})};
    const QList<Chunk> found = WorkplaceMemory::select(u"Rechnung"_s, tagged, std::nullopt, {}, 6000, 14);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].fileID, 1);
    // Neither the title nor the text shares a word with the question, so the whole score of 1.5
    // comes from the matching tag.
    EXPECT_EQ(found[0].score, 1.5);
}

TEST(WorkplaceMemory, SelectFallsBackToTheFirstChunksOfAFocusFile)
{
    QString text;
    for (int i = 0; i < 12; ++i) text += u"paragraph %1 "_s.arg(i) + repeated(u"z"_s, 480) + u"\n"_s;
    const QList<Entry> entries{entry(1, u"unrelated"_s, text), entry(2, u"other"_s, u"nothing in common"_s)};
    // Neither the budget nor the count of 14 is in the way: the share of 72000 would hold all
    // twelve paragraphs. The eight is therefore the fallback's own limit.
    const QList<Chunk> chosen = WorkplaceMemory::select(u"question"_s, entries, 1, {}, 100000, 14);
    // No chunk scores: the first eight in text order, none from files outside the focus.
    ASSERT_EQ(chosen.size(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(chosen[i].ordinal, i);

    // A chunk that does not fit its file's share is skipped, a later shorter one still taken.
    const QString longOne = repeated(u"q"_s, 1400);
    const QList<Entry> uneven{entry(9, u"t"_s, u"hit "_s + longOne + u"\nhit "_s + longOne + u"\nhit short"_s)};
    // A budget of 100 still grants the focus file its floor of 1500 characters. One long piece
    // with the word uses up most of it, a second like it no longer fits, and the nine characters
    // of "hit short" still do.
    const QList<Chunk> fitted = WorkplaceMemory::select(u"hit"_s, uneven, 9, {}, 100, 14);
    ASSERT_EQ(fitted.size(), 2);
    EXPECT_EQ(fitted[1].text, u"hit short"_s);
}

TEST(WorkplaceMemory, PackedChunksName)
{
    // Filled by position, so reordering the members of Chunk breaks this line. The ordinal 2 is
    // printed as 块3, counting from one, and of the seven tags only the first six are listed.
    Chunk c{std::nullopt, u"Report"_s, u"vault/r.pdf"_s, u"workplace/r.md"_s,
            {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s}, 2, u"Body"_s, 3};
    Chunk d = c;
    // The copy takes the opposite branches: a real id instead of the dash, and no tags, where the
    // label stays with nothing after it.
    d.fileID = 12;
    d.tags = {};
    EXPECT_EQ(WorkplaceMemory::packChunks({c, d}),
              u"### Report · 块3\nfile_id: -\nvault: vault/r.pdf\n来源: workplace/r.md\n标签: a、b、c、d、e、f\nBody\n\n"
              u"### Report · 块3\nfile_id: 12\nvault: vault/r.pdf\n来源: workplace/r.md\n标签: \nBody"_s);
}

TEST(WorkplaceMemory, PackCapsBodiesAndStopsAtTheLimit)
{
    PlivetLexicon lexicon;
    // The tag "zebra print" matches the term's English label, so the header adds its id and
    // labels, with en before zh although they are given the other way round. "plain" matches no
    // term and is printed bare.
    lexicon.merge(PlivetTerm{u"tag.topic.zebra_print"_s, u"斑马纹"_s, {{u"zh"_s, u"斑马纹"_s}, {u"en"_s, u"zebra print"_s}}, u"d"_s});
    Entry a = entry(1, u"A"_s, repeated(u"字"_s, 20000), {u"zebra print"_s, u"plain"_s});
    // With only the camera set, the EXIF line shows a dash for the date.
    a.exifCamera = u"Canon EOS"_s;
    const QString packed = WorkplaceMemory::pack({a}, 100000, std::nullopt, {}, &lexicon);
    EXPECT_TRUE(packed.startsWith(
        u"### A\nfile_id: 1\nvault: vault/2024/05/A\n来源: workplace/file_1.md\nEXIF: camera=Canon EOS; date=-\n"
        u"标签: zebra print (tag.topic.zebra_print; en: zebra print; zh: 斑马纹)、plain\n字"_s));
    // The header contains no 字, so this count measures the body alone: 20000 characters cut to
    // 2400.
    EXPECT_EQ(packed.count(u"字"_s), 2400);

    // The cap depends on the size of the focus set, even though entry 1 is the only one packed.
    // Two ids halve 16000 to 8000, while three still allow 6000, more than a third. An entry
    // outside the set gets the ordinary 2400.
    const struct {
        QSet<qint64> focus;
        int cap;
    } caps[] = {{{1}, 16000}, {{1, 2}, 8000}, {{1, 2, 3}, 6000}, {{2}, 2400}};
    for (const auto& c : caps) {
        const QString one = WorkplaceMemory::pack({a}, 100000, std::nullopt, c.focus, nullptr);
        EXPECT_EQ(one.count(u"字"_s), c.cap) << c.cap;
    }
    // The one focus file stands in when the set is empty.
    EXPECT_EQ(WorkplaceMemory::pack({a}, 100000, 1, {}, nullptr).count(u"字"_s), 16000);

    // A missing note: the tags are the body.
    const Entry noNote = entry(2, u"B"_s, QString(), {u"x"_s, u"y"_s});
    const QString b = WorkplaceMemory::pack({noNote}, 1000, std::nullopt, {}, nullptr);
    EXPECT_TRUE(b.endsWith(u"\n标签: x、y\nx、y"_s)) << b.toStdString();

    // The blank line between blocks is not counted; a block past the limit ends the packing.
    const qsizetype one = Text::graphemeCount(b);
    // The limit equals the two blocks exactly, though the joined result is two characters longer.
    // One character less drops the second block whole instead of shortening it, and a limit below
    // the first block gives an empty string.
    EXPECT_EQ(WorkplaceMemory::pack({noNote, noNote}, int(2 * one), std::nullopt, {}, nullptr), b + u"\n\n"_s + b);
    EXPECT_EQ(WorkplaceMemory::pack({noNote, noNote}, int(2 * one - 1), std::nullopt, {}, nullptr), b);
    EXPECT_EQ(WorkplaceMemory::pack({noNote}, int(one - 1), std::nullopt, {}, nullptr), QString());
}

TEST(WorkplaceMemory, PackExhaustiveLeavesOutTheMiddle)
{
    // Of these 10000 characters the first 1800 and the last 2200 are kept, together the limit of
    // 4000. The marker naming the 6000 left out comes on top of that.
    const QString body = repeated(u"h"_s, 1800) + repeated(u"m"_s, 6000) + repeated(u"t"_s, 2200);
    const QString packed = WorkplaceMemory::packExhaustive({entry(1, u"Long"_s, body)}, 4000);
    EXPECT_EQ(packed, u"### Long\nfile_id: 1\nvault: vault/2024/05/Long\n来源: workplace/file_1.md\n"_s + repeated(u"h"_s, 1800) +
                          u"\n\n…（中段省略约 6000 字）…\n\n"_s + repeated(u"t"_s, 2200));
    // Short bodies whole, every entry included whatever the budget.
    const QString two = WorkplaceMemory::packExhaustive({entry(1, u"a"_s, u"x"_s), entry(2, u"b"_s, QString(), {u"t"_s})}, 0);
    EXPECT_TRUE(two.endsWith(u"\nx\n\n### b\nfile_id: 2\nvault: vault/2024/05/b\n来源: workplace/file_2.md\nt"_s));
    EXPECT_EQ(WorkplaceMemory::packExhaustive({}, 4000), QString());
}

class WorkplaceMemoryLoadTest : public TempHomeTest {
protected:
    void SetUp() override { WorkplaceMemory::clearCaches(); }
    // Created with the test object, before SetUp runs, and after the base class, whose home
    // supplies the path.
    MemoryFixture ws{home.file(u"ws"_s)};
};

TEST_F(WorkplaceMemoryLoadTest, EntriesCarryTextTagsAndPictureMetadata)
{
    ws.document(1, u"invoice-march.pdf"_s, {u"invoice"_s, u"tax"_s, u"tax"_s}, u"Total due 1,240 by April."_s);
    ws.picture(2, u"beach.jpg"_s, {u"海滩"_s}, u"A day at the sea."_s, u"2019:05:03 10:20:30"_s, u"Canon"_s, u"EOS R5"_s);
    VaultFile gone = ws.document(3, u"gone.txt"_s, {u"x"_s}, u"soon gone"_s);
    // The record stays in the list while its note is gone from disk. Loading must still return an
    // entry for it, with empty text, so that entries keep the positions of their files.
    QFile::remove(ws.path(gone.markdownPath));

    PlivetLexicon lexicon;
    const QList<Entry> entries = WorkplaceMemory::load(ws.root(), ws.files(), &lexicon);
    ASSERT_EQ(entries.size(), 3);

    const Entry& doc = entries[0];
    EXPECT_EQ(doc.fileID, 1);
    EXPECT_EQ(doc.title, u"invoice-march.pdf"_s);
    EXPECT_EQ(doc.relativePath, ws.files()[0].markdownPath);
    EXPECT_EQ(doc.vaultPath, ws.files()[0].filePath);
    EXPECT_TRUE(doc.text.endsWith(u"Total due 1,240 by April."_s));
    EXPECT_FALSE(doc.text.contains(u"source_file_id"_s));
    EXPECT_FALSE(doc.exifCaptured);
    // The file's tags, then the lexicon's aliases, each once.
    QStringList expected{u"invoice"_s, u"tax"_s};
    // Rebuilds the rule that load follows: aliases are appended tag by tag, skipping those already
    // listed. The second "tax" therefore adds nothing.
    for (const QString& t : {u"invoice"_s, u"tax"_s, u"tax"_s})
        for (const QString& alias : lexicon.aliases(t))
            if (!expected.contains(alias)) expected.append(alias);
    EXPECT_EQ(doc.tags, expected);
    EXPECT_TRUE(doc.tags.contains(u"tag.document.invoice"_s));

    EXPECT_EQ(entries[1].exifCaptured, u"2019:05:03 10:20:30"_s);
    // The camera is the maker and the model joined by a space.
    EXPECT_EQ(entries[1].exifCamera, u"Canon EOS R5"_s);
    EXPECT_EQ(entries[2].text, QString());
    EXPECT_EQ(WorkplaceMemory::knownImage(ws.root(), ws.files()[1]), true);
    EXPECT_EQ(WorkplaceMemory::knownImage(ws.root(), ws.files()[0]), false);

    // Without a lexicon the tags are the file's, each once.
    EXPECT_EQ(WorkplaceMemory::load(ws.root(), ws.files(), nullptr)[0].tags, (QStringList{u"invoice"_s, u"tax"_s}));
    EXPECT_TRUE(WorkplaceMemory::load(ws.root(), {}, &lexicon).isEmpty());
}

TEST_F(WorkplaceMemoryLoadTest, NothingOutsideTheWorkspaceIsRead)
{
    const VaultFile note = ws.document(1, u"linked-note.txt"_s, {}, u"inside"_s);
    const VaultFile photo = ws.picture(2, u"linked.jpg"_s, {}, u"photo"_s, u"2020:01:01 00:00:00"_s, u"Nikon"_s, u"Z6"_s);
    MemoryFixture outside(home.file(u"elsewhere"_s));
    const VaultFile secret = outside.picture(9, u"secret.jpg"_s, {}, u"secret text"_s, u"2001:01:01 00:00:00"_s, u"Leica"_s, u"M"_s);

    // The old file must go first, because QFile::link does not replace an existing one. Its first
    // argument is the target, the second the name of the link.
    ASSERT_TRUE(QFile::remove(ws.path(note.markdownPath)));
    ASSERT_TRUE(QFile::link(outside.path(secret.markdownPath), ws.path(note.markdownPath)));
    ASSERT_TRUE(QFile::remove(photo.physicalURL));
    ASSERT_TRUE(QFile::link(secret.physicalURL, photo.physicalURL));
    // A link that stays inside is followed.
    const VaultFile inner = ws.document(3, u"inner.txt"_s, {}, u"unused"_s);
    ASSERT_TRUE(QFile::remove(ws.path(inner.markdownPath)));
    ASSERT_TRUE(QFile::link(ws.path(photo.markdownPath), ws.path(inner.markdownPath)));

    const QList<Entry> entries = WorkplaceMemory::load(ws.root(), ws.files(), nullptr);
    // A note whose link leads out of the workspace is treated like a missing one: the entry
    // remains, its text is empty.
    EXPECT_EQ(entries[0].text, QString());
    // This note was not touched, so its text is read as usual. Only the picture is a link to the
    // outside, and so just the EXIF values are absent.
    EXPECT_TRUE(entries[1].text.endsWith(u"\n\nphoto"_s));
    EXPECT_FALSE(entries[1].exifCaptured);
    EXPECT_FALSE(entries[1].exifCamera);
    EXPECT_EQ(entries[2].text, entries[1].text);
}

// Here the vault folder itself is the link, unlike the single files in the test before. Its
// pictures then resolve to places outside the workspace root, so a check against the root alone
// would lose their EXIF data.
TEST_F(WorkplaceMemoryLoadTest, AVaultKeptOnAnotherDiskIsStillRead)
{
    ws.picture(1, u"far.jpg"_s, {}, u"far away"_s, u"2018:02:03 04:05:06"_s, u"Sony"_s, u"A7"_s);
    const QString moved = home.file(u"other-disk/vault"_s);
    // Renaming does not create missing parent folders, so the target's parent has to exist first.
    QDir().mkpath(home.file(u"other-disk"_s));
    ASSERT_TRUE(QDir().rename(ws.path(u"vault"_s), moved));
    ASSERT_TRUE(QFile::link(moved, ws.path(u"vault"_s)));
    EXPECT_EQ(WorkplaceMemory::load(ws.root(), ws.files(), nullptr)[0].exifCaptured, u"2018:02:03 04:05:06"_s);
}

TEST_F(WorkplaceMemoryLoadTest, ChangesAreSeenByTheNextLoad)
{
    const VaultFile f = ws.document(1, u"a.txt"_s, {u"invoice"_s}, u"first version"_s);
    PlivetLexicon lexicon;
    EXPECT_TRUE(WorkplaceMemory::load(ws.root(), ws.files(), &lexicon)[0].text.endsWith(u"first version"_s));

    // Rewritten at the same size, as every note is written: through a new file renamed over it.
    ws.writeNote(f, u"other version"_s);
    EXPECT_TRUE(WorkplaceMemory::load(ws.root(), ws.files(), &lexicon)[0].text.endsWith(u"other version"_s));

    // A new term for the tag: its aliases join the entry's tags.
    lexicon.merge(PlivetTerm{u"tag.document.invoice"_s, u""_s, {{u"xx"_s, u"facturita"_s}}, u""_s});
    EXPECT_TRUE(WorkplaceMemory::load(ws.root(), ws.files(), &lexicon)[0].tags.contains(u"facturita"_s));

    // A changed record (new tags) is a new entry.
    ws.files()[0].tags = QStringList{u"receipt"_s};
    const Entry changed = WorkplaceMemory::load(ws.root(), ws.files(), &lexicon)[0];
    EXPECT_TRUE(changed.tags.contains(u"receipt"_s));
    EXPECT_FALSE(changed.tags.contains(u"invoice"_s));
}

}  // namespace
