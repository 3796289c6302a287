/*
 * Covers the path from a file on disk to its extracted text and headings. The extension, compared
 * without case, chooses the reader; plain text is then decoded, trimmed and capped, and other
 * documents go to readers of their own. The smaller steps (line splitting, capping, heading rules,
 * removal of duplicates, decoding) are also tested directly, without files. The last test covers
 * the bounded file read, which may stop in the middle of a character.
 */
#include "extract/DocumentExtractor.h"
#include "extract/TextFileReader.h"

#include "foundation/Text.h"
#include "foundation/TextDecoding.h"

#include "FakeWordTagger.h"
#include "Fixtures.h"
#include "QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using DocumentExtractor::Result;

// Two characters, a line break and an ellipsis, which come on top of the cap and are not counted
// in it.
const QString kEllipsisTail = QStringLiteral("\n\u2026");

// Writes each code unit low byte first. A character outside the basic plane is two units, so 😀
// takes four bytes.
QByteArray utf16le(const QString& s, bool bom = true)
{
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : s) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// Writes no byte order mark, so a reader has to recognise the order from the zero high bytes of
// the Latin characters.
QByteArray utf16be(const QString& s)
{
    QByteArray out;
    for (QChar c : s) {
        out.append(static_cast<char>(c.unicode() >> 8));
        out.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return out;
}

class Extraction : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(Fixtures::writeFile(p, bytes));
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(Extraction, PlainTextByLowerCasedExtension)
{
    for (const char* name : {"Notes.MD", "a.txt", "b.csv", "c.json", "d.xml", "e.log", "F.TXT"}) {
        // Blank lines and indentation before the title and white space after the last line are
        // trimmed, while the break between the two lines stays.
        const QString p = write(QString::fromUtf8(name), "\n\n  # Title\nSummary line\n\t \n");
        EXPECT_EQ(DocumentExtractor::extract(p), (Result{{}, QStringLiteral("# Title\nSummary line")})) << name;
    }
    // Plain text never has headings, however heading-like its lines are.
    const QString p = write(QStringLiteral("list.txt"), "Budget\nProject Plan\nLondon\n");
    EXPECT_TRUE(DocumentExtractor::extract(p).headings.isEmpty());
}

TEST_F(Extraction, PlainTextEncodings)
{
    const QString text = QStringLiteral("Grüße, 日本語 😀");
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("le.txt"), utf16le(text))).text, text);
    // Without a mark, the evidence is the zeros: 8 of the 13 code units here have a zero high
    // byte.
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("be.txt"), utf16be(text))).text, text);
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("bom.txt"), "\xEF\xBB\xBFplain")).text,
              QStringLiteral("plain"));
    // Neither UTF-8 nor UTF-16: the legacy code page that reads as text, whatever the length; the
    // preview reads the same way.
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("latin1.txt"), "caf\xE9!")).text, QStringLiteral("café!"));
    // Four bytes could also be two UTF-16 units, whereas the five bytes of the case before could
    // not. An even length alone must not decide.
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("even.txt"), "caf\xE9")).text, QStringLiteral("café"));
    // A lone surrogate is no UTF-16, though the zeros look like it: four bytes, four characters.
    const QString lone = DocumentExtractor::extract(write(QStringLiteral("lone.txt"), QByteArray("\xD8\x00\x00\x41", 4))).text;
    EXPECT_EQ(lone.size(), 4);
    // The length is passed because the string starts with zero bytes, at which a plain C string
    // would end.
    EXPECT_TRUE(lone.endsWith(QString::fromUtf8("\0\0A", 3)));
    EXPECT_EQ(DocumentExtractor::extract(dir.filePath(QStringLiteral("missing.txt"))), Result{});
}

TEST_F(Extraction, UnreadableAndUnclaimedFilesAreEmpty)
{
    EXPECT_EQ(DocumentExtractor::extract(dir.filePath(QStringLiteral("missing.txt"))), Result{});
    // A folder with a text extension passes the choice by name, so the failure has to come from
    // reading it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));
    EXPECT_EQ(DocumentExtractor::extract(dir.filePath(QStringLiteral("folder.txt"))), Result{});
    // In the tagger's plain-text kinds but not in the extractor's own list.
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("data.tsv"), "a\tb\nc\td\n")), Result{});
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("config.yaml"), "key: value\n")), Result{});
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("archive.bin"), QByteArray("\x00\x13\x37\xFE", 4))),
              Result{});
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("noextension"), "just words")), Result{});
}

TEST_F(Extraction, DocumentsReachTheirReaders)
{
    ASSERT_TRUE(Fixtures::makeTextPdf(dir.filePath(QStringLiteral("paper.PDF")),
                                      {QStringLiteral("A paper with enough words in its text layer to be trusted as it is.")}));
    EXPECT_EQ(DocumentExtractor::extract(dir.filePath(QStringLiteral("paper.PDF"))),
              (Result{{}, QStringLiteral("A paper with enough words in its text layer to be trusted as it is.")}));
    const QString docx = dir.filePath(QStringLiteral("letter.docx"));
    ASSERT_TRUE(Fixtures::makeZip(docx, {{QStringLiteral("word/document.xml"), "<w:document><w:t>Hi</w:t><w:t>there</w:t></w:document>"}}));
    // Each w:t run becomes a line of its own, even within one document element.
    EXPECT_EQ(DocumentExtractor::extract(docx).text, QStringLiteral("Hi\nthere"));
}

TEST(Lines, SplitAtEveryLineBreak)
{
    // CR LF counts as one break; a lone CR, a lone LF, U+2028 and the vertical tab each count as
    // one as well, which makes six pieces.
    EXPECT_EQ(DocumentExtractor::lines(QStringLiteral("a\r\nb\rc\nd\u2028e\u000Bf")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
                           QStringLiteral("f")}));
    // A break at the end leaves a last empty line, and empty input is one empty line, not an empty
    // list.
    EXPECT_EQ(DocumentExtractor::lines(QStringLiteral("\n\nx\n")), (QStringList{QString(), QString(), QStringLiteral("x"), QString()}));
    EXPECT_EQ(DocumentExtractor::lines(QString()), QStringList{QString()});
}

TEST(TextCap, CountsCharactersNotCodeUnits)
{
    const QString e = QStringLiteral("e\u0301");  // one character, two code units
    QString exact;
    for (int i = 0; i < DocumentExtractor::kTextCap; ++i) exact += e;
    // The number is spelled out so that a change of kTextCap fails here. The string holds 120000
    // code units, so a cap that counted units would cut it in half.
    ASSERT_EQ(Text::graphemeCount(exact), 60000);
    // Trimming comes before counting: with the six white space characters around it the text has
    // 60006, and it must still come back uncut.
    EXPECT_EQ(DocumentExtractor::capped(QStringLiteral("  \n") + exact + QStringLiteral("\n\t ")), exact);

    const QString over = exact + QStringLiteral("😀");
    const QString cut = DocumentExtractor::capped(over);
    // One character too many is enough: the emoji is dropped and the tail takes its place.
    EXPECT_EQ(cut, exact + kEllipsisTail);
    EXPECT_EQ(Text::graphemeCount(cut), 60002);

    // The ideographic space and the line separator are trimmed like ASCII white space.
    EXPECT_EQ(DocumentExtractor::capped(QStringLiteral(" \u3000a b\u2028")), QStringLiteral("a b"));
    EXPECT_EQ(DocumentExtractor::capped(QString()), QString());
}

TEST_F(Extraction, TheCapAppliesToPlainText)
{
    const QByteArray exact(60000, 'x');
    // The two line breaks would pass the cap if they counted; trimmed first, they do not.
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("exact.txt"), exact + "\n\n")).text, QString::fromLatin1(exact));
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("over.txt"), exact + "y")).text,
              QString::fromLatin1(exact) + kEllipsisTail);
}

TEST(Headings, Rules)
{
    FakeWordTagger nouns;  // every word is a noun: only the shape rules decide
    const auto headings = [&](const QStringList& lines) { return DocumentExtractor::headings(lines, nouns); };

    // Accepted lines have 2 to 16 characters after trimming. The others fail on a full stop (Latin
    // or ideographic), no letters, a single character, 17 characters twice, or a colon.
    EXPECT_EQ(headings({QStringLiteral("  Budget  "), QStringLiteral("Summary."), QStringLiteral("2024"),
                        QStringLiteral("A"), QStringLiteral("Seventeen chars!!"), QStringLiteral("abcdefghijklmnopq"),
                        QStringLiteral("Plan: draft"), QStringLiteral("要点。"), QStringLiteral("Sixteen chars ok"),
                        QStringLiteral("Ab")}),
              (QStringList{QStringLiteral("Budget"), QStringLiteral("Sixteen chars ok"), QStringLiteral("Ab")}));

    // Only the first 80 lines count, blank ones included.
    QStringList lines(79, QString());
    // The 79 blank lines put "Line eighty" at the last position that counts, so the next line is
    // out although its shape would pass.
    lines << QStringLiteral("Line eighty") << QStringLiteral("Line eighty-one");
    EXPECT_EQ(headings(lines), QStringList{QStringLiteral("Line eighty")});

    // At most eight are collected, before duplicates are removed.
    const QStringList many{QStringLiteral("Budget"), QStringLiteral("BUDGET"), QStringLiteral("Three"),
                           QStringLiteral("Four"),   QStringLiteral("Five"),   QStringLiteral("Six"),
                           QStringLiteral("Seven"),  QStringLiteral("Eight"),  QStringLiteral("Nine")};
    // Collecting stops at "Eight". "BUDGET" then goes as a duplicate, which leaves seven, and
    // "Nine" does not move up into the free place.
    EXPECT_EQ(headings(many), (QStringList{QStringLiteral("Budget"), QStringLiteral("Three"), QStringLiteral("Four"),
                                           QStringLiteral("Five"), QStringLiteral("Six"), QStringLiteral("Seven"),
                                           QStringLiteral("Eight")}));
}

TEST(Headings, OnlyNounPhrases)
{
    FakeWordTagger tagger;
    // Words missing from this map keep the fake's noun tag, so "Annual Report" passes.
    tagger.lexical = {{QStringLiteral("went"), WordTagger::Tag::verb}, {QStringLiteral("home"), WordTagger::Tag::adverb}};
    EXPECT_EQ(DocumentExtractor::headings({QStringLiteral("went home"), QStringLiteral("Annual Report")}, tagger),
              QStringList{QStringLiteral("Annual Report")});
    // The system tagger tells them apart too.
    EXPECT_EQ(DocumentExtractor::headings({QStringLiteral("Project Budget"), QStringLiteral("quickly approved")}),
              QStringList{QStringLiteral("Project Budget")});
}

TEST(ExtractorUniqued, KeepsTheFirstSpelling)
{
    EXPECT_EQ(DocumentExtractor::uniqued({QStringLiteral("Paris"), QStringLiteral("paris"), QStringLiteral("Rome")}),
              (QStringList{QStringLiteral("Paris"), QStringLiteral("Rome")}));
    // Case is ignored, but ß is not folded to "ss", so these two spellings stay apart.
    EXPECT_EQ(DocumentExtractor::uniqued({QStringLiteral("Straße"), QStringLiteral("STRASSE")}).size(), 2);
    EXPECT_TRUE(DocumentExtractor::uniqued({}).isEmpty());
}

// Unlike the plain text reader, decode has no legacy code page step: the bytes of "caf\xE9" that
// extract reads as "café" end in a replacement character here.
TEST(Decode, Utf8ThenUtf16ThenLossy)
{
    EXPECT_EQ(DocumentExtractor::decode("h\xC3\xA9llo"), QStringLiteral("héllo"));
    EXPECT_EQ(DocumentExtractor::decode(utf16le(QStringLiteral("日本"))), QStringLiteral("日本"));
    // The literal is split because "c" and "d" are hex digits and would become part of the \xFF
    // escape. Of the five bytes only the invalid one is replaced.
    const QString lossy = DocumentExtractor::decode("ab\xFF" "cd");  // odd length: not UTF-16
    EXPECT_EQ(lossy, QStringLiteral("ab\uFFFDcd"));
    // Even in length but without the zeros of UTF-16: no CJK out of Latin bytes.
    EXPECT_EQ(DocumentExtractor::decode("caf\xE9"), QStringLiteral("caf\uFFFD"));
    // No mark again: all 11 high bytes are zero, which is enough to recognise the encoding.
    EXPECT_EQ(DocumentExtractor::decode(utf16be(QStringLiteral("<p>caf\u00E9</p>"))), QStringLiteral("<p>caf\u00E9</p>"));
    // A lone lead byte must leave some trace, so that damaged input is not taken for empty input.
    EXPECT_FALSE(DocumentExtractor::decode("\xC3").isEmpty());
    EXPECT_EQ(DocumentExtractor::decode(QByteArray()), QString());
}

TEST_F(Extraction, ACutFileEndsOnAWholeCharacter)
{
    // "aé日😀" in UTF-8 is 1 + 2 + 3 + 4 bytes; every cut inside a character drops that character.
    const QString p = write(QStringLiteral("cut.txt"), QStringLiteral("aé日😀b").toUtf8());
    // Entry cap - 1 belongs to each cap. With cap 5 the file is cut two bytes into 日, which fills
    // bytes 4 to 6, so the text is "aé"; with cap 6 it is whole.
    const QStringList expected{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("aé"), QStringLiteral("aé"),
                               QStringLiteral("aé"), QStringLiteral("aé日"), QStringLiteral("aé日"),
                               QStringLiteral("aé日"), QStringLiteral("aé日"), QStringLiteral("aé日😀")};
    for (int cap = 1; cap <= 10; ++cap) {
        const auto prefix = TextFileReader::read(p, cap);
        ASSERT_TRUE(prefix);
        EXPECT_TRUE(prefix->truncated);
        EXPECT_EQ(TextDecoding::utf8(TextFileReader::utf8Prefix(*prefix)), expected[cap - 1]) << cap;
    }
    // The file has 11 bytes. A cap equal to the size is not a cut, while cap 10 above, one byte
    // short, is.
    const auto whole = TextFileReader::read(p, 11);
    EXPECT_FALSE(whole->truncated);

    const QString wide = write(QStringLiteral("wide.txt"), utf16le(QStringLiteral("a😀")));  // BOM, a, pair
    // The file has 8 bytes: mark 2, "a" 2, pair 4. Seven bytes leave a high surrogate and one odd
    // byte at the end, and both must go.
    const auto cut = TextFileReader::read(wide, 7);
    EXPECT_EQ(TextDecoding::utf16(TextFileReader::utf16Prefix(*cut)), QStringLiteral("a"));
}

}  // namespace
