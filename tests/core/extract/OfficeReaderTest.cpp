/*
 * Checks how text and headings are read from Word, Excel and PowerPoint archives, and from files
 * that are no archive. Small helpers write the XML parts, the Office fixture zips them, and
 * DocumentExtractor::extract turns the archive into text and headings that are compared exactly in
 * most cases. XmlGrabber, which collects text elements and sheet names from one part, is also
 * tested alone on raw XML. The last test reads a stored deck and follows its text on into
 * AutoTagger.
 */
#include "extract/DocumentExtractor.h"
#include "extract/AutoTaggerAnalysis.h"
#include "extract/XmlGrabber.h"
#include "tagging/TagWeightBox.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using DocumentExtractor::Result;

// Binds the w prefix that wordPart uses for its elements.
const QByteArray kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// A Word part holding one paragraph per entry, each entry's runs as separate w:t elements.
QByteArray wordPart(const QList<QStringList>& paragraphs, const QByteArray& root = "w:document")
{
    // The root is a parameter because headers, footers, notes and comments have roots of their
    // own, such as w:hdr. It goes into both the opening and the closing tag, so it must be a bare
    // element name.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + root + " " + kWordNs + "><w:body>";
    for (const QStringList& runs : paragraphs) {
        xml += "<w:p>";
        // Texts are inserted without escaping, so callers must not pass & or <. The empty
        // formatting element ahead of the text gives each run some markup that must not show up in
        // the result.
        for (const QString& run : runs) xml += "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" + run.toUtf8() + "</w:t></w:r>";
        xml += "</w:p>";
    }
    return xml + "</w:body></" + root + ">";
}

// One entry for each string, in the order given; like the other helpers it does not escape the
// text.
QByteArray sharedStrings(const QStringList& strings)
{
    QByteArray xml = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const QString& s : strings) xml += "<si><t>" + s.toUtf8() + "</t></si>";
    return xml + "</sst>";
}

QByteArray workbookPart(const QStringList& sheets)
{
    // The r:id values refer to a relationships part that the archives in these tests do not
    // contain, so worksheets have to be found by their member names.
    QByteArray xml = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    int id = 0;
    for (const QString& sheet : sheets) {
        // Ids count from 1, so the first sheet gets sheetId 1 and rId1.
        const QByteArray n = QByteArray::number(++id);
        xml += "<sheet name=\"" + sheet.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    return xml + "</sheets></workbook>";
}

// A slide whose shapes hold the given texts, one a:t each.
QByteArray slidePart(const QStringList& texts)
{
    // An empty list gives a valid slide without shapes. Notes parts are built with this as well,
    // since their text sits in the same a:t elements.
    QByteArray xml = "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                     "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>";
    for (const QString& text : texts) xml += "<p:sp><p:txBody><a:p><a:r><a:t>" + text.toUtf8() + "</a:t></a:r></a:p></p:txBody></p:sp>";
    return xml + "</p:spTree></p:cSld></p:sld>";
}

// Gives each test a folder of its own, which is deleted with the fixture object, so the archives
// need no cleaning up.
class Office : public ::testing::Test {
protected:
    QString zip(const QString& name, const QList<Fixtures::ZipEntry>& entries) const
    {
        const QString p = dir.filePath(name);
        // This function returns a value, which rules out ASSERT; a failed zip is recorded and the
        // test goes on with the path.
        EXPECT_TRUE(Fixtures::makeZip(p, entries));
        return p;
    }
    QTemporaryDir dir;
};

TEST(XmlGrabber, CollectsTextElementsWhateverTheirPrefix)
{
    XmlGrabber grabber;
    // Only the prefix a is declared, so w, x and t must be accepted unbound. An element counts
    // when its name after the prefix is exactly t, which leaves out st and x:tab.
    grabber.parse("<root xmlns:a=\"urn:a\"><a:t>  One\u00A0two  </a:t><t>Three</t><w:t>Fo<w:b/>ur</w:t><x:tab/><t>  </t>"
                  "<st>no</st><t:t>Five</t:t><t><![CDATA[data]]></t></root>");
    // No-break spaces become blanks, markup inside a text element neither ends nor splits it, blank
    // texts are dropped, and CDATA sections are no text runs.
    EXPECT_EQ(grabber.texts, (QStringList{QStringLiteral("One two"), QStringLiteral("Three"), QStringLiteral("Four"),
                                          QStringLiteral("Five")}));
    EXPECT_TRUE(grabber.sheetNames.isEmpty());
}

TEST(XmlGrabber, SheetNamesOnlyWhenAsked)
{
    // Three sheets go in but two names are expected: the empty name is dropped.
    QByteArray xml = workbookPart({QStringLiteral("Budget"), QString(), QStringLiteral("Plan & Costs")});
    // workbookPart inserts names as they are, and a bare & would make the XML malformed. The
    // expected name has the plain & again, since the parser decodes the attribute.
    xml.replace("Plan & Costs", "Plan &amp; Costs");
    XmlGrabber quiet;
    quiet.parse(xml);
    EXPECT_TRUE(quiet.sheetNames.isEmpty());
    XmlGrabber names;
    // Has to be set before parse, which collects no sheet names by default.
    names.collectSheetNames = true;
    names.parse(xml);
    EXPECT_EQ(names.sheetNames, (QStringList{QStringLiteral("Budget"), QStringLiteral("Plan & Costs")}));
}

TEST(XmlGrabber, BrokenPartsGiveWhatCameBefore)
{
    XmlGrabber cut;
    // The input ends inside the third text element. A text counts once its element is closed, so
    // "Thi" is dropped while the two finished texts stay, even though their surrounding elements
    // are never closed.
    cut.parse("<w:document><w:p><w:t>First</w:t></w:p><w:p><w:t>Second</w:t><w:p><w:t>Thi");
    EXPECT_EQ(cut.texts, (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    XmlGrabber malformed;
    // The wrong closing tag comes while the second text element is still open, so "Lost" is not
    // delivered.
    malformed.parse("<a><t>Kept</t><t>Lost</a></t>");
    EXPECT_EQ(malformed.texts, QStringList{QStringLiteral("Kept")});
}

TEST(XmlGrabber, EntitiesAreNeitherLoadedNorMultiplied)
{
    QTemporaryDir dir;
    // The file really exists and can be read, so its content would appear in the texts if the
    // entity were loaded.
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    ASSERT_TRUE(Fixtures::writeFile(secret, "TOPSECRET"));
    XmlGrabber external;
    external.parse("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file://" + secret.toUtf8() +
                   "\">]><d><t>before</t><t>A&x;B</t></d>");
    // All texts are joined, so the content would be found in whichever one it landed. What becomes
    // of the A and B around the reference is left open; only the text before it must survive.
    EXPECT_FALSE(external.texts.join(QString()).contains(QStringLiteral("TOPSECRET")));
    EXPECT_EQ(external.texts.value(0), QStringLiteral("before"));

    // Ten levels of ten references each would expand to ten billion characters.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY l0 \"lol\">";
    // Each level refers ten times to the one below: l1 stands for ten copies of l0, l2 for a
    // hundred, and l10 for ten to the tenth power.
    for (int i = 1; i <= 10; ++i) {
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&l" + QByteArray::number(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><d><t>kept</t><t>&l10;</t></d>";
    XmlGrabber bomb;
    bomb.parse(laughs);
    // The text that uses l10 is dropped whole, not cut short, and the one before it is kept.
    EXPECT_EQ(bomb.texts, QStringList{QStringLiteral("kept")});
}

TEST_F(Office, WordRunsAreLinesAndOnlyTextPartsAreRead)
{
    // The t elements in the content types, styles and relationships parts are there to show up if
    // the choice of parts were too wide. Word/Comments.XML checks that member names are matched
    // without regard to case.
    const QString docx = zip(QStringLiteral("letter.docx"),
                             {{QStringLiteral("[Content_Types].xml"), "<Types><t>types</t></Types>"},
                              {QStringLiteral("word/header1.xml"), wordPart({{QStringLiteral("Header text")}}, "w:hdr")},
                              {QStringLiteral("word/document.xml"),
                               wordPart({{QStringLiteral("Hello"), QStringLiteral(" World")}, {QStringLiteral("Second paragraph")}})},
                              {QStringLiteral("word/styles.xml"), "<w:styles><w:t>Style text</w:t></w:styles>"},
                              {QStringLiteral("word/_rels/document.xml.rels"), "<Relationships><t>Rel text</t></Relationships>"},
                              {QStringLiteral("word/footer2.xml"), wordPart({{QStringLiteral("Footer text")}}, "w:ftr")},
                              {QStringLiteral("word/footnotes.xml"), wordPart({{QStringLiteral("Footnote text")}}, "w:footnotes")},
                              {QStringLiteral("word/endnotes.xml"), wordPart({{QStringLiteral("Endnote text")}}, "w:endnotes")},
                              {QStringLiteral("Word/Comments.XML"), wordPart({{QStringLiteral("Comment text")}}, "w:comments")},
                              {QStringLiteral("word/media/image1.png"), "\x89PNG"}});
    const Result result = DocumentExtractor::extract(docx);
    // Listing order of the archive, each text element on its own line.
    EXPECT_EQ(result.text, QStringLiteral("Header text\nHello\nWorld\nSecond paragraph\nFooter text\nFootnote text\n"
                                          "Endnote text\nComment text"));
}

TEST_F(Office, WordHeadingsComeFromTheTextElements)
{
    // "Budget" occurs twice but is listed once, and the full sentence is not taken for a heading.
    const QString docx = zip(QStringLiteral("plan.docx"),
                             {{QStringLiteral("word/document.xml"),
                               wordPart({{QStringLiteral("Budget")}, {QStringLiteral("The committee met on Tuesday.")},
                                         {QStringLiteral("Budget")}})}});
    EXPECT_EQ(DocumentExtractor::extract(docx).headings, QStringList{QStringLiteral("Budget")});
}

TEST_F(Office, ArchivesWithoutTextGiveNothing)
{
    // The three cases differ: a text part with no paragraphs, an archive with no part of its type,
    // and a workbook archive whose only t element lies in a part that is not read for text.
    EXPECT_EQ(DocumentExtractor::extract(zip(QStringLiteral("empty.docx"), {{QStringLiteral("word/document.xml"), wordPart({})}})),
              Result{});
    EXPECT_EQ(DocumentExtractor::extract(zip(QStringLiteral("other.pptx"), {{QStringLiteral("readme.txt"), "words"}})), Result{});
    EXPECT_EQ(DocumentExtractor::extract(zip(QStringLiteral("other.xlsx"), {{QStringLiteral("xl/styles.xml"), "<t>x</t>"}})),
              Result{});
}

TEST_F(Office, FilesThatAreNoArchiveAreConverted)
{
    // The \par after "Budget" becomes the line break in the expected text, while the one at the
    // end leaves no trailing line.
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\f0 Budget\\par Converted words here\\par}";
    const QString letter = dir.filePath(QStringLiteral("letter.rtf"));
    ASSERT_TRUE(Fixtures::writeFile(letter, rtf));
    const Result converted = DocumentExtractor::extract(letter);
    EXPECT_EQ(converted.text, QStringLiteral("Budget\nConverted words here"));
    EXPECT_EQ(converted.headings, QStringList{QStringLiteral("Budget")});

    // Named like a Word archive but not one: never parsed as one.
    const QString report = dir.filePath(QStringLiteral("report.docx"));
    ASSERT_TRUE(Fixtures::writeFile(report, "<w:t>Not parsed</w:t>"));
    // The text the converter gives for such a file is left open; the test only rules out that the
    // markup was read as a Word part.
    EXPECT_FALSE(DocumentExtractor::extract(report).text.contains(QStringLiteral("Not parsed")));
}

TEST_F(Office, WorkbookSheetNamesAndSharedStrings)
{
    // Of the five names, the two generic ones, Sheet1 and its Chinese counterpart, and the blank
    // one must not become headings.
    const QString xlsx = zip(QStringLiteral("budget.xlsx"),
                             {{QStringLiteral("xl/workbook.xml"),
                               workbookPart({QStringLiteral("Sheet1"), QStringLiteral("Budget"), QStringLiteral("  "),
                                             QStringLiteral("工作表2"), QStringLiteral("Forecast 2025")})},
                              {QStringLiteral("xl/sharedStrings.xml"), sharedStrings({QStringLiteral("Revenue"), QStringLiteral("Costs")})},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><is><t>Inline ignored</t></is></worksheet>"}});
    const Result result = DocumentExtractor::extract(xlsx);
    EXPECT_EQ(result.headings, (QStringList{QStringLiteral("Budget"), QStringLiteral("Forecast 2025")}));
    // The remaining names come first, joined by a middle dot, then an empty line and the shared
    // strings joined by blanks. The inline string of the worksheet is missing because the workbook
    // has shared strings.
    EXPECT_EQ(result.text, QStringLiteral("Budget \u00B7 Forecast 2025\n\nRevenue Costs"));
    // The unfiltered list still holds the generic names and the one made of blanks, so the
    // filtering happens after this step.
    EXPECT_EQ(DocumentExtractor::sheetNames(xlsx).size(), 5);
}

TEST_F(Office, WorkbookWithoutSharedStringsReadsInlineStrings)
{
    // The 42 is in a v element, not a t, so the number does not reach the text.
    const QByteArray sheet1 = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>North</t></is></c><c><v>42</v></c></row>"
                              "</sheetData></worksheet>";
    const QByteArray sheet2 = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>South</t></is></c></row></sheetData></worksheet>";
    const QString xlsx = zip(QStringLiteral("inline.xlsx"),
                             {{QStringLiteral("xl/workbook.xml"), workbookPart({QStringLiteral("Sheet1"), QStringLiteral("Sheet2")})},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), sheet1},
                              {QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"), "<t>not a sheet</t>"},
                              {QStringLiteral("xl/worksheets/sheet2.xml"), sheet2}});
    // Both names are generic, so there are no headings and no line of names ahead of the cell
    // texts. The t element in the relationships part is ignored.
    EXPECT_EQ(DocumentExtractor::extract(xlsx), (Result{{}, QStringLiteral("North South")}));

    // Numbers only: the names that are not generic, nothing else.
    const QString numbers = zip(QStringLiteral("numbers.xlsx"),
                                {{QStringLiteral("xl/workbook.xml"), workbookPart({QStringLiteral("Sheet1"), QStringLiteral("Costs")})},
                                 {QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><c><v>1</v></c></worksheet>"}});
    EXPECT_EQ(DocumentExtractor::extract(numbers), (Result{{QStringLiteral("Costs")}, QStringLiteral("Costs")}));
}

TEST_F(Office, SlidesInCodePointOrderWithTheirHeadingsAndNotes)
{
    QList<Fixtures::ZipEntry> entries;
    // Added in numeric order, so the order expected below can only come from sorting the member
    // names, unlike the Word parts, which keep their listing order.
    for (int i = 1; i <= 12; ++i)
        entries.append({QStringLiteral("ppt/slides/slide%1.xml").arg(i),
                        slidePart({QStringLiteral("Title %1").arg(i), QStringLiteral("body%1").arg(i)})});
    // Lies below the slides folder and holds slide markup, but must not be counted as a slide.
    entries.append({QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), slidePart({QStringLiteral("Not a slide")})});
    entries.append({QStringLiteral("ppt/notesSlides/notesSlide1.xml"), slidePart({QStringLiteral("First note"), QStringLiteral("Second note")})});
    entries.append({QStringLiteral("ppt/notesSlides/notesSlide2.xml"), slidePart({QStringLiteral("Third note")})});
    const Result result = DocumentExtractor::extract(zip(QStringLiteral("deck.pptx"), entries));

    // Names are compared character by character: slide1.xml goes before slide10.xml because "."
    // sorts before "0", and slide10.xml before slide2.xml because "1" sorts before "2".
    const QList<int> order{1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9};
    QStringList blocks;
    QStringList headings;
    for (int i : order) {
        blocks.append(QStringLiteral("Title %1\nbody%1").arg(i));  // a slide's texts, one to a line
        headings.append(QStringLiteral("Title %1").arg(i));
    }
    // The notes of all slides form one block at the end, one text to a line, and add no headings.
    blocks.append(QStringLiteral("First note\nSecond note\nThird note"));
    EXPECT_EQ(result.text, blocks.join(QStringLiteral("\n\n")));
    EXPECT_EQ(result.headings, headings);
}

TEST_F(Office, FortySlidesAtMostAndHeadingLengths)
{
    QList<Fixtures::ZipEntry> entries;
    // The brackets keep the checks exact: without them, a search for s4 would also succeed on s40.
    for (int i = 1; i <= 50; ++i) entries.append({QStringLiteral("ppt/slides/slide%1.xml").arg(i), slidePart({QStringLiteral("[s%1]").arg(i)})});
    const QString text = DocumentExtractor::extract(zip(QStringLiteral("long.pptx"), entries)).text;
    // Code-point order: 1, 10-19, 2, 20-29, 3, 30-39, 4, 40-45 are the first forty.
    for (int i : {1, 10, 19, 2, 29, 3, 39, 4, 40, 45}) EXPECT_TRUE(text.contains(QStringLiteral("[s%1]").arg(i))) << i;
    for (int i : {46, 49, 5, 50, 9}) EXPECT_FALSE(text.contains(QStringLiteral("[s%1]").arg(i))) << i;

    // One character over the longest heading accepted; the third slide has exactly 40 and is
    // taken.
    const QString tooLong(41, QLatin1Char('x'));
    const Result headings = DocumentExtractor::extract(
        zip(QStringLiteral("titles.pptx"), {{QStringLiteral("ppt/slides/slide1.xml"), slidePart({QStringLiteral("A"), QStringLiteral("Body")})},
                                            {QStringLiteral("ppt/slides/slide2.xml"), slidePart({tooLong})},
                                            {QStringLiteral("ppt/slides/slide3.xml"), slidePart({QString(40, QLatin1Char('y'))})},
                                            {QStringLiteral("ppt/slides/slide4.xml"), slidePart({})},
                                            {QStringLiteral("ppt/slides/slide5.xml"), slidePart({QStringLiteral("ab")})},
                                            {QStringLiteral("ppt/slides/slide6.xml"), slidePart({QStringLiteral("AB")})}}));
    // Only the first text of a slide can be its heading. "A" is too short, and "Body" does not
    // step in for it; "ab" passes with two characters, and "AB" is dropped as a repeat that
    // differs only in case.
    EXPECT_EQ(headings.headings, (QStringList{QString(40, QLatin1Char('y')), QStringLiteral("ab")}));
    // The empty fourth slide still counts as a block.
    EXPECT_EQ(headings.text, QStringLiteral("A\nBody\n\n") + tooLong + QStringLiteral("\n\n") + QString(40, QLatin1Char('y')) +
                                 QStringLiteral("\n\n\n\nab\n\nAB"));
}

TEST_F(Office, EndlessPartsStopAtTheTextCap)
{
    // Two hundred parts of a thousand characters: the result is the capped text of all of them,
    // although reading stops once the cap is certainly exceeded.
    QList<Fixtures::ZipEntry> entries;
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        // Four digits, a blank and 995 letters make 1000 characters. The number differs on each
        // line, so a part that is missing or out of order within the kept text changes the result.
        const QString line = QStringLiteral("%1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(995, QLatin1Char('a' + i % 26));
        lines.append(line);
        entries.append({QStringLiteral("word/header%1.xml").arg(i), wordPart({{line}}, "w:hdr")});
    }
    const Result result = DocumentExtractor::extract(zip(QStringLiteral("endless.docx"), entries));
    // The expected value caps the complete text, so stopping early must not show in the result.
    EXPECT_EQ(result.text, DocumentExtractor::capped(lines.join(QLatin1Char('\n'))));
    // The ellipsis on a line of its own proves that the cap was really reached, without which the
    // comparison above would say nothing about it.
    EXPECT_TRUE(result.text.endsWith(QStringLiteral("\n\u2026")));

    // Presentations and workbooks alike.
    QList<Fixtures::ZipEntry> slides;
    QStringList blocks;
    for (int i = 0; i < 40; ++i) {
        const QString text = QString(2500, QLatin1Char('a' + i % 26));
        blocks.append(text);
        // Starting at 100 gives all names three digits, so their sorted order is that of the
        // blocks. Forty slides are also the most that are read, so none is lost to that limit.
        slides.append({QStringLiteral("ppt/slides/slide%1.xml").arg(i + 100), slidePart({text})});
    }
    slides.append({QStringLiteral("ppt/notesSlides/notesSlide1.xml"), slidePart({QStringLiteral("Never reached")})});
    // The slides alone make 40 * 2500 = 100000 characters, plus the empty lines between them,
    // before the note is added.
    EXPECT_EQ(DocumentExtractor::extract(zip(QStringLiteral("big.pptx"), slides)).text,
              DocumentExtractor::capped(blocks.join(QStringLiteral("\n\n")) + QStringLiteral("\n\nNever reached")));

    QStringList cells;
    for (int i = 0; i < 30000; ++i) cells.append(QStringLiteral("c%1").arg(i));
    // There is no workbook part, so the text is the shared strings alone, without a line of names.
    const QString xlsx = zip(QStringLiteral("cells.xlsx"), {{QStringLiteral("xl/sharedStrings.xml"), sharedStrings(cells)}});
    EXPECT_EQ(DocumentExtractor::extract(xlsx).text, DocumentExtractor::capped(cells.join(QLatin1Char(' '))));
}

TEST_F(Office, AnOversizedPartContributesNothing)
{
    // Deflates to a few kilobytes, inflates past the cap for markup members.
    const QByteArray huge = "<w:hdr><w:t>" + QByteArray(DocumentExtractor::kMarkupMemberCap, ' ') + "</w:t></w:hdr>";
    const QString docx = zip(QStringLiteral("bomb.docx"),
                             {{QStringLiteral("word/document.xml"), wordPart({{QStringLiteral("Kept")}})},
                              {QStringLiteral("word/header1.xml"), huge}});
    // The oversized part is skipped by itself; the document part beside it is still read.
    EXPECT_EQ(DocumentExtractor::extract(docx).text, QStringLiteral("Kept"));
}

class RealDeck : public TempHomeTest {
protected:
    // Puts the shared tag weights back to their default value, so weights set earlier in the same
    // process do not carry over into the analysis.
    void SetUp() override { TagWeightBox::shared().update(TagWeightSnapshot::defaultValue()); }
};

// A deck pandoc made of a page Debian ships (base-passwd's users-and-groups.html): its title
// slide holds the three authors and their copyright lines as separate boxes.
TEST_F(RealDeck, NamesOnOneSlideStayApart)
{
    // The macro must expand to a string literal, because it is joined with the rest of the path at
    // compile time.
    const QString deck = QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/extract/data/users-and-groups.pptx");
    const Result result = DocumentExtractor::extract(deck);
    // The line breaks are part of the search, so boxes run together on one line would fail. The
    // message shows just the first 400 characters of the text.
    EXPECT_TRUE(result.text.contains(QStringLiteral("Joey Hess\nColin Watson\nDavid Mandelberg\nCopyright"))) << result.text.left(400).toStdString();
    const QStringList tags = AutoTagger::analyze(deck).tags;
    // Without this an empty list of tags would pass the loop below unchecked.
    EXPECT_FALSE(tags.isEmpty());
    for (const QString& tag : tags)
        for (const char* merged : {"HessColin", "WatsonDavid", "MandelbergCopyright", "SystemJoey"})
            EXPECT_FALSE(tag.contains(QLatin1String(merged), Qt::CaseInsensitive)) << tag.toStdString();
}

}  // namespace
