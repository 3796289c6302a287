/*
 * Builds small PDFs in a temporary folder and checks which text DocumentExtractor::pdfText returns
 * for each: the text layer, the words recognised in the page's picture, or nothing. makePdf puts
 * different words in the layer and in the picture, so the returned string shows which of the two
 * won. The PdfTextQuality tests cover the measures assessPDFText and letterCount on plain strings,
 * without a file. The recognition cases compare exact strings, so a change of font or picture size
 * in the helpers can break them.
 */
#include "extract/DocumentExtractor.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using DocumentExtractor::PDFTextQuality;

// Either string may be empty; makePdf then draws nothing for that part.
struct Page {
    QString layer;           // drawn as text, extracted by the PDF reader
    bool visible = true;     // false: white on white, so only the text layer carries it
    QString pictured;        // drawn into a picture: only recognition can read it
};

// One A4 page per entry at 72 dpi: the text layer at the top, the picture below it.
bool makePdf(const QString& path, const QList<Page>& pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi one unit is one point, so an A4 page is about 595 by 842 units and the rectangles
    // below can be read as points.
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The writer starts with its first page open. Calling newPage for the first entry as well
        // would put a blank page in front.
        if (i > 0) writer.newPage();
        const Page& page = pages[i];
        painter.setFont(font);
        painter.setPen(page.visible ? Qt::black : Qt::white);
        if (!page.layer.isEmpty()) painter.drawText(QRect(40, 40, 515, 200), Qt::TextWordWrap, page.layer);
        if (!page.pictured.isEmpty()) {
            const QImage picture = Fixtures::renderText(page.pictured, 48, QStringLiteral("DejaVu Sans"));
            // Fits the picture into a box of 515 by 500 and keeps its ratio: 1030 by 200 becomes
            // 515 by 100. The box starts at y = 260, below the text rectangle that ends at 240, so
            // the two never overlap.
            const QSize size = picture.size().scaled(515, 500, Qt::KeepAspectRatio);
            painter.drawImage(QRect(QPoint(40, 260), size), picture);
        }
    }
    // The PDF is completed only when painting ends, so the result is taken from here and the file
    // must not be read earlier.
    return painter.end();
}

// Gives `count` codes numbered upward from hexadecimal 1A and joined by spaces: 3 gives "/G1A /G1B
// /G1C". The numbers stay at two digits up to a count of 230, where the last one is FF.
QString glyphCodes(int count)
{
    QStringList codes;
    for (int i = 0; i < count; ++i) codes.append(QStringLiteral("/G%1").arg(0x1A + i, 2, 16, QLatin1Char('0')).toUpper());
    return codes.join(QLatin1Char(' '));
}

// A new fixture, and so a new folder, is made for each test. File names need to differ only within
// one test, and the folder goes when `dir` is destroyed.
class PdfReader : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST(PdfTextQuality, CountsGlyphCodesAndBrokenCharacters)
{
    EXPECT_EQ(DocumentExtractor::assessPDFText(QStringLiteral("/G1A /g2b /G123 /G12345 /GZZ G12 /G1")),
              (PDFTextQuality{3, 0}));
    // U+E000 and U+F8FF are the first and last characters of the basic private use area, so both
    // ends of that range are tested along with U+FFFD.
    EXPECT_EQ(DocumentExtractor::assessPDFText(QStringLiteral("a\uFFFDb\uE000c\uF8FF\uF900\U000F0000")),
              (PDFTextQuality{0, 3}));  // U+F900 and plane-15 private use do not count

    // The boundaries: 7 glyph codes and 3 broken characters are sound; one more of either is not.
    const QString sound = glyphCodes(7) + QStringLiteral(" \uFFFD\uFFFD\uFFFD");
    EXPECT_FALSE(DocumentExtractor::assessPDFText(sound).isSuspect());
    EXPECT_TRUE(DocumentExtractor::assessPDFText(sound + QStringLiteral("\uFFFD")).isSuspect());
    EXPECT_TRUE(DocumentExtractor::assessPDFText(sound + QStringLiteral(" /G7F")).isSuspect());
}

TEST(PdfTextQuality, LettersAreLettersAndMarks)
{
    EXPECT_EQ(DocumentExtractor::letterCount(QStringLiteral("Abc 123 ·,!")), 3);
    // The combining accent counts by itself: e and its mark are 2, the Han characters 3 and the
    // hangul syllables 2, which makes 7.
    EXPECT_EQ(DocumentExtractor::letterCount(QStringLiteral("e\u0301 日本語 한국")), 7);
    // Both characters take two UTF-16 units each. A result of 1 shows that the count goes by whole
    // characters and that the emoji is not a letter.
    EXPECT_EQ(DocumentExtractor::letterCount(QStringLiteral("😀 \U0001D400")), 1);  // mathematical bold A is a letter
}

TEST_F(PdfReader, ASoundTextLayerIsNotRecognisedAgain)
{
    // 48 letters in the layer: the layer is the text, although the page pictures far more.
    const QString layer = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv");
    // The exact count matters: 48 letters are enough for the layer to stand, while the next test
    // uses 47 and gets the recognised text. Editing the string could move the case across that
    // limit.
    ASSERT_EQ(DocumentExtractor::letterCount(layer), 48);
    ASSERT_TRUE(makePdf(path(QStringLiteral("sound.pdf")),
                        {{layer, true, QStringLiteral("A picture with many more\nletters than the text layer")}}));
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("sound.pdf"))), layer);
}

TEST_F(PdfReader, AThinLayerGivesWayToMoreRecognisedLetters)
{
    const QString layer = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstu");
    ASSERT_EQ(DocumentExtractor::letterCount(layer), 47);
    // The layer is drawn white so that recognition can find only the picture's words. They have 52
    // letters against the layer's 47, so they win.
    ASSERT_TRUE(makePdf(path(QStringLiteral("thin.pdf")),
                        {{layer, false, QStringLiteral("A picture with many more letters\nthan the thin text layer holds")}}));
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("thin.pdf"))),
              QStringLiteral("A picture with many more letters\nthan the thin text layer holds"));

    // Recognition finding fewer letters than a thin layer leaves the layer.
    ASSERT_TRUE(makePdf(path(QStringLiteral("few.pdf")), {{layer, false, QStringLiteral("Few words")}}));
    // "Few words" has 8 letters against 47, so being thin does not by itself cost the layer its
    // place.
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("few.pdf"))), layer);
}

TEST_F(PdfReader, ARasterOnlyPdfIsRecognised)
{
    const QList<QImage> pages{Fixtures::renderText(QStringLiteral("Scanned invoice\nTotal due in thirty days"), 48,
                                                   QStringLiteral("DejaVu Sans")),
                              Fixtures::renderText(QStringLiteral("Second scanned page"), 48, QStringLiteral("DejaVu Sans"))};
    ASSERT_TRUE(Fixtures::makeImagePdf(path(QStringLiteral("scan.pdf")), pages));
    // A line break inside a page comes back as one newline, and pages are parted by an empty line.
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("scan.pdf"))),
              QStringLiteral("Scanned invoice\nTotal due in thirty days\n\nSecond scanned page"));

    // A scan showing nothing readable gives an empty text.
    QImage blank(800, 1100, QImage::Format_RGB32);
    // A new QImage has undefined contents; without the fill the page could show stray pixels
    // instead of plain white.
    blank.fill(Qt::white);
    ASSERT_TRUE(Fixtures::makeImagePdf(path(QStringLiteral("blank.pdf")), {blank}));
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("blank.pdf"))), QString());
}

TEST_F(PdfReader, ASuspectLayerIsReplacedByWhatIsSeen)
{
    // Ten glyph codes and plenty of letters, invisible on the page: recognition reads the picture.
    const QString broken = glyphCodes(10) + QStringLiteral("\nwith a long tail of ordinary words after the codes");
    ASSERT_TRUE(makePdf(path(QStringLiteral("codes.pdf")), {{broken, false, QStringLiteral("Readable heading")}}));
    // The heading has only 15 letters, far fewer than the layer. A suspect layer therefore gives
    // way even to a shorter text, unlike a thin one.
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("codes.pdf"))), QStringLiteral("Readable heading"));

    // Recognition finding nothing keeps the suspect layer.
    ASSERT_TRUE(makePdf(path(QStringLiteral("codes-only.pdf")), {{broken, false, QString()}}));
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("codes-only.pdf"))), broken);

    // Seven codes and three replacement characters are still sound.
    const QString borderline =
        glyphCodes(7) + QStringLiteral(" \uFFFD\uFFFD\uFFFD\nand enough ordinary words to pass the letter count");
    ASSERT_TRUE(makePdf(path(QStringLiteral("borderline.pdf")), {{borderline, false, QStringLiteral("Readable heading")}}));
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("borderline.pdf"))), borderline);
    ASSERT_TRUE(makePdf(path(QStringLiteral("over.pdf")),
                        {{borderline + QStringLiteral("\uFFFD"), false, QStringLiteral("Readable heading")}}));
    // The added U+FFFD is the fourth broken character, and that alone turns the result from the
    // layer to the picture.
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("over.pdf"))), QStringLiteral("Readable heading"));
}

TEST_F(PdfReader, OnlyTheFirstEightyPagesAreRead)
{
    QStringList pages;
    for (int i = 1; i <= 100; ++i) pages.append(QStringLiteral("Page number %1 of the long report").arg(i));
    ASSERT_TRUE(Fixtures::makeTextPdf(path(QStringLiteral("long.pdf")), pages));
    const QString text = DocumentExtractor::pdfText(path(QStringLiteral("long.pdf")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Page number 1 of the long report\n\nPage number 2 ")));
    // Pages 81 to 100 are dropped without any mark at the end, unlike a text cut at the cap, which
    // ends in an ellipsis.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Page number 80 of the long report")));
}

TEST_F(PdfReader, UnreadableFilesAreEmpty)
{
    // The header is that of a PDF but no objects follow, so there is no document to open. The
    // result is the same empty text as for a missing file or a blank scan.
    ASSERT_TRUE(Fixtures::writeFile(path(QStringLiteral("fake.pdf")), "%PDF-1.7\nnothing else"));
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("fake.pdf"))), QString());
    EXPECT_EQ(DocumentExtractor::pdfText(path(QStringLiteral("missing.pdf"))), QString());
}

TEST_F(PdfReader, RadicalsAreUnifiedAndTheCapApplies)
{
    ASSERT_TRUE(Fixtures::makeTextPdf(path(QStringLiteral("radicals.pdf")),
                                      {QStringLiteral("\u2F08\u53E3\u7EDF\u8BA1\u62A5\u544A\uFF1A\u2EC5\u2ED3 "
                                                      "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz")}));
    // U+2F08, U+2EC5 and U+2ED3 are radical forms that come back as the ordinary characters 人, 见
    // and 长. The full-width colon stays as it is, so this is not a general compatibility
    // normalisation. The two alphabets in the layer bring it past 48 letters.
    EXPECT_TRUE(DocumentExtractor::pdfText(path(QStringLiteral("radicals.pdf"))).startsWith(QStringLiteral("人口统计报告：见长")));

    // 61 pages of about a thousand letters each: cut to the cap.
    QStringList pages;
    // Each page has 900 letters and 1000 characters with the spaces. 61 pages stay below the limit
    // of 80, so the cut seen below comes from the cap and not from the page limit.
    for (int i = 0; i < 61; ++i) pages.append(QStringLiteral("abcdefghi ").repeated(100));
    ASSERT_TRUE(Fixtures::makeTextPdf(path(QStringLiteral("big.pdf")), pages));
    const QString text = DocumentExtractor::pdfText(path(QStringLiteral("big.pdf")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\u2026")));
    // The two extra units are the newline and the ellipsis added after the cut.
    EXPECT_EQ(text.size(), DocumentExtractor::kTextCap + 2);
}

}  // namespace
