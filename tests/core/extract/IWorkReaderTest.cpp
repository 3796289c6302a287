/*
 * Checks which preview DocumentExtractor uses for .pages, .numbers and .key documents, whether
 * they are zipped or package folders. The documents are built on the fly from pictures of known
 * words and PDFs with a known text layer, so the result tells which member was used. Pictures give
 * their text through recognition, PDFs through their text layer, and the tests fix the order in
 * which these are tried. The IWork fixture keeps source documents and temporary files in separate
 * folders, because its teardown demands that the temporary one is empty.
 */
#include "extract/DocumentExtractor.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using DocumentExtractor::Result;

// Encodes in memory, so making an archive member this way leaves no picture file in the test's
// folders.
QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

QByteArray pictureOf(const QString& text) { return jpegOf(Fixtures::renderText(text, 44, QStringLiteral("DejaVu Sans"))); }

QByteArray blankPicture()
{
    // A QImage made from a size alone has uninitialised pixels; the fill is what makes the picture
    // reliably free of words.
    QImage blank(600, 400, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return jpegOf(blank);
}

// The text of previews goes through temporary copies: each test points the temporary folder at
// a folder of its own and checks that nothing is left in it.
class IWork : public ::testing::Test {
protected:
    // Runs after the members are constructed, so dir and tmp were themselves made under the
    // previous temporary folder and cannot be mistaken for leftovers. Qt takes its temporary path
    // from TMPDIR on Unix, so its temporary files land in tmp from here on.
    void SetUp() override
    {
        previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }
    // GoogleTest calls this after a failed ASSERT too, so the changed TMPDIR does not leak into
    // the next test.
    void TearDown() override
    {
        // Hidden is needed to catch leftovers whose names begin with a dot; without NoDotAndDotDot
        // the list would hold "." and ".." and never be empty.
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << "temporary files were left behind";
        // An unset variable and an empty one both read as an empty array, and both end up unset
        // here.
        if (previousTmp.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", previousTmp);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString zip(const QString& name, const QList<Fixtures::ZipEntry>& entries) const
    {
        // ASSERT macros need a function returning void, so a failed zip is only recorded and the
        // path is returned all the same.
        EXPECT_TRUE(Fixtures::makeZip(path(name), entries));
        return path(name);
    }
    // Writes the PDF to a file and reads its bytes back. The counter gives each call a name of its
    // own, source-1.pdf, source-2.pdf and so on, and the file lies in dir, so the leftover check
    // does not see it.
    QByteArray textPdf(const QString& text) const
    {
        const QString file = dir.filePath(QStringLiteral("source-%1.pdf").arg(++counter));
        EXPECT_TRUE(Fixtures::makeTextPdf(file, {text}));
        return Fixtures::readFile(file);
    }
    QTemporaryDir dir;
    QTemporaryDir tmp;
    QByteArray previousTmp;
    mutable int counter = 0;
};

TEST(IWorkPreviews, CandidatesAndRanks)
{
    struct Case {
        const char* name;
        bool candidate;
        int rank;
    };
    // Being a candidate and having a rank are independent: preview.tiff has the top rank of 4 but
    // is no candidate, while preview-micro.jpg is one with rank 0. Letter case does not matter, as
    // Data/PREVIEW.JPEG shows, and names may be archive members or absolute paths.
    const Case cases[] = {
        {"preview.jpg", true, 4},
        {"preview-micro.jpg", true, 0},
        {"QuickLook/Thumbnail.jpg", true, 0},
        {"Data/preview-web.jpg", true, 3},
        {"/Docs/Report.pages/preview.png", true, 2},
        {"/Docs/Report.pages/preview.jpg", true, 4},
        {"QuickLook/Preview.pdf", true, 2},
        {"Preview.PDF", true, 4},
        {"Data/PREVIEW.JPEG", true, 2},
        {"preview.tiff", false, 4},
        {"Data/image1.jpg", false, 1},
        {"Index/Document.iwa", false, 1},
        {"previews", false, 2},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(DocumentExtractor::isPreviewMember(name), c.candidate) << c.name;
        EXPECT_EQ(DocumentExtractor::previewRank(name), c.rank) << c.name;
    }
}

TEST_F(IWork, APreviewPdfGivesTheText)
{
    // The picture is listed before the PDF and ranks higher, 4 against 2, yet the PDF's text wins:
    // rank does not weigh a picture against a PDF.
    const QString pages =
        zip(QStringLiteral("Report.pages"), {{QStringLiteral("Index/Document.iwa"), QByteArray(64, '\x01')},
                                             {QStringLiteral("preview.jpg"), pictureOf(QStringLiteral("Picture words"))},
                                             {QStringLiteral("QuickLook/Preview.pdf"),
                                              textPdf(QStringLiteral("Budget\nThe text layer of the preview."))}});
    const Result result = DocumentExtractor::extract(pages);
    // The PDF's text; the picture is not recognised.
    EXPECT_EQ(result.text, QStringLiteral("Budget\nThe text layer of the preview."));
    EXPECT_EQ(result.headings, QStringList{QStringLiteral("Budget")});
}

TEST_F(IWork, PicturesOnlyWhenThePdfHasNoText)
{
    QImage blankPage(595, 842, QImage::Format_RGB32);
    blankPage.fill(Qt::white);
    ASSERT_TRUE(Fixtures::makeImagePdf(path(QStringLiteral("blank.pdf")), {blankPage}));
    // The micro picture is listed first but has rank 0, so preview.jpg with rank 4 is recognised
    // before it. The exact comparison also shows that the texts of several pictures are not
    // joined.
    const QString keynote =
        zip(QStringLiteral("Talk.key"), {{QStringLiteral("QuickLook/Preview.pdf"), Fixtures::readFile(path(QStringLiteral("blank.pdf")))},
                                         {QStringLiteral("preview-micro.jpg"), pictureOf(QStringLiteral("Micro words"))},
                                         {QStringLiteral("preview.jpg"), pictureOf(QStringLiteral("Keynote slide title"))}});
    EXPECT_EQ(DocumentExtractor::extract(keynote).text, QStringLiteral("Keynote slide title"));
}

TEST_F(IWork, AtMostTheTwoBestPicturesAreRecognised)
{
    // Ranks 4 and 3 are tried and show nothing; the thumbnail with words (rank 0) is never reached.
    const QString numbers = zip(QStringLiteral("Sheet.numbers"),
                                {{QStringLiteral("QuickLook/Thumbnail.jpg"), pictureOf(QStringLiteral("Thumbnail words"))},
                                 {QStringLiteral("Data/preview-web.jpg"), blankPicture()},
                                 {QStringLiteral("preview.jpg"), blankPicture()}});
    EXPECT_EQ(DocumentExtractor::extract(numbers), Result{});

    // Here the second attempt succeeds: rank 4 is blank, rank 3 has words. The thumbnail comes
    // first in the archive, so listing order would give a different text.
    const QString ranked = zip(QStringLiteral("Ranked.numbers"),
                               {{QStringLiteral("QuickLook/Thumbnail.jpg"), pictureOf(QStringLiteral("Thumbnail words"))},
                                {QStringLiteral("Data/preview-web.jpg"), pictureOf(QStringLiteral("Web preview words"))},
                                {QStringLiteral("preview.jpg"), blankPicture()}});
    EXPECT_EQ(DocumentExtractor::extract(ranked).text, QStringLiteral("Web preview words"));
}

TEST_F(IWork, NumbersAndKeynoteAreReadByTheirPreviewsToo)
{
    // Their content types are a spreadsheet's and a presentation's; the previews still decide.
    for (const char* name : {"Budget.numbers", "Talk.key", "Letter.pages"}) {
        const QString file = zip(QString::fromLatin1(name), {{QStringLiteral("preview.jpg"), pictureOf(QStringLiteral("Preview words"))}});
        EXPECT_EQ(DocumentExtractor::extract(file).text, QStringLiteral("Preview words")) << name;
    }
    // A plain folder with the document's extension takes the same route as the zipped file.
    const QDir package(path(QStringLiteral("Folder.numbers")));
    ASSERT_TRUE(QDir().mkpath(package.path()));
    ASSERT_TRUE(Fixtures::writeFile(package.filePath(QStringLiteral("preview.jpg")), pictureOf(QStringLiteral("Package words"))));
    EXPECT_EQ(DocumentExtractor::extract(package.path()).text, QStringLiteral("Package words"));
}

TEST_F(IWork, PackageFoldersReadTheirPreviews)
{
    // A thumbnail has the lowest rank, 0, but is enough when it is the only preview.
    const QDir package(path(QStringLiteral("Letter.pages")));
    ASSERT_TRUE(QDir().mkpath(package.filePath(QStringLiteral("QuickLook"))));
    ASSERT_TRUE(Fixtures::writeFile(package.filePath(QStringLiteral("Index.zip")), "PK\x05\x06"));
    ASSERT_TRUE(Fixtures::writeFile(package.filePath(QStringLiteral("QuickLook/Thumbnail.jpg")),
                                    pictureOf(QStringLiteral("Thumbnail words"))));
    EXPECT_EQ(DocumentExtractor::extract(package.path()).text, QStringLiteral("Thumbnail words"));

    // The same folder is extracted again after a PDF is added, so the PDF must now win and no
    // earlier result may be reused.
    ASSERT_TRUE(Fixtures::writeFile(package.filePath(QStringLiteral("QuickLook/Preview.pdf")),
                                    textPdf(QStringLiteral("Letter to the board"))));
    EXPECT_EQ(DocumentExtractor::extract(package.path()).text, QStringLiteral("Letter to the board"));
}

TEST_F(IWork, NeitherFolderNorArchiveGoesStraightToTheConverter)
{
    ASSERT_TRUE(Fixtures::writeFile(path(QStringLiteral("odd.pages")), "not a zip, not a folder"));
    // QString() equals any empty string, so this does not tell a null result from an empty one.
    EXPECT_EQ(DocumentExtractor::iWorkPreviewText(path(QStringLiteral("odd.pages"))), QString());
    EXPECT_EQ(DocumentExtractor::extract(path(QStringLiteral("odd.pages"))), Result{});
}

TEST_F(IWork, PreviewPictureBytes)
{
    // Kept so that the result can be compared byte for byte: the picture must come back as stored,
    // not encoded again.
    const QByteArray best = pictureOf(QStringLiteral("Best"));
    const QString zipped = zip(QStringLiteral("Photos.key"), {{QStringLiteral("preview-micro.jpg"), pictureOf(QStringLiteral("Micro"))},
                                                              {QStringLiteral("QuickLook/Preview.pdf"), textPdf(QStringLiteral("PDF"))},
                                                              {QStringLiteral("preview.jpg"), best}});
    // An empty optional never equals a value, so this also checks that a picture was found.
    EXPECT_EQ(DocumentExtractor::previewImageData(zipped), best);

    // A document whose only preview is a PDF has no preview picture.
    const QString pdfOnly = zip(QStringLiteral("Only.pages"), {{QStringLiteral("QuickLook/Preview.pdf"), textPdf(QStringLiteral("PDF"))}});
    EXPECT_FALSE(DocumentExtractor::previewImageData(pdfOnly).has_value());

    const QDir package(path(QStringLiteral("Folder.key")));
    ASSERT_TRUE(QDir().mkpath(package.filePath(QStringLiteral("QuickLook"))));
    const QByteArray thumbnail = pictureOf(QStringLiteral("Thumb"));
    ASSERT_TRUE(Fixtures::writeFile(package.filePath(QStringLiteral("QuickLook/Thumbnail.jpg")), thumbnail));
    EXPECT_EQ(DocumentExtractor::previewImageData(package.path()), thumbnail);
    // A path that does not exist gives no value, just like a document without a preview picture.
    EXPECT_FALSE(DocumentExtractor::previewImageData(path(QStringLiteral("missing.key"))).has_value());
}

TEST_F(IWork, PreviewPdfBytes)
{
    // For the PDF bytes of a folder, the copy in QuickLook goes before the one at the top,
    // although its rank is lower, 2 against 4.
    const QDir package(path(QStringLiteral("Both.pages")));
    ASSERT_TRUE(QDir().mkpath(package.filePath(QStringLiteral("QuickLook"))));
    const QByteArray quickLook = textPdf(QStringLiteral("Quick Look copy"));
    ASSERT_TRUE(Fixtures::writeFile(package.filePath(QStringLiteral("QuickLook/Preview.pdf")), quickLook));
    ASSERT_TRUE(Fixtures::writeFile(package.filePath(QStringLiteral("Preview.pdf")), textPdf(QStringLiteral("Top copy"))));
    EXPECT_EQ(DocumentExtractor::previewPDFData(package.path()), quickLook);
    // With the QuickLook copy gone, the top copy is the fallback.
    ASSERT_TRUE(QFile::remove(package.filePath(QStringLiteral("QuickLook/Preview.pdf"))));
    EXPECT_EQ(DocumentExtractor::previewPDFData(package.path()), Fixtures::readFile(package.filePath(QStringLiteral("Preview.pdf"))));

    // In a zipped document the first preview PDF as listed, whatever its rank.
    const QByteArray first = textPdf(QStringLiteral("First listed"));
    const QString zipped = zip(QStringLiteral("Two.pages"), {{QStringLiteral("Data/thumbnail.pdf"), first},
                                                             {QStringLiteral("preview.pdf"), textPdf(QStringLiteral("Second"))},
                                                             {QStringLiteral("preview.jpg"), pictureOf(QStringLiteral("Picture"))}});
    EXPECT_EQ(DocumentExtractor::previewPDFData(zipped), first);
    const QString none = zip(QStringLiteral("None.pages"), {{QStringLiteral("preview.jpg"), pictureOf(QStringLiteral("Picture"))}});
    EXPECT_FALSE(DocumentExtractor::previewPDFData(none).has_value());
    // A file that is neither a folder nor an archive gives no value.
    ASSERT_TRUE(Fixtures::writeFile(path(QStringLiteral("plain.pages")), "plain"));
    EXPECT_FALSE(DocumentExtractor::previewPDFData(path(QStringLiteral("plain.pages"))).has_value());
}

TEST_F(IWork, PreviewTextTakesItsCandidatesAsGiven)
{
    // Only the picture exists on disk; the other two paths are just names, which will do because
    // previewText reads through the loader it is given.
    const QString picture = path(QStringLiteral("preview.png"));
    ASSERT_TRUE(Fixtures::renderText(QStringLiteral("Loaded picture"), 44, QStringLiteral("DejaVu Sans")).save(picture));
    QStringList loaded;
    // Records each path asked for, so the test can check the order of loading as well as the text.
    // Returning no value for the PDF makes previewText go on to the picture.
    const auto load = [&](const QString& p) -> std::optional<QByteArray> {
        loaded.append(p);
        if (p.endsWith(QLatin1String(".pdf"))) return std::nullopt;  // unreadable
        return Fixtures::readFile(p);
    };
    EXPECT_EQ(DocumentExtractor::previewText({path(QStringLiteral("notes.txt")), path(QStringLiteral("Preview.pdf")), picture}, load),
              QStringLiteral("Loaded picture"));
    // Non-candidates are never loaded; the PDF is tried first.
    EXPECT_EQ(loaded, (QStringList{path(QStringLiteral("Preview.pdf")), picture}));
}

}  // namespace
