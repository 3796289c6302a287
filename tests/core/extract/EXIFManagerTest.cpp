/*
 * Tests reading and writing of image metadata on pictures made on the spot. Reading gives one
 * record of camera, capture time, size, colour, resolution and keywords; a file that is no image
 * gives the empty record. Writing cleans the keyword list, stores it in both IPTC and XMP, and
 * returns the record as it then reads from the file. Write tests therefore check three things: the
 * record, what Exiv2 or exiftool finds without EXIFManager, and the folder listing, which must
 * show no leftover file. A refused write must leave the bytes as they were.
 */
#include "extract/EXIFError.h"
#include "extract/EXIFManager.h"
#include "foundation/FileError.h"
#include "l10n/AppLanguage.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <gtest/gtest.h>

namespace {

using Fixtures::ImageMeta;

// Every test has a folder of its own, so the full listing from entries() can be compared with
// exactly the files the test made.
class EXIFManagerTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }

    // The initialisers of ImageMeta in these tests run in this order: Exif tags, IPTC datasets,
    // keywords, XMP properties. An empty one makes a picture without such metadata.
    QString jpeg(const QString& name, const ImageMeta& meta, int width = 64, int height = 48)
    {
        const QString path = file(name);
        EXPECT_TRUE(Fixtures::makeJpeg(path, width, height, meta));
        return path;
    }

    // Names in the folder, hidden ones included.
    QStringList entries() const
    {
        // Hidden names are included so that a temporary file starting with a dot is noticed too.
        // Sorting by name lets tests compare with a fixed list.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};

// The XMP subjects Exiv2 finds in the file.
QStringList xmpSubjects(const QString& path)
{
    // Goes through Exiv2 directly, so a mistake in EXIFManager::read cannot hide a mistake in what
    // was written.
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    QStringList out;
    const auto it = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.subject"));
    // A file without the property gives an empty list, the same as one whose subjects were
    // cleared.
    if (it == image->xmpData().end()) return out;
    for (long i = 0; i < it->count(); ++i) out.append(QString::fromStdString(it->toString(i)));
    return out;
}

// A HEIF picture, encoded with whatever HEVC encoder libheif has.
bool makeHeic(const QString& path)
{
    // Each step runs only if those before it succeeded, and the pointers start as null, so the one
    // clean-up at the end fits every outcome. Without an HEVC encoder the function returns false,
    // and the test that calls it stops at its ASSERT.
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    ok = ok && heif_image_create(64, 48, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code == heif_error_Ok;
    if (ok) {
        heif_image_add_plane(image, heif_channel_interleaved, 64, 48, 8);
        int stride = 0;
        // Rows may be padded, so the offset uses the stride that libheif reports instead of 64 * 3
        // = 192. The largest value written is 191 + 47 = 238, which fits a byte.
        uint8_t* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64 * 3; ++x) pixels[y * stride + x] = static_cast<uint8_t>(x + y);
        ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok;
    }
    ok = ok && heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
    // The image and the encoder are null if their step failed or was skipped, hence the checks.
    // The context goes last because both were used with it.
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

// ---- Reading

TEST_F(EXIFManagerTest, WhatIsNoImageReadsAsTheEmptyRecord)
{
    ASSERT_TRUE(Fixtures::writeFile(file("notes.txt"), "just some text\n"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    // Four ways to be no image: wrong content, no file, a folder with an image's extension, and an
    // empty path. None of them may throw.
    for (const QString& path : {file("notes.txt"), file("missing.jpg"), file("folder.jpg"), QString()}) {
        const EXIFInfo info = EXIFManager::read(path);
        EXPECT_EQ(info, EXIFInfo::empty()) << path.toStdString();
        EXPECT_EQ(info, EXIFInfo{});
    }
}

TEST_F(EXIFManagerTest, CameraJoinsMakeAndModelAsStored)
{
    struct Case {
        QMap<QString, QString> exif;
        std::optional<QString> camera;
    };
    // Make and model are trimmed and joined with a space, even when the model already repeats the
    // make. Parts that are blank after trimming count as missing, and with neither left there is
    // no camera. The Software tag is no substitute.
    const QList<Case> cases{
        {{{"Exif.Image.Model", "ILCE-7M4"}}, QStringLiteral("ILCE-7M4")},
        {{{"Exif.Image.Make", "Canon"}, {"Exif.Image.Model", "Canon EOS R5"}}, QStringLiteral("Canon Canon EOS R5")},
        {{{"Exif.Image.Make", "  Nikon "}}, QStringLiteral("Nikon")},
        {{{"Exif.Image.Make", "   "}, {"Exif.Image.Model", " "}}, std::nullopt},
        {{{"Exif.Image.Software", "editor"}}, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The running number gives each case a file of its own, so no metadata carries over from
        // the case before.
        const QString path = jpeg(QStringLiteral("c%1.jpg").arg(n++), ImageMeta{c.exif, {}, {}, {}});
        EXPECT_EQ(EXIFManager::read(path).camera, c.camera) << path.toStdString();
    }
}

TEST_F(EXIFManagerTest, CaptureTimeIsTheOriginalElseTheFileTime)
{
    // Both tags are present here with different times, so the result shows which one is preferred.
    // The text keeps the colons of its Exif form; turning it into a date is the job of parseDate.
    const QString both = jpeg("both.jpg", ImageMeta{{{"Exif.Photo.DateTimeOriginal", "2023:07:14 09:30:00"},
                                                     {"Exif.Image.DateTime", "2024:01:02 03:04:05"}},
                                                    {}, {}, {}});
    const QString tiffOnly = jpeg("tiff.jpg", ImageMeta{{{"Exif.Image.DateTime", "2024:01:02 03:04:05"}}, {}, {}, {}});
    const QString none = jpeg("none.jpg", {});
    EXPECT_EQ(EXIFManager::read(both).capturedAt, QStringLiteral("2023:07:14 09:30:00"));
    EXPECT_EQ(EXIFManager::read(tiffOnly).capturedAt, QStringLiteral("2024:01:02 03:04:05"));
    EXPECT_EQ(EXIFManager::read(none).capturedAt, std::nullopt);
}

TEST_F(EXIFManagerTest, SizeColourAndResolutionOfTheFirstImage)
{
    const QString plain = jpeg("plain.jpg", {}, 120, 80);
    const EXIFInfo info = EXIFManager::read(plain);
    EXPECT_EQ(info.width, 120);
    EXPECT_EQ(info.height, 80);
    EXPECT_EQ(info.colorModel, QStringLiteral("RGB"));
    EXPECT_EQ(info.keywords, QStringList());
    // A picture without any metadata still has a size and a colour model, which sets it apart from
    // a file that could not be read.
    EXPECT_NE(info, EXIFInfo::empty());

    // The resolution the camera wrote wins over the JFIF header's.
    const QString dense = jpeg("dense.jpg", ImageMeta{{{"Exif.Image.XResolution", "300/1"},
                                                       {"Exif.Image.ResolutionUnit", "2"}},
                                                      {}, {}, {}});
    // Resolution unit 2 is the inch, so the value is taken as it is.
    EXPECT_EQ(EXIFManager::read(dense).dpi, 300.0);
    const QString metric = jpeg("metric.jpg", ImageMeta{{{"Exif.Image.XResolution", "100/1"},
                                                         {"Exif.Image.ResolutionUnit", "3"}},
                                                        {}, {}, {}});
    // Unit 3 is the centimetre: 100 dots per centimetre times 2.54 is 254 per inch.
    EXPECT_DOUBLE_EQ(*EXIFManager::read(metric).dpi, 254.0);

    QImage gray(40, 30, QImage::Format_Grayscale8);
    gray.fill(128);
    // PNG stores whole dots per metre. The integer division 720000 / 254 gives 2834, which reads
    // back as 2834 * 0.0254 = 71.98 dpi, so the check below allows a difference of 0.05.
    gray.setDotsPerMeterX(7200 * 100 / 254);
    gray.setDotsPerMeterY(7200 * 100 / 254);
    ASSERT_TRUE(gray.save(file("gray.png")));
    const EXIFInfo png = EXIFManager::read(file("gray.png"));
    EXPECT_EQ(png.width, 40);
    EXPECT_EQ(png.height, 30);
    EXPECT_EQ(png.colorModel, QStringLiteral("Gray"));
    ASSERT_TRUE(png.dpi);
    EXPECT_NEAR(*png.dpi, 72.0, 0.05);
}

TEST_F(EXIFManagerTest, KeywordsAsRepeatedEntries)
{
    // Each entry is trimmed; order, case and non-Latin text stay as stored.
    const QString list = jpeg("list.jpg", ImageMeta{{}, {}, {" cup ", "Tea", "東京"}, {}});
    EXPECT_EQ(EXIFManager::read(list).keywords, (QStringList{"cup", "Tea", "東京"}));

    // One dataset is one keyword, whatever it holds.
    const QString one = jpeg("one.jpg", ImageMeta{{}, {{"Iptc.Application2.Keywords", "cup ; tea ; ; mug"}}, {}, {}});
    EXPECT_EQ(EXIFManager::read(one).keywords, (QStringList{"cup ; tea ; ; mug"}));
}

TEST_F(EXIFManagerTest, SubjectsStandInForMissingKeywords)
{
    const QString xmpOnly = jpeg("xmp.jpg", ImageMeta{{}, {}, {}, {{"Xmp.dc.subject", "harbour"}}});
    EXPECT_EQ(EXIFManager::read(xmpOnly).keywords, QStringList{"harbour"});
    // With keywords present the subjects are not merged in: "harbour" must not appear beside
    // "boat".
    const QString both = jpeg("both.jpg", ImageMeta{{}, {}, {"boat"}, {{"Xmp.dc.subject", "harbour"}}});
    EXPECT_EQ(EXIFManager::read(both).keywords, QStringList{"boat"});
}

TEST(EXIFManagerValues, Coercion)
{
    // Space around the number and a leading sign are accepted, but the rest must be digits
    // throughout. A unit, a lone sign, an inner space or a value too large for the integer type
    // gives nothing, not a partial number.
    EXPECT_EQ(EXIFManager::intValue(QStringLiteral(" +12 ")), 12);
    EXPECT_EQ(EXIFManager::intValue(QStringLiteral("4032")), 4032);
    EXPECT_EQ(EXIFManager::intValue(QStringLiteral("-7")), -7);
    EXPECT_EQ(EXIFManager::intValue(QStringLiteral("4032px")), std::nullopt);
    EXPECT_EQ(EXIFManager::intValue(QStringLiteral("+")), std::nullopt);
    EXPECT_EQ(EXIFManager::intValue(QStringLiteral("1 2")), std::nullopt);
    EXPECT_EQ(EXIFManager::intValue(QStringLiteral("99999999999999999999")), std::nullopt);
    EXPECT_EQ(EXIFManager::intValue(QVariant(4032)), 4032);
    // The fraction is cut off, not rounded: 72.9 becomes 72.
    EXPECT_EQ(EXIFManager::intValue(QVariant(72.9)), 72);
    EXPECT_EQ(EXIFManager::intValue(QVariant()), std::nullopt);

    // A number is not turned into text, and text that is blank after trimming counts as absent, so
    // callers need not test for empty strings.
    EXPECT_EQ(EXIFManager::stringValue(QVariant(12)), std::nullopt);
    EXPECT_EQ(EXIFManager::stringValue(QStringLiteral("\n Canon \t")), QStringLiteral("Canon"));
    EXPECT_EQ(EXIFManager::stringValue(QStringLiteral(" \n")), std::nullopt);
    EXPECT_EQ(EXIFManager::stringValue(QVariant()), std::nullopt);

    EXPECT_EQ(EXIFManager::doubleValue(QVariant(72)), 72.0);
    EXPECT_EQ(EXIFManager::doubleValue(QStringLiteral(" 2.5 ")), 2.5);
    EXPECT_EQ(EXIFManager::doubleValue(QStringLiteral("1e3")), 1000.0);
    // The decimal sign is the point whatever the locale, and trailing text makes the whole value
    // invalid.
    EXPECT_EQ(EXIFManager::doubleValue(QStringLiteral("2,5")), std::nullopt);
    EXPECT_EQ(EXIFManager::doubleValue(QStringLiteral("300dpi")), std::nullopt);
}

TEST(EXIFManagerValues, KeywordEntries)
{
    const QVariantList list{QStringLiteral("  cup "), QString(), QVariant(7), QStringLiteral("tea")};
    // Blank entries and the number are dropped without spoiling the rest of the list.
    EXPECT_EQ(EXIFManager::keywords(list), (QStringList{"cup", "tea"}));
    // A lone string counts as a list of one, and the semicolon does not split it. A value that is
    // neither string nor list gives no keywords.
    EXPECT_EQ(EXIFManager::keywords(QStringLiteral(" salt;pepper\n")), (QStringList{"salt;pepper"}));
    EXPECT_EQ(EXIFManager::keywords(QVariant()), QStringList());
    EXPECT_EQ(EXIFManager::keywords(QVariant(3)), QStringList());
}

// ---- Dates

TEST(EXIFManagerDates, ParsesTheStoredForms)
{
    const QDate day(2024, 3, 1);
    struct Case {
        std::optional<QString> text;
        std::optional<QDateTime> expected;
    };
    // Text without a zone means local time, and text with one is converted: 12:00 at +09:00 is
    // 03:00 UTC, and at -05:30 it is 17:30 UTC. A date alone is midnight local time. Seconds are
    // required, fractions are accepted with a zone but not without, and impossible values such as
    // 30 February or hour 25 are rejected instead of rolling over.
    const QList<Case> cases{
        {QStringLiteral("2024:03:01 12:00:00"), QDateTime(day, QTime(12, 0), Qt::LocalTime)},
        {QStringLiteral("  2024:03:01 12:00:00\n"), QDateTime(day, QTime(12, 0), Qt::LocalTime)},
        {QStringLiteral("2024:03:01 12:00:00+09:00"), QDateTime(day, QTime(3, 0), Qt::UTC)},
        {QStringLiteral("2024:03:01 12:00:00Z"), QDateTime(day, QTime(12, 0), Qt::UTC)},
        {QStringLiteral("2024:03:01 12:00:00-05:30"), QDateTime(day, QTime(17, 30), Qt::UTC)},
        {QStringLiteral("2024-03-01T12:00:00"), QDateTime(day, QTime(12, 0), Qt::LocalTime)},
        {QStringLiteral("2024-03-01 12:00:00"), QDateTime(day, QTime(12, 0), Qt::LocalTime)},
        {QStringLiteral("2024:03:01"), QDateTime(day, QTime(0, 0), Qt::LocalTime)},
        {QStringLiteral("2024-03-01"), QDateTime(day, QTime(0, 0), Qt::LocalTime)},
        {QStringLiteral("2024-03-01T12:00:00.250Z"), QDateTime(day, QTime(12, 0, 0, 250), Qt::UTC)},
        {QStringLiteral("2024-03-01T12:00:00Z"), QDateTime(day, QTime(12, 0), Qt::UTC)},
        {QStringLiteral("2024-03-01T12:00:00+01:00"), QDateTime(day, QTime(11, 0), Qt::UTC)},
        {QStringLiteral("01.03.2024"), std::nullopt},
        {QStringLiteral("2024:02:30 12:00:00"), std::nullopt},
        {QStringLiteral("2024:03:01 25:00:00"), std::nullopt},
        {QStringLiteral("2024:03:01 12:00"), std::nullopt},
        {QStringLiteral("2024-03-01T12:00:00.250"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = EXIFManager::parseDate(c.text);
        const std::string label = c.text ? c.text->toStdString() : "(absent)";
        // ASSERT, because the comparison below dereferences the expected value whenever a date was
        // parsed.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << label;
        if (parsed) {
            // Compares instants, since the parsed date and the expected one may be held in
            // different time zones.
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << label;
        }
    }
}

// ---- Writing

TEST_F(EXIFManagerTest, WritesTheCleanedListAndKeepsTheRest)
{
    const QString path = jpeg("photo.jpg", ImageMeta{{{"Exif.Image.Make", "Canon"},
                                                      {"Exif.Image.Model", "EOS R5"},
                                                      {"Exif.Photo.DateTimeOriginal", "2023:07:14 09:30:00"}},
                                                     {{"Iptc.Application2.Caption", "harbour at dawn"}},
                                                     {"old", "older"},
                                                     {{"Xmp.dc.title", "Dawn"}}},
                              200, 100);
    // Taken before the write, as the reference for everything that the write must not change.
    const EXIFInfo before = EXIFManager::read(path);

    // Seven entries shrink to three: " cup " and "TEA" repeat earlier ones once trimmed and
    // compared without case, and the empty and blank ones go. The first spelling stays, and so
    // does the order.
    const EXIFInfo after = EXIFManager::writeKeywords({"Cup", " cup ", "Tea", "", "  \n", "東京", "TEA"}, path);
    const QStringList expected{"Cup", "Tea", "東京"};
    EXPECT_EQ(after.keywords, expected);
    // The returned record must match a fresh read, so that callers can use it without opening the
    // file again.
    EXPECT_EQ(EXIFManager::read(path), after);
    EXPECT_EQ(xmpSubjects(path), expected);

    EXIFInfo unchanged = after;
    // With the old keywords put back, one comparison covers all the other fields of the record.
    unchanged.keywords = before.keywords;
    EXPECT_EQ(unchanged, before);  // camera, time, size, colour and resolution stay
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    EXPECT_EQ(image->iptcData()["Iptc.Application2.Caption"].toString(), "harbour at dawn");
    // The title is a language alternative, and Exiv2 prints its language in front of the text.
    EXPECT_EQ(image->xmpData()["Xmp.dc.title"].toString(), "lang=\"x-default\" Dawn");
    EXPECT_EQ(QImage(path).size(), QSize(200, 100));

    EXPECT_EQ(entries(), QStringList{"photo.jpg"});  // no sibling left behind
}

// What exiftool, a reader of its own, finds in a file: the IPTC keywords and the XMP subjects.
struct ExiftoolKeywords {
    QStringList iptc;
    QStringList xmp;
    QString warnings;  // of its validation
};

ExiftoolKeywords exiftoolKeywords(const QString& path)
{
    // The -G1 option puts the group in front of each tag name, which gives the keys looked up
    // below. With -validate the tool also reports broken rules of the formats as warnings.
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-validate"), QStringLiteral("-warning"),
                                               QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-IPTC:Keywords"),
                                               QStringLiteral("-XMP-dc:Subject"), path});
    EXPECT_TRUE(process.waitForFinished(30000));
    const QJsonObject tags = QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
    // In exiftool's JSON a tag with one value is a string and one with several is an array. A
    // missing tag is neither and gives an empty list, and toArray() on a string is empty, so
    // nothing is added twice.
    const auto list = [](const QJsonValue& v) {
        QStringList out;
        if (v.isString()) out.append(v.toString());
        for (const QJsonValue& e : v.toArray()) out.append(e.toString());
        return out;
    };
    ExiftoolKeywords found{list(tags.value(QStringLiteral("IPTC:Keywords"))), list(tags.value(QStringLiteral("XMP-dc:Subject"))), {}};
    // The group stands before the tag name here too, so warnings are found by a part of the key.
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().contains(QStringLiteral("Warning"))) found.warnings += it.value().toString() + u'\n';
    return found;
}

// IPTC holds a keyword to 64 bytes: a longer one is stored cut at a character's end there and
// whole in XMP, and reads back whole; a ";" inside a keyword is part of it.
TEST_F(EXIFManagerTest, LongKeywordsAndSemicolonsRoundTrip)
{
    // 6 * 7 + 3 = 45 characters of three UTF-8 bytes each. The first 44 make 132 bytes, more than
    // twice the IPTC limit.
    const QString longTag = QStringLiteral("港口潮汐观测").repeated(7) + QStringLiteral("记录表");  // 45 characters
    const QString tag132 = longTag.left(44);
    ASSERT_EQ(tag132.toUtf8().size(), 132);
    const QString path = jpeg("photo.jpg", ImageMeta{{{"Exif.Image.Model", "X100V"}}, {}, {}, {}});

    const QStringList tags{tag132, QStringLiteral("salt;pepper"), QStringLiteral("sea")};
    // The long keyword can come back whole only through its XMP copy, so reading has to match the
    // cut IPTC entry with the full subject and still return three keywords, in order.
    EXPECT_EQ(EXIFManager::writeKeywords(tags, path).keywords, tags);
    EXPECT_EQ(EXIFManager::read(path).keywords, tags);

    const ExiftoolKeywords found = exiftoolKeywords(path);
    // 21 characters of three bytes are 63 bytes. The two short keywords are stored unchanged.
    EXPECT_EQ(found.iptc, (QStringList{tag132.left(21), QStringLiteral("salt;pepper"), QStringLiteral("sea")}));
    EXPECT_EQ(found.iptc.first().toUtf8().size(), 63);  // a 22nd character would pass 64 bytes
    EXPECT_EQ(found.xmp, tags);
    EXPECT_FALSE(found.warnings.contains(QStringLiteral("IPTC"))) << found.warnings.toStdString();  // "too long" were it whole

    // Written by another program, a lone keyword with a semicolon stays one keyword.
    QProcess exiftool;
    // Clearing the subjects matters: those of the earlier write would otherwise still be in the
    // file beside the new keyword. Without -overwrite_original the tool would keep a backup next
    // to the picture, and the folder check at the end would fail.
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-charset"),
                                                QStringLiteral("iptc=UTF8"), QStringLiteral("-IPTC:Keywords="),
                                                QStringLiteral("-XMP-dc:Subject="), QStringLiteral("-IPTC:Keywords=salt;pepper"),
                                                path});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    ASSERT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().toStdString();
    EXPECT_EQ(EXIFManager::read(path).keywords, QStringList{QStringLiteral("salt;pepper")});
    EXPECT_EQ(entries(), QStringList{"photo.jpg"});
}

TEST_F(EXIFManagerTest, AnEmptyListClearsTheKeywords)
{
    const QString path = jpeg("photo.jpg", ImageMeta{{{"Exif.Image.Model", "X100V"}}, {}, {"sea", "sky"}, {}});
    ASSERT_EQ(EXIFManager::read(path).keywords, (QStringList{"sea", "sky"}));
    // Fills XMP as well, so that the clearing below has two places to empty. Subjects left behind
    // would return as keywords, because reading falls back on them when IPTC has none.
    EXIFManager::writeKeywords({"sea", "sky"}, path);  // mirrored into XMP too
    ASSERT_EQ(xmpSubjects(path), (QStringList{"sea", "sky"}));

    // Entries that are all blank clean up to an empty list, and that clears the keywords instead
    // of leaving the file alone.
    const EXIFInfo cleared = EXIFManager::writeKeywords({" ", ""}, path);
    EXPECT_EQ(cleared.keywords, QStringList());
    EXPECT_EQ(cleared.camera, QStringLiteral("X100V"));
    EXPECT_EQ(xmpSubjects(path), QStringList());
    EXPECT_EQ(EXIFManager::read(path).keywords, QStringList());
    EXPECT_EQ(entries(), QStringList{"photo.jpg"});
}

TEST_F(EXIFManagerTest, OtherWritableFormats)
{
    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(file("shot.png")));
    EXPECT_EQ(EXIFManager::writeKeywords({"Harbour", "港"}, file("shot.png")).keywords, (QStringList{"Harbour", "港"}));
    EXPECT_EQ(QImage(file("shot.png")).size(), QSize(48, 32));

    // A two-page TIFF keeps both pages.
    QProcess convert;
    // Two images written to one TIFF name become two pages. A rewrite that handled the first image
    // alone would lose the second.
    convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("40x30"), QStringLiteral("xc:red"),
                                              QStringLiteral("-size"), QStringLiteral("40x30"), QStringLiteral("xc:blue"),
                                              file("pages.tiff")});
    // The exit code is looked at only after the process has finished; before that it means
    // nothing.
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0) << "ImageMagick's convert is needed";
    EXPECT_EQ(EXIFManager::writeKeywords({"scan"}, file("pages.tiff")).keywords, QStringList{"scan"});
    QImageReader pages(file("pages.tiff"));
    EXPECT_EQ(pages.imageCount(), 2);

    EXPECT_EQ(entries(), (QStringList{"pages.tiff", "shot.png"}));
}

TEST_F(EXIFManagerTest, WhatCannotBeOpenedIsRefusedByName)
{
    ASSERT_TRUE(Fixtures::writeFile(file("notes.txt"), "not a picture"));
    // Both a file that is no picture and one that does not exist must be reported the same way,
    // with the path in the message.
    for (const QString& path : {file("notes.txt"), file("missing.jpg")}) {
        try {
            EXIFManager::writeKeywords({"a"}, path);
            // Reached only if nothing was thrown. ADD_FAILURE records the failure and goes on, so
            // the other path is still tried.
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const EXIFError& e) {
            EXPECT_EQ(e.kind(), EXIFError::Kind::cannotOpen);
            EXPECT_EQ(e.localizedDescription(AppLanguage::en), QStringLiteral("Cannot open the image’s metadata: ") + path);
        }
    }
    // The refused file keeps its content, and no picture was created under the missing name.
    EXPECT_EQ(Fixtures::readFile(file("notes.txt")), QByteArray("not a picture"));
    EXPECT_EQ(entries(), QStringList{"notes.txt"});
    EXPECT_EQ(EXIFError::unsupportedType().localizedDescription(AppLanguage::en),
              QStringLiteral("Image metadata does not support this image type"));
}

TEST_F(EXIFManagerTest, FormatsWhoseKeywordsCannotBeWrittenStayUntouched)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(file("web.webp"), "WEBP"));
    ASSERT_TRUE(makeHeic(file("phone.heic")));
    for (const QString& name : {QStringLiteral("web.webp"), QStringLiteral("phone.heic")}) {
        // Taken before the attempt, to be compared byte for byte after it. A size or pixel check
        // would miss a change in the metadata.
        const QByteArray bytes = Fixtures::readFile(file(name));
        try {
            EXIFManager::writeKeywords({"sun"}, file(name));
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const EXIFError& e) {
            // These files open and read, so the error is cannotWrite, not cannotOpen, and its
            // message carries no path.
            EXPECT_EQ(e.kind(), EXIFError::Kind::cannotWrite) << name.toStdString();
            EXPECT_EQ(e.localizedDescription(AppLanguage::en), QStringLiteral("Failed to write IPTC keywords"));
        }
        EXPECT_EQ(Fixtures::readFile(file(name)), bytes) << name.toStdString();
    }
    EXPECT_EQ(entries(), (QStringList{"phone.heic", "web.webp"}));

    // Both still read.
    const EXIFInfo heic = EXIFManager::read(file("phone.heic"));
    // 64 by 48 is the size that makeHeic encoded, so the refused write did not harm reading.
    EXPECT_EQ(heic.width, 64);
    EXPECT_EQ(heic.height, 48);
    EXPECT_EQ(EXIFManager::read(file("web.webp")).width, 64);
}

TEST_F(EXIFManagerTest, AFailedRewriteLeavesNoSibling)
{
    // A JPEG cut short: recognised by its signature, but its metadata cannot be rewritten.
    const QString whole = jpeg("whole.jpg", ImageMeta{{{"Exif.Image.Model", "X100V"}}, {}, {"sea"}, {}});
    const QByteArray cut = Fixtures::readFile(whole).left(40);
    // The whole picture goes away so that the listing at the end can show just the cut file.
    ASSERT_TRUE(QFile::remove(whole));
    ASSERT_TRUE(Fixtures::writeFile(file("cut.jpg"), cut));
    try {
        EXIFManager::writeKeywords({"sun"}, file("cut.jpg"));
        ADD_FAILURE() << "no error";
    } catch (const EXIFError& e) {
        // The signature survives the cut, so opening succeeds and the failure comes later, in the
        // rewrite. That is the point at which a half-written sibling could be left behind.
        EXPECT_EQ(e.kind(), EXIFError::Kind::cannotWrite);
    }
    // The original must be intact even though the rewrite had already begun.
    EXPECT_EQ(Fixtures::readFile(file("cut.jpg")), cut);
    EXPECT_EQ(entries(), QStringList{"cut.jpg"});
}

}  // namespace
