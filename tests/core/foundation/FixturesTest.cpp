/*
 * Checks the generators of test files by reading their output back: libarchive lists the zip,
 * Exiv2 reads the JPEG's metadata, and the PDFs are told by their leading "%PDF". Each test writes
 * into its own TempHome and stops at an ASSERT when a file could not be made, since the later
 * steps need it.
 */
#include "Fixtures.h"
#include "TempHome.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

namespace {

TEST(Fixtures, ZipKeepsHostileNamesAndLinks)
{
    TempHome home;
    const QString zip = home.file(QStringLiteral("t.zip"));
    // The names have to reach the archive unchanged: a writer that tidied "../evil" into "evil"
    // would make the fixture useless for testing extraction. The names are compared in the order
    // given here; the contents and the link's target are not read back.
    ASSERT_TRUE(Fixtures::makeZip(zip, {{QStringLiteral("a/ok.txt"), "hello"},
                                        {QStringLiteral("../evil"), "x"},
                                        {QStringLiteral("link"), {}, false, QStringLiteral("/etc")}}));
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    ASSERT_EQ(archive_read_open_filename(a, QFile::encodeName(zip).constData(), 10240), ARCHIVE_OK);
    QStringList names;
    struct archive_entry* e;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) names.append(QString::fromUtf8(archive_entry_pathname_utf8(e)));
    archive_read_free(a);
    EXPECT_EQ(names, (QStringList{"a/ok.txt", "../evil", "link"}));
}

TEST(Fixtures, JpegCarriesMetadata)
{
    TempHome home;
    const QString path = home.file(QStringLiteral("p.jpg"));
    Fixtures::ImageMeta meta;
    meta.exif.insert(QStringLiteral("Exif.Image.Model"), QStringLiteral("X100V"));
    meta.keywords = {QStringLiteral("cat"), QStringLiteral("猫")};
    ASSERT_TRUE(Fixtures::makeJpeg(path, 64, 48, meta));
    auto img = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Exiv2 fills the Exif and IPTC data and the pixel size only in readMetadata(); before it they
    // are empty.
    img->readMetadata();
    EXPECT_EQ(img->exifData()["Exif.Image.Model"].toString(), "X100V");
    // IPTC stores a list by repeating the same key once per entry, so two keywords show up as two
    // data sets and have to be counted.
    int keywords = 0;
    for (const auto& d : img->iptcData())
        if (d.key() == "Iptc.Application2.Keywords") ++keywords;
    EXPECT_EQ(keywords, 2);
    EXPECT_EQ(img->pixelWidth(), 64);
}

TEST(Fixtures, PdfsAreWritten)
{
    TempHome home;
    ASSERT_TRUE(Fixtures::makeTextPdf(home.file(QStringLiteral("t.pdf")), {QStringLiteral("page one"), QStringLiteral("two")}));
    ASSERT_TRUE(Fixtures::makeImagePdf(home.file(QStringLiteral("i.pdf")), {Fixtures::renderText(QStringLiteral("Scan"))}));
    EXPECT_TRUE(Fixtures::readFile(home.file(QStringLiteral("t.pdf"))).startsWith("%PDF"));
    EXPECT_TRUE(Fixtures::readFile(home.file(QStringLiteral("i.pdf"))).startsWith("%PDF"));
}

}  // namespace
