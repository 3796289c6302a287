/*
 * Checks how bibliographic fields are detected for a stored file from its note text, PDF metadata,
 * file name and archive folder. The fixture builds a small workspace in a temporary directory,
 * writes the stored file and its note there, and hands both to ReferenceKit::detect with a fixed
 * clock. A table of cases pins which source wins for each field and how the provenance text names
 * it. Most results are also compared with the literal mode of ReferenceDetection, so the two ways
 * of matching must stay in step. Separate tests cover a note that links out of the workspace, the
 * length limit on the note, and the splitting of author lines.
 */
#include "citations/ReferenceDetection.h"
#include "citations/ReferenceKit.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "ReferenceTesting.h"

#include "vault/VaultFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Decodes UTF-8 explicitly, as the cases hold Chinese, Japanese, Korean and accented text.
QString u(const char* s) { return QString::fromUtf8(s); }

// Selects what place writes as the stored file: plain bytes, a PDF with the case's Info entries, a
// PDF made with no Info entries, or text under a PDF name that cannot be read as a PDF.
enum class Stored { plain, infoPdf, bareInfoPdf, textNamedPdf };

// An aggregate whose later members have defaults, so a row may stop after the last value it needs.
// Values are given by position, so reordering the members would break the table.
struct Case {
    const char* name;
    // An empty string is different from none: it creates an empty note file.
    std::optional<const char*> note;  // none: the note does not exist
    // The leading hash is not part of a title guessed from the name: "1a2b3c4d_harbour.pdf" gives
    // "harbour". Underscores and hyphens turn into spaces, as in "deep learning survey".
    const char* filename = "1a2b3c4d_paper.txt";
    Stored stored = Stored::plain;
    // Title, Author and Subject entries for the PDF; place uses them with infoPdf only.
    QMap<QString, QString> info = {};
    // Only the fields listed here are compared, so a row can stay silent about the others. An
    // empty string demands that the field was not found.
    QMap<ReferenceField, QString> expected = {};  // fields as Reference::text gives them
    // Without a value the exact text goes unchecked, though it still must not be empty.
    std::optional<const char*> provenance = std::nullopt;
};

const QString kArchiveYear = u("年份取自归档年（未确认发表年）");

// Each TEST_F gets a fresh fixture and so its own temporary directory, but the loop over the cases
// runs within one test and shares it.
class Detection : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Must be declared after dir, because members are initialised in order and this one calls dir.
    // The workspace is a subfolder, which leaves room beside it for files that lie outside.
    QString root = dir.filePath(u("ws"));
    // The year detection may accept runs up to next year: 2025 here.
    ManualClock clock{QDateTime(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc()};

    // A stored file filed in April 2023 (created in 2022) with its note.
    VaultFile place(const Case& c)
    {
        VaultFile f;
        f.id = 1;
        f.filename = u(c.filename);
        // The folder says 2023 while createdAt says 2022. Cases that find no year in the text
        // expect 2023, which proves that the archive folder is used and not the creation date.
        f.filePath = u("vault/2023/04/") + f.filename;
        f.physicalURL = root + u("/") + f.filePath;
        // Relative to root and the same for each case, so a later note takes the place of an
        // earlier one.
        f.markdownPath = u("workplace/file_1_paper.md");
        f.createdAt = QDateTime(QDate(2022, 1, 15), QTime(9, 0), QTimeZone::utc());
        // The helpers are called inside EXPECT_TRUE so that a setup failure is reported; ASSERT is
        // not possible in a function that returns a value.
        switch (c.stored) {
        case Stored::plain: EXPECT_TRUE(Fixtures::writeFile(f.physicalURL, "stored bytes")); break;
        case Stored::infoPdf: EXPECT_TRUE(Fixtures::makeInfoPdf(f.physicalURL, c.info)); break;
        case Stored::bareInfoPdf: EXPECT_TRUE(Fixtures::makeInfoPdf(f.physicalURL, {})); break;
        case Stored::textNamedPdf: EXPECT_TRUE(Fixtures::writeFile(f.physicalURL, "just text, no PDF")); break;
        }
        // Created even when the case has no note, because two tests put a link or a file of their
        // own there afterwards.
        QDir().mkpath(root + u("/workplace"));
        if (c.note) {
            EXPECT_TRUE(Fixtures::writeFile(root + u("/") + f.markdownPath, QByteArray(*c.note)));
        }
        return f;
    }
};

// The text starts right after the opening parenthesis, so the front matter fence is at the very
// first character. The heading repeats the file name and must not be taken for the title.
// "Elsevier B.V." is expected as plain "Elsevier".
const char* const kEnglishPaper = R"(---
source_file_id: 1
source_filename: "1a2b3c4d_paper.txt"
---

# 1a2b3c4d_paper

Tidal patterns in small harbours
Alice Moreau, Ben Okafor
Department of Oceanography, Example University
Abstract. We measure tides in harbours. Journal of Coastal Notes 12(3): 45–67. https://doi.org/10.5555/jcn.045
Published online: 2019 by Elsevier B.V.
)";

// The affiliation stands between title and authors, and the venue has a line of its own above the
// year and volume. The page range keeps its hyphen, 112-120.
const char* const kChinesePaper = R"(港口潮汐的长期观测与统计分析
（海洋大学 海洋学院，青岛 266100）
张三，李四，王五
摘要：基于十年的潮位记录，分析港口潮汐的变化。
海洋工程学报
2021, 39(4): 112-120
)";

// Rows that belong together show where a rule turns. A PDF author wins a tie of one name against
// one, but loses to two names in the body. 1949 is skipped as a bare year, yet accepted after
// "Received: March" or inside the venue; in "Received 12 March 1949" the day breaks the link and
// the archive year 2023 is used. With the clock in 2024, the year 2026 is out of range and 2019 is
// taken. A PDF subject of 121 characters is refused as a venue.
const Case kCases[] = {
    {"english paper with front matter", kEnglishPaper, "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::title, u("Tidal patterns in small harbours")},
      {ReferenceField::authors, u("Alice Moreau; Ben Okafor")},
      {ReferenceField::venue, u("Journal of Coastal Notes")},
      {ReferenceField::year, u("2019")},
      {ReferenceField::volume, u("12")},
      {ReferenceField::issue, u("3")},
      {ReferenceField::pages, u("45–67")},
      {ReferenceField::publisher, u("Elsevier")},
      {ReferenceField::doi, u("10.5555/jcn.045")}},
     "DOI · 正文首行 · 正文作者行 · 正文出处"},
    {"chinese paper", kChinesePaper, "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::title, u("港口潮汐的长期观测与统计分析")},
      {ReferenceField::authors, u("张三; 李四; 王五")},
      {ReferenceField::venue, u("海洋工程学报")},
      {ReferenceField::year, u("2021")},
      {ReferenceField::volume, u("39")},
      {ReferenceField::issue, u("4")},
      {ReferenceField::pages, u("112-120")},
      {ReferenceField::publisher, u("")}},
     "正文首行 · 正文作者行 · 正文出处"},
    {"missing note: file name and archive year", std::nullopt, "0a1b2c3d_deep-learning_survey.pdf", Stored::textNamedPdf, {},
     {{ReferenceField::title, u("deep learning survey")}, {ReferenceField::year, u("2023")}, {ReferenceField::authors, u("")}},
     "文件名 · 年份取自归档年（未确认发表年）"},
    {"empty note: the PDF title", "", "0a1b2c3d_x.pdf", Stored::infoPdf, {{u("Title"), u("Tidal patterns in small harbours")}},
     {{ReferenceField::title, u("Tidal patterns in small harbours")}, {ReferenceField::year, u("2023")}},
     "PDF 元数据 · 年份取自归档年（未确认发表年）"},
    {"a PDF without Info", "", "0a1b2c3d_harbour_notes.pdf", Stored::bareInfoPdf, {},
     {{ReferenceField::title, u("harbour notes")}}, "文件名 · 年份取自归档年（未确认发表年）"},
    {"hash run in the name", "", "decade_review.pdf", Stored::textNamedPdf, {}, {{ReferenceField::title, u("review")}}},
    {"full-width hash digits", "", "ＡＢＣＤ１２３４_tidal_notes.txt", Stored::plain, {}, {{ReferenceField::title, u("tidal notes")}}},
    {"front matter never closed stays in the text", "---\ndoi: 10.1234/abc\nTidal patterns in small harbours\n",
     "1a2b3c4d_paper.txt", Stored::plain, {}, {{ReferenceField::doi, u("10.1234/abc")}}},
    {"front matter closed is cut", "---\ndoi: 10.1234/abc\n---\nTidal patterns in small harbours\n", "1a2b3c4d_paper.txt",
     Stored::plain, {}, {{ReferenceField::doi, u("")}, {ReferenceField::title, u("Tidal patterns in small harbours")}}},
    {"DOI in parentheses", "See (doi:10.1234/abc.def).", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::doi, u("10.1234/abc.def")}}},
    {"DOI in a resolver link", "Online at https://doi.org/10.1234/abc.def, free.", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::doi, u("10.1234/abc.def")}}},
    {"PDF title of a word processor", "Tidal patterns in small harbours\n", "1a2b3c4d_paper.pdf", Stored::infoPdf,
     {{u("Title"), u("Microsoft Word - paper.docx")}}, {{ReferenceField::title, u("Tidal patterns in small harbours")}}},
    {"PDF title untitled", "", "1a2b3c4d_harbour.pdf", Stored::infoPdf, {{u("Title"), u("untitled")}},
     {{ReferenceField::title, u("harbour")}}},
    {"PDF title of one long word", "", "1a2b3c4d_harbour.pdf", Stored::infoPdf,
     {{u("Title"), u("Supercalifragilisticexpialidocious")}}, {{ReferenceField::title, u("harbour")}}},
    {"title continued after a blank line", "Message passing on sparse meshes\n\nof graph networks\nAlice Moreau and Ben Okafor\n",
     "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::title, u("Message passing on sparse meshes of graph networks")},
      {ReferenceField::authors, u("Alice Moreau; Ben Okafor")}}},
    {"more body names win over the PDF author", "Tidal patterns in small harbours\nAlice Moreau, Ben Okafor\n",
     "1a2b3c4d_paper.pdf", Stored::infoPdf, {{u("Author"), u("Smith J")}},
     {{ReferenceField::authors, u("Alice Moreau; Ben Okafor")}}, "正文首行 · 正文作者行 · 年份取自归档年（未确认发表年）"},
    {"a tie goes to the PDF author", "Tidal patterns in small harbours\nAlice Moreau et al.\n", "1a2b3c4d_paper.pdf",
     Stored::infoPdf, {{u("Author"), u("Smith J")}}, {{ReferenceField::authors, u("Smith J")}},
     "正文首行 · PDF 作者 · 年份取自归档年（未确认发表年）"},
    {"the venue after the author line", "Tidal patterns in small harbours\nAlice Moreau, Ben Okafor, Chen Li\n"
     "Journal of Coastal Notes 12(3): 45–67\n", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::authors, u("Alice Moreau; Ben Okafor; Chen Li")}, {ReferenceField::venue, u("Journal of Coastal Notes")}}},
    {"the venue after the author line, the words before it from two names", "Tidal patterns in small harbours\n"
     "Ben Okafor, Chen Li\nMarine Letters 12(3): 45–67\n", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::venue, u("Marine Letters")}}},
    {"vol no pp", "Coastal Notes Vol. 12, No. 3, pp. 45-67", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::volume, u("12")}, {ReferenceField::issue, u("3")}, {ReferenceField::pages, u("45–67")}}},
    {"article number", "Marine Letters 12(3):e1004", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::volume, u("12")}, {ReferenceField::issue, u("3")}, {ReferenceField::pages, u("e1004")}}},
    {"white space before the parenthesis", "Marine Letters 12 (3): e1004", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::volume, u("12")}, {ReferenceField::pages, u("e1004")}, {ReferenceField::venue, u("Marine Letters")}}},
    {"digits beyond the basic plane", "Marine Letters \U0001D7CF\U0001D7D0 (3): e1004", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::volume, u("\U0001D7CF\U0001D7D0")}, {ReferenceField::issue, u("3")}}},
    {"a cue in capitals", "RECEIVED: March 1999", "1a2b3c4d_paper.txt", Stored::plain, {}, {{ReferenceField::year, u("1999")}}},
    {"a long s folds into the cue", "Records of 1998, publi\u017Fhed online 2001", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::year, u("2001")}}},
    {"copyright sign", "Tidal notes \u00A9 2005 Elsevier Ltd", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::year, u("2005")}, {ReferenceField::publisher, u("Elsevier")}}},
    {"running head", "Marine Letters | (2021) 12:3456\nTidal patterns in small harbours\n", "1a2b3c4d_paper.txt",
     Stored::plain, {},
     {{ReferenceField::venue, u("Marine Letters")}, {ReferenceField::year, u("2021")}, {ReferenceField::volume, u("12")},
      {ReferenceField::pages, u("3456")}},
     "正文首行 · 页眉出处"},
    {"PDF subject as venue", "", "1a2b3c4d_paper.pdf", Stored::infoPdf, {{u("Subject"), u(" Journal of Coastal Notes ")}},
     {{ReferenceField::venue, u("Journal of Coastal Notes")}}, "文件名 · PDF 主题 · 年份取自归档年（未确认发表年）"},
    {"PDF subject naming the file", "", "1a2b3c4d_paper.pdf", Stored::infoPdf,
     {{u("Subject"), u("PAPER.pdf (application/pdf Object)")}}, {{ReferenceField::venue, u("")}}},
    {"PDF subject over 120 characters", "", "1a2b3c4d_paper.pdf", Stored::infoPdf,
     {{u("Subject"), QString(121, u'x')}}, {{ReferenceField::venue, u("")}}},
    {"1949 skipped as a bare year", "Tide tables from 1949 and from 2019 compared", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::year, u("2019")}}},
    {"a year above next year skipped", "Projections for 2026 against 2019", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::year, u("2019")}}},
    {"1949 after a cue", "Received: March 1949", "1a2b3c4d_paper.txt", Stored::plain, {}, {{ReferenceField::year, u("1949")}}},
    {"1949 in the venue", "", "1a2b3c4d_paper.pdf", Stored::infoPdf, {{u("Subject"), u("Journal of Tides 1949")}},
     {{ReferenceField::venue, u("Journal of Tides 1949")}, {ReferenceField::year, u("1949")}}},
    {"a day number breaks the cue", "Received 12 March 1949", "1a2b3c4d_paper.txt", Stored::plain, {},
     {{ReferenceField::year, u("2023")}}},
    {"DOI, PDF title and author, nothing else", "Tidal notes, see doi:10.5555/jcn.abc", "1a2b3c4d_paper.pdf",
     Stored::infoPdf, {{u("Title"), u("Tidal patterns in small harbours")}, {u("Author"), u("Alice Moreau; Ben Okafor")}},
     {{ReferenceField::title, u("Tidal patterns in small harbours")}, {ReferenceField::authors, u("Alice Moreau; Ben Okafor")},
      {ReferenceField::venue, u("")}, {ReferenceField::year, u("2023")}},
     "DOI · PDF 元数据 · PDF 作者 · 年份取自归档年（未确认发表年）"},
};

TEST_F(Detection, Cases)
{
    for (const Case& c : kCases) {
        // Adds the case name to each failure below, including those reported from within place.
        SCOPED_TRACE(c.name);
        // The cases share one root and one note path. Without this, the case with a missing note
        // would read the note of the case before it.
        QDir(root).removeRecursively();
        const VaultFile file = place(c);
        const Reference r = ReferenceKit::detect(file, root, clock);
        // Looks up each expected field by its key, so a failure names the field as well as the
        // case.
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(r.text(it.key()), it.value()) << ReferenceFields::rawValue(it.key()).toStdString();
        if (c.provenance) {
            EXPECT_EQ(r.provenance, u(*c.provenance));
        }
        // Holds for all cases, since the file name and the archive year are there as a last resort
        // when text and metadata give nothing.
        EXPECT_FALSE(r.provenance.isEmpty());
        EXPECT_FALSE(r.year.isEmpty());
        // The form that compiles every pattern at each use and takes no shortcut agrees.
        EXPECT_EQ(ReferenceDetection::detect(file, root, ReferenceDetection::Mode::literal, clock), r);
    }
}

TEST_F(Detection, ANoteThatLinksOutOfTheWorkspaceReadsAsEmpty)
{
    // No note is written, which leaves its path free: QFile::link does not replace an existing
    // file.
    const Case c{"link", std::nullopt, "1a2b3c4d_harbour_notes.txt"};
    const VaultFile file = place(c);
    // Lies next to the workspace folder, outside root but inside the temporary directory, so it is
    // removed along with it.
    const QString outside = dir.filePath(u("outside.md"));
    // ASSERT is used for the setup because the checks below would pass for the wrong reason if the
    // text or the link were missing.
    ASSERT_TRUE(Fixtures::writeFile(outside, "Tidal patterns in small harbours\ndoi:10.5555/jcn.045\n"));
    ASSERT_TRUE(QFile::link(outside, root + u("/") + file.markdownPath));
    const Reference r = ReferenceKit::detect(file, root, clock);
    // An empty DOI shows that the linked text was not read, and the title then comes from the file
    // name.
    EXPECT_EQ(r.doi, u(""));
    EXPECT_EQ(r.title, u("harbour notes"));

    // The same text inside the workspace is read.
    QFile::remove(root + u("/") + file.markdownPath);
    // QFile::copy refuses to overwrite, so the link has to go first. Removing it leaves its target
    // in place, which serves as the source here. Since the text is identical, only the location
    // explains the different result.
    ASSERT_TRUE(QFile::copy(outside, root + u("/") + file.markdownPath));
    EXPECT_EQ(ReferenceKit::detect(file, root, clock).doi, u("10.5555/jcn.045"));
}

TEST_F(Detection, OnlyTheFirst8000CharactersOfTheNoteCount)
{
    // Again no note from place; the test writes its own below.
    const Case c{"long", std::nullopt};
    const VaultFile file = place(c);
    // The DOI starts at character 7997, so the cut leaves "10.5" of it. A combining accent on
    // every letter makes characters and code units differ: 20 letters fewer, and it fits.
    QString text;
    while (text.size() < 7995 * 2) text += u("e\u0301");
    // The loop stops at 7995 letters of two code units each. The space is character 7996, and the
    // 15 characters of the DOI would run to 8011.
    text += u(" 10.5555/jcn.045");
    ASSERT_TRUE(Fixtures::writeFile(root + u("/") + file.markdownPath, text.toUtf8()));
    // The remaining "10.5" is too short to be a DOI, so the field stays empty and not cut off.
    EXPECT_EQ(ReferenceKit::detect(file, root, clock).doi, u(""));
    EXPECT_EQ(ReferenceDetection::detect(file, root, ReferenceDetection::Mode::literal, clock).doi, u(""));
    // Removes 40 code units, which are 20 accented letters. The DOI now ends at character 7991,
    // within the limit, although the text still has far more than 8000 code units. A limit counted
    // in code units would fail the check below.
    text.remove(0, 40);
    ASSERT_TRUE(Fixtures::writeFile(root + u("/") + file.markdownPath, text.toUtf8()));
    EXPECT_EQ(ReferenceKit::detect(file, root, clock).doi, u("10.5555/jcn.045"));
}

// Runs the splitter on its own, without a file or a clock.
TEST(SplitAuthors, Cases)
{
    struct Row {
        const char* text;
        // Names in the order of the line, with footnote marks and a final full stop removed:
        // "Smith, J." becomes "Smith, J".
        QStringList names;
    };
    // A list word counts only where it separates people. The Spanish "y" parts "Juan Pérez y María
    // López" but not "José Ortega y Gasset", and the character 和 parts "张三和李四" but stays inside
    // the name "李和平". A single comma can mean surname first, so "Smith, John" and even "A, B"
    // remain one name. One letter alone is not a name, so "X" gives an empty list.
    const Row rows[] = {
        // A list with its last person after a list word: the commas part the people.
        {"A. Smith, B. Jones and C. Wu", {u("A. Smith"), u("B. Jones"), u("C. Wu")}},
        {"Alice Moreau, Ben Okafor, and Chen Li", {u("Alice Moreau"), u("Ben Okafor"), u("Chen Li")}},
        {"Alice Moreau and Ben Okafor", {u("Alice Moreau"), u("Ben Okafor")}},
        // Surname first: the commas inside a person's name stay with it.
        {"Smith, John and Doe, Jane", {u("Smith, John"), u("Doe, Jane")}},
        {"Smith, J., Doe, J., and van der Berg, C.", {u("Smith, J"), u("Doe, J"), u("van der Berg, C")}},
        {"Smith, J., Doe, J.", {u("Smith, J"), u("Doe, J")}},
        {"Smith, John; Doe, Jane; and Wu, Chen", {u("Smith, John"), u("Doe, Jane"), u("Wu, Chen")}},
        // The list words of the other interface languages.
        {"Alice Moreau und Ben Okafor", {u("Alice Moreau"), u("Ben Okafor")}},
        {"Alice Moreau et Ben Okafor", {u("Alice Moreau"), u("Ben Okafor")}},
        {"Juan Pérez y María López", {u("Juan Pérez"), u("María López")}},
        {"João Silva e Maria Santos", {u("João Silva"), u("Maria Santos")}},
        {"José Ortega y Gasset", {u("José Ortega y Gasset")}},
        {"张三和李四", {u("张三"), u("李四")}},
        {"张三、李四与王五", {u("张三"), u("李四"), u("王五")}},
        {"李和平、王五", {u("李和平"), u("王五")}},
        {"山田太郎と佐藤花子", {u("山田太郎"), u("佐藤花子")}},
        {"김철수 및 이영희", {u("김철수"), u("이영희")}},
        {"김철수와 이영희", {u("김철수"), u("이영희")}},
        {"Smith, John", {u("Smith, John")}},
        {"Smith, John Paul", {u("Smith, John Paul")}},
        {"张三，李四，王五", {u("张三"), u("李四"), u("王五")}},
        {"张三、李四,王五 等", {u("张三"), u("李四"), u("王五")}},
        {"Alice Moreau1, Ben Okafor2,*", {u("Alice Moreau"), u("Ben Okafor")}},
        {"Moreau A; Okafor B；Wu C", {u("Moreau A"), u("Okafor B"), u("Wu C")}},
        {"Alice Moreau & Ben Okafor", {u("Alice Moreau"), u("Ben Okafor")}},
        {"Alice Moreau†, Ben Okafor‡ et al.", {u("Alice Moreau"), u("Ben Okafor")}},
        {"Alice\nMoreau", {u("Alice Moreau")}},
        {"ALICE MOREAU AND BEN OKAFOR", {u("ALICE MOREAU"), u("BEN OKAFOR")}},
        {"A, B", {u("A, B")}},
        {"X", {}},
        {"  \n ", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ReferenceKit::splitAuthors(u(row.text)), row.names) << row.text;
        // The literal mode has to give the same names, so a change to the splitting rules must
        // reach both modes.
        EXPECT_EQ(ReferenceDetection::splitAuthors(u(row.text), ReferenceDetection::Mode::literal), row.names) << row.text;
    }
    // Pins the longest accepted name: 61 characters are dropped altogether and not shortened,
    // while 60 are kept.
    EXPECT_EQ(ReferenceKit::splitAuthors(QString(61, u'a')), QStringList());
    EXPECT_EQ(ReferenceKit::splitAuthors(QString(60, u'a')), QStringList{QString(60, u'a')});
}

}  // namespace
