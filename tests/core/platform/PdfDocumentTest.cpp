/*
 * Writes small PDF files with the fixtures, opens them through PdfDocument and checks page count,
 * page text, rendering and the info dictionary. Opening gives a value that tests false on failure,
 * so each test asserts it before using the document. Separate cases cover the replacement of CJK
 * radical code points by ordinary ideographs, first on plain strings and then on text read from a
 * page.
 */
#include "platform/PdfDocument.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The folder belongs to one test and is deleted with the fixture, so file names may repeat between
// tests.
class Pdf : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Radical code points look like ideographs but compare unequal to them: U+2F08 has to become
// U+4EBA before a search for 人 can match. Ordinary ideographs, Latin text and the empty string
// must pass through unchanged.
TEST(PdfRadicals, BecomeTheUnifiedIdeographs)
{
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        // Kangxi radicals: one, person, big, water, the last one (flute).
        {QStringLiteral("\u2F00\u2F08\u2F24\u2F54\u2FD5"), QStringLiteral("一人大水龠")},
        // Supplements: see, long, gate (simplified forms), mother, turtle, water, grass.
        {QStringLiteral("\u2EC5\u2ED3\u2ED4\u2E9F\u2EF3\u2EA1\u2EBE"), QStringLiteral("见长门母龟氵艹")},
        // In running text; unassigned code points of the blocks stay as they are.
        {QStringLiteral("\u2F08\u53E3\u7EDF\u8BA1 2024 \u2E9A\u2FE0"), QStringLiteral("人口统计 2024 \u2E9A\u2FE0")},
        {QStringLiteral("plain text, 普通文字"), QStringLiteral("plain text, 普通文字")},
        {QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(PdfDocument::unifyRadicals(c.in), c.out) << c.in.toStdString();
}

TEST_F(Pdf, PagesTextAndRenderings)
{
    ASSERT_TRUE(Fixtures::makeTextPdf(path(QStringLiteral("three.pdf")),
                                      {QStringLiteral("First page"), QStringLiteral("Second page"), QStringLiteral("Third page")}));
    const auto pdf = PdfDocument::open(path(QStringLiteral("three.pdf")));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 3);
    // Pages count from zero, so index 1 is the second page and index 3 is past the end of three.
    // Past the end there is no value at all, which differs from a page with empty text.
    EXPECT_TRUE(pdf->pageText(1).value_or(QString()).contains(QStringLiteral("Second page")));
    EXPECT_FALSE(pdf->pageText(3).has_value());

    // An A4 page fitted into 1600 x 1600: as tall as the box, aspect ratio kept, white paper.
    const QImage page = pdf->renderPage(0, QSize(1600, 1600));
    EXPECT_EQ(page.height(), 1600);
    // The sides of A4 stand in the ratio 1 to √2, and 1600 / 1.4142 is about 1131. The tolerance
    // of 2 leaves room for rounding.
    EXPECT_NEAR(page.width(), 1131, 2);
    EXPECT_EQ(page.pixelColor(5, 5), QColor(Qt::white));
    // A page index out of range gives a null image.
    EXPECT_TRUE(pdf->renderPage(7, QSize(100, 100)).isNull());
}

// The same replacement has to take effect inside pageText, without the caller asking for it. The
// two words are looked for separately, so the spacing between them does not matter.
TEST_F(Pdf, RadicalsInATextLayerAreUnified)
{
    ASSERT_TRUE(Fixtures::makeTextPdf(path(QStringLiteral("radicals.pdf")), {QStringLiteral("\u2F08\u53E3 \u2EC5\u2ED3")}));
    const auto pdf = PdfDocument::open(path(QStringLiteral("radicals.pdf")));
    ASSERT_TRUE(pdf);
    const QString text = pdf->pageText(0).value_or(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("人口"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("见长"))) << text.toStdString();
}

// Entries come back as written, including characters outside Latin-1 in the title. A key the file
// does not have gives no value, both beside other entries and in a file made with none.
TEST_F(Pdf, InfoDictionaryEntries)
{
    ASSERT_TRUE(Fixtures::makeInfoPdf(path(QStringLiteral("info.pdf")),
                                      {{QStringLiteral("Title"), QStringLiteral("港口潮汐 – Tidal notes")},
                                       {QStringLiteral("Author"), QStringLiteral("Alice Moreau; Ben Okafor")},
                                       {QStringLiteral("Subject"), QStringLiteral("Journal of Coastal Notes")}}));
    const auto pdf = PdfDocument::open(path(QStringLiteral("info.pdf")));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 1);
    EXPECT_EQ(pdf->info(QStringLiteral("Title")), QStringLiteral("港口潮汐 – Tidal notes"));
    EXPECT_EQ(pdf->info(QStringLiteral("Author")), QStringLiteral("Alice Moreau; Ben Okafor"));
    EXPECT_EQ(pdf->info(QStringLiteral("Subject")), QStringLiteral("Journal of Coastal Notes"));
    EXPECT_FALSE(pdf->info(QStringLiteral("Keywords")));

    ASSERT_TRUE(Fixtures::makeInfoPdf(path(QStringLiteral("bare.pdf")), {}));
    const auto bare = PdfDocument::open(path(QStringLiteral("bare.pdf")));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->info(QStringLiteral("Title")));

    // The title handed to makeTextPdf as its last argument must be readable under the same key.
    ASSERT_TRUE(Fixtures::makeTextPdf(path(QStringLiteral("written.pdf")), {QStringLiteral("Hello")}, QStringLiteral("Harbour log")));
    const auto written = PdfDocument::open(path(QStringLiteral("written.pdf")));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->info(QStringLiteral("Title")), QStringLiteral("Harbour log"));
}

// A correct first line is not enough to open a file, and a missing file fails the same way, by a
// false result.
TEST_F(Pdf, WhatIsNoPdfDoesNotOpen)
{
    ASSERT_TRUE(Fixtures::writeFile(path(QStringLiteral("fake.pdf")), "%PDF-1.4 but nothing after"));
    EXPECT_FALSE(PdfDocument::open(path(QStringLiteral("fake.pdf"))));
    EXPECT_FALSE(PdfDocument::open(path(QStringLiteral("missing.pdf"))));
    EXPECT_FALSE(PdfDocument::fromData("not a pdf at all"));
    // The counterpart to the failures above: the bytes of a real PDF do open from memory, so
    // fromData does not simply refuse everything.
    ASSERT_TRUE(Fixtures::makeTextPdf(path(QStringLiteral("real.pdf")), {QStringLiteral("Hello")}));
    EXPECT_TRUE(PdfDocument::fromData(Fixtures::readFile(path(QStringLiteral("real.pdf")))));
}

}  // namespace
