/*
 * Pins down how files are sorted into kinds such as image, PDF, Office, HTML, plain text and
 * archive. A deciding extension settles the question without a look at the disk; otherwise the
 * bytes or the members of a zip do. The kinds overlap: HTML is plain text too, while RTF is Office
 * and not plain text. The fixture writes small files into a temporary folder and hands their paths
 * straight to the checks, and the last test covers the type table beneath them.
 */
#include "tagging/AutoTagger.h"

#include "platform/ContentType.h"

#include "Fixtures.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FileKinds : public ::testing::Test {
protected:
    // Only builds the name and creates nothing, so tests can also use it to ask about files that
    // do not exist.
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    // Hands back the path even when writing fails, so that calls can be nested in an expectation.
    // The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString p = path(name);
        EXPECT_TRUE(Fixtures::writeFile(p, bytes));
        return p;
    }
    QString zip(const QString& name, const QList<Fixtures::ZipEntry>& entries, bool store = false) const
    {
        const QString p = path(name);
        EXPECT_TRUE(Fixtures::makeZip(p, entries, store));
        return p;
    }
    // GoogleTest builds a new fixture for each test, so each gets its own folder, removed with the
    // fixture. That is why two tests can both use the name "letter".
    QTemporaryDir dir;
};

TEST(FileKindSets, HaveTheirMembers)
{
    // Exact sizes make a dropped or added extension show up here; the checks below them fix the
    // memberships that are easy to get wrong.
    EXPECT_EQ(AutoTagger::imageExtensions().size(), 21);
    EXPECT_EQ(AutoTagger::officeExtensions().size(), 19);
    EXPECT_EQ(AutoTagger::iWorkExtensions().size(), 3);
    EXPECT_EQ(AutoTagger::epubExtensions().size(), 1);
    EXPECT_EQ(AutoTagger::plainTextExtensions().size(), 17);
    EXPECT_EQ(AutoTagger::htmlExtensions().size(), 3);
    EXPECT_EQ(AutoTagger::zipPackageDocumentExtensions().size(), 24);
    EXPECT_TRUE(AutoTagger::officeExtensions().contains(QStringLiteral("rtf")));
    EXPECT_FALSE(AutoTagger::plainTextExtensions().contains(QStringLiteral("rtf")));
    EXPECT_TRUE(AutoTagger::plainTextExtensions().contains(QStringLiteral("htm")));
    EXPECT_TRUE(AutoTagger::htmlExtensions().contains(QStringLiteral("htm")));
    EXPECT_TRUE(AutoTagger::imageExtensions().contains(QStringLiteral("sr2")));
}

TEST(FileKindSets, PathExtension)
{
    struct Case {
        const char* path;
        const char* ext;
    };
    // Only the last suffix of the last path part counts, in lower case: "archive.tar.gz" gives
    // "gz", and the dot in the folder "/a.b" gives nothing. A closing slash is ignored, so package
    // folders keep their extension. A name that merely starts or ends with a dot has none.
    const Case cases[] = {
        {"/a/Photo.JPG", "jpg"}, {"/a/archive.tar.gz", "gz"}, {"/a/noext", ""},     {"/a/.hidden", ""},
        {"/a.b/noext", ""},      {"/a/Budget.numbers/", "numbers"}, {"/a/trailing.", ""}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoTagger::pathExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.ext)) << c.path;
}

// Extensions decide without touching the disk: none of these files exists.
TEST_F(FileKinds, ExtensionsDecideWithoutTheFile)
{
    EXPECT_TRUE(AutoTagger::isImage(path("Photo.JPG")));
    EXPECT_TRUE(AutoTagger::isImage(path("raw.CR3")));
    EXPECT_TRUE(AutoTagger::isPDF(path("Paper.PDF")));
    EXPECT_TRUE(AutoTagger::isOffice(path("notes.rtf")));
    EXPECT_FALSE(AutoTagger::isPlainText(path("notes.rtf")));
    EXPECT_TRUE(AutoTagger::isHTML(path("page.html")));
    EXPECT_TRUE(AutoTagger::isPlainText(path("page.html")));
    EXPECT_TRUE(AutoTagger::isHTML(path("page.xhtml")));
    EXPECT_TRUE(AutoTagger::isPlainText(path("data.json")));
    EXPECT_TRUE(AutoTagger::isIWork(path("Budget.numbers")));
    EXPECT_TRUE(AutoTagger::isEPUB(path("Book.EPUB")));
    EXPECT_TRUE(AutoTagger::isZIP(path("Archive.ZIP")));
    // A .pptx is a zip on disk, but its extension already makes it a document, so it must not be
    // offered as an archive.
    EXPECT_FALSE(AutoTagger::isZIP(path("deck.pptx")));
}

TEST_F(FileKinds, MissingFilesAnswerFalse)
{
    // One name has no extension and two have one that settles nothing. With no content to fall
    // back on, each question must end in a plain no rather than an error.
    for (const QString& name : {QStringLiteral("nothing"), QStringLiteral("nothing.bin"), QStringLiteral("nothing.dat")}) {
        const QString p = path(name);
        EXPECT_FALSE(AutoTagger::isPDF(p));
        EXPECT_FALSE(AutoTagger::isOffice(p));
        EXPECT_FALSE(AutoTagger::isIWork(p));
        EXPECT_FALSE(AutoTagger::isEPUB(p));
        EXPECT_FALSE(AutoTagger::isImage(p));
        EXPECT_FALSE(AutoTagger::isHTML(p));
        EXPECT_FALSE(AutoTagger::isPlainText(p));
        EXPECT_FALSE(AutoTagger::isZIP(p));
    }
}

TEST(FileKindNames, PlainTextAndEpubNames)
{
    struct Case {
        const char* name;
        bool plain;
    };
    // Names are taken as text, with surrounding spaces and line feeds dropped and case ignored.
    // ".md" counts as plain text here, although pathExtension finds no extension in "/a/.hidden";
    // "markdown" without a dot does not count.
    const Case cases[] = {
        {"notes.MD ", true}, {"  report.Txt\n", true}, {"/some/folder/data.yml", true}, {".md", true},
        {"notes.rtf", false}, {"photo.jpg", false}, {"markdown", false}, {"a.conf", true},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoTagger::isPlainTextName(QString::fromUtf8(c.name)), c.plain) << c.name;
    EXPECT_TRUE(AutoTagger::isEpubName(QStringLiteral(" Novel.ePub \n")));
    // The last suffix decides, so an EPUB wrapped in a zip is not an EPUB.
    EXPECT_FALSE(AutoTagger::isEpubName(QStringLiteral("Novel.epub.zip")));
}

TEST_F(FileKinds, ZipByBytes)
{
    const QByteArray local("PK\x03\x04rest of a member", 20);
    // The length must be given: without it QByteArray would stop at the first zero byte and keep 4
    // of the 22 bytes.
    const QByteArray empty("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    EXPECT_TRUE(AutoTagger::isZIP(write(QStringLiteral("blob.bin"), local)));
    EXPECT_TRUE(AutoTagger::isZIP(write(QStringLiteral("empty-archive"), empty)));
    // Three bytes are one short of the four-byte signature, so a matching start is not enough.
    EXPECT_FALSE(AutoTagger::isZIP(write(QStringLiteral("short.bin"), QByteArray("PK\x03", 3))));
    EXPECT_FALSE(AutoTagger::isZIP(write(QStringLiteral("text.bin"), QByteArray("plain text"))));
    // Zip-based documents are never archives, whatever their bytes.
    EXPECT_FALSE(AutoTagger::isZIP(write(QStringLiteral("deck.pptx"), local)));
    EXPECT_FALSE(AutoTagger::isZIP(write(QStringLiteral("book.epub"), local)));
    EXPECT_FALSE(AutoTagger::isZIP(write(QStringLiteral("sheet.ODS"), local)));
    EXPECT_TRUE(AutoTagger::isZIP(zip(QStringLiteral("real"), {{QStringLiteral("a.txt"), "hello"}})));
    // A folder has no bytes to read, so the content check must answer false for it too.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder.bin"))));
    EXPECT_FALSE(AutoTagger::isZIP(path(QStringLiteral("folder.bin"))));
}

TEST_F(FileKinds, FolderPackagesByExtension)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Budget.numbers"))));
    // Such a document can be a folder instead of a single file. The extension decides for both,
    // with or without the closing slash.
    EXPECT_TRUE(AutoTagger::isIWork(path(QStringLiteral("Budget.numbers"))));
    EXPECT_TRUE(AutoTagger::isIWork(path(QStringLiteral("Budget.numbers")) + QLatin1Char('/')));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("plain folder"))));
    EXPECT_FALSE(AutoTagger::isIWork(path(QStringLiteral("plain folder"))));
    EXPECT_FALSE(AutoTagger::isImage(path(QStringLiteral("plain folder"))));
    EXPECT_FALSE(AutoTagger::isPlainText(path(QStringLiteral("plain folder"))));
}

// Files whose extension does not decide are judged by their content.
TEST_F(FileKinds, ContentDecidesWithoutExtension)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = path(QStringLiteral("picture"));
    // The format is named because QImage would otherwise take it from the suffix, and this file
    // has none on purpose.
    ASSERT_TRUE(image.save(png, "PNG"));
    EXPECT_TRUE(AutoTagger::isImage(png));
    EXPECT_FALSE(AutoTagger::isPlainText(png));
    EXPECT_TRUE(AutoTagger::isImage(write(QStringLiteral("drawing.svg"),
                                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>")));

    // These bytes are all readable characters, so plain text cannot simply mean "no binary bytes":
    // the recognised type has to rule it out.
    const QString pdf = write(QStringLiteral("paper"), "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
    EXPECT_TRUE(AutoTagger::isPDF(pdf));
    EXPECT_FALSE(AutoTagger::isPlainText(pdf));

    const QString html = write(QStringLiteral("page"), "<!DOCTYPE html>\n<html><head><title>t</title></head><body>x</body></html>\n");
    EXPECT_TRUE(AutoTagger::isHTML(html));
    EXPECT_TRUE(AutoTagger::isPlainText(html));

    const QString rtf = write(QStringLiteral("letter"), "{\\rtf1\\ansi Hello}\n");
    EXPECT_FALSE(AutoTagger::isPlainText(rtf));  // RTF conforms to text, yet is not plain text

    const QString yaml = write(QStringLiteral("config"), "%YAML 1.2\n---\nkey: value\n");
    // The result may be empty, so the ASSERT ends the test before the next line dereferences it.
    ASSERT_TRUE(ContentType::ofFile(yaml));
    EXPECT_EQ(ContentType::ofFile(yaml)->identifier(), QStringLiteral("public.yaml"));
    EXPECT_TRUE(AutoTagger::isPlainText(yaml));

    EXPECT_TRUE(AutoTagger::isPlainText(write(QStringLiteral("readme"), "Just some words in a file.\n")));
    // The first byte is zero, so without the length the file would be written empty and test
    // something else.
    EXPECT_FALSE(AutoTagger::isPlainText(write(QStringLiteral("binary"), QByteArray("\x00\x01\x02\x03\xff\xfe", 6))));
}

TEST_F(FileKinds, ZipDocumentsByTheirMembers)
{
    // None of these archives has an extension, so the member names alone must tell a presentation
    // from a bundle. The letter below does without "_rels/.rels", so that member is not required.
    const QString deck = zip(QStringLiteral("deck"), {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                                      {QStringLiteral("_rels/.rels"), "<Relationships/>"},
                                                      {QStringLiteral("ppt/presentation.xml"), "<p:presentation/>"}});
    ASSERT_TRUE(ContentType::ofFile(deck));
    EXPECT_EQ(ContentType::ofFile(deck)->identifier(), QStringLiteral("org.openxmlformats.presentationml.presentation"));
    EXPECT_TRUE(AutoTagger::isOffice(deck));
    EXPECT_FALSE(AutoTagger::isPlainText(deck));

    const QString letter = zip(QStringLiteral("letter"), {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                                          {QStringLiteral("word/document.xml"), "<w:document/>"}});
    EXPECT_TRUE(AutoTagger::isOffice(letter));

    // A zip without the Office members stays a plain archive.
    const QString plain = zip(QStringLiteral("bundle"), {{QStringLiteral("ppt/readme.txt"), "x"}});
    // A "ppt/" folder is not enough; without the main document inside, the file stays an archive
    // and isZIP says so.
    EXPECT_FALSE(AutoTagger::isOffice(plain));
    EXPECT_TRUE(AutoTagger::isZIP(plain));

    // EPUB wants the "mimetype" member first and uncompressed, so that the type can be read from
    // the leading bytes; hence the entry order and the store flag.
    const QString book = zip(QStringLiteral("novel"), {{QStringLiteral("mimetype"), "application/epub+zip"},
                                                       {QStringLiteral("META-INF/container.xml"), "<container/>"}},
                             /*store=*/true);
    EXPECT_TRUE(AutoTagger::isEPUB(book));
    EXPECT_FALSE(AutoTagger::isOffice(book));
}

TEST(ContentTypes, ConformanceTable)
{
    struct Case {
        const char* mime;
        QLatin1String conforms;
        bool expected;
    };
    // Conformance runs from the narrow type to the broad one. A CR2 picture is both a raw image
    // and an image, while a JPEG is no raw image, and a plain zip is no EPUB although an EPUB is a
    // zip.
    const Case cases[] = {
        {"image/x-canon-cr2", ContentType::rawImage, true},   {"image/x-canon-cr2", ContentType::image, true},
        {"image/jpeg", ContentType::rawImage, false},         {"text/csv", ContentType::commaSeparatedText, true},
        {"application/vnd.ms-excel", ContentType::spreadsheet, true},
        {"application/vnd.oasis.opendocument.presentation", ContentType::presentation, true},
        {"application/rtf", ContentType::rtf, true},          {"text/x-c++src", ContentType::plainText, true},
        {"application/epub+zip", ContentType::epub, true},    {"application/zip", ContentType::epub, false},
    };
    for (const Case& c : cases) {
        const auto type = ContentType::forMimeType(QString::fromLatin1(c.mime));
        // A MIME type that finds no entry ends the whole test here, so the cases after it are not
        // run.
        ASSERT_TRUE(type) << c.mime;
        EXPECT_EQ(type->conformsTo(c.conforms), c.expected) << c.mime << " " << QString(c.conforms).toStdString();
    }
    EXPECT_EQ(ContentType::forMimeType(QStringLiteral("application/vnd.apple.pages"))->identifier(),
              QStringLiteral("com.apple.iwork.pages.sffpages"));
    EXPECT_TRUE(ContentType::isDeclared(ContentType::epub));
    EXPECT_FALSE(ContentType::isDeclared(QStringLiteral("com.example.nothing")));
}

}  // namespace
