/*
 * Builds small image files in memory or in a temporary folder, decodes them through
 * ImageDecoder::decode with a bound on the longer side, and checks the size and colours that come
 * back. A two-coloured picture goes in as JPEG, PNG, HEIC or the preview inside a hand-built DNG,
 * so one pixel probe in each half shows whether the picture was turned. The DNG is assembled byte
 * by byte: the integer helpers feed the directory writer, and the directory writer feeds a
 * two-pass layout. Files that hold no picture must come back as a null image.
 */
#include "platform/ImageDecoder.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Red on the left half, blue on the right: after decoding, where red ended up tells the rotation.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Only columns from width / 2 on are overwritten: at width 2400, columns 0 to 1199 stay red
    // and 1200 to 2399 turn blue.
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

// The limits are loose because JPEG and HEVC are lossy: a decoded red is only near 255, 0, 0.
bool isRed(QRgb c) { return qRed(c) > 180 && qBlue(c) < 80; }
bool isBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80; }

QByteArray le16(quint16 v)
{
    // The array has its full length before the number goes in, as qToLittleEndian writes sizeof(v)
    // bytes at the pointer and does not grow anything.
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// One directory entry before it is laid out. `count` is the number of values, not of bytes: three
// shorts have count 3 and a six-byte `value`. The bytes in `value` must already be little-endian.
struct TiffEntry {
    quint16 tag;
    quint16 type;  // 1 byte, 2 ascii, 3 short, 4 long
    quint32 count;
    QByteArray value;
};

// One IFD appended to `out`, its long values right after it.
quint32 appendIfd(QByteArray& out, std::vector<TiffEntry> entries)
{
    // TIFF wants the entries of a directory in ascending tag order. The vector is taken by value,
    // so sorting leaves the caller's list alone.
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    const auto start = static_cast<quint32>(out.size());
    // A directory is a 2-byte entry count, 12 bytes per entry and a 4-byte link to the next one.
    // With 16 entries at offset 8, the long values begin at 8 + 2 + 192 + 4 = 206. Offsets count
    // from the start of `out`, so `out` has to be the file from its first byte.
    const quint32 dataStart = start + 2 + static_cast<quint32>(entries.size()) * 12 + 4;
    QByteArray ifd = le16(static_cast<quint16>(entries.size()));
    QByteArray data;
    for (const TiffEntry& e : entries) {
        ifd += le16(e.tag) + le16(e.type) + le32(e.count);
        // Up to four bytes sit in the entry itself, first byte first, filled up with zeros: the
        // short 6 becomes 06 00 00 00. Anything longer is replaced by its offset.
        if (e.value.size() <= 4) {
            QByteArray v = e.value;
            v.resize(4, '\0');
            ifd += v;
        } else {
            ifd += le32(dataStart + static_cast<quint32>(data.size()));
            data += e.value;
            // Keeps the next long value on an even offset, as TIFF asks. The filler is not part of
            // the entry's count.
            if (data.size() % 2) data += '\0';
        }
    }
    // A zero link ends the chain, so the other two directories can be reached only through the
    // offsets in tag 330 of the first.
    ifd += le32(0);
    out += ifd + data;
    return start;
}

// A minimal DNG as cameras write them: a small thumbnail in the first IFD (what a TIFF reader
// would show), and in sub-IFDs the sensor data (a tiny Bayer mosaic) and the full-size JPEG
// preview; the camera's orientation is in the first IFD.
QByteArray makeDng(const QImage& preview, quint16 orientation)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        preview.save(&buffer, "JPEG", 85);
    }
    // Padding comes before the layout, so the length in tag 279 includes the extra byte and the
    // sensor data after it starts at an even offset.
    if (jpeg.size() % 2) jpeg += '\0';
    QByteArray thumbnail(160 * 80 * 3, '\x80');  // flat grey
    const int rawWidth = 64;
    const int rawHeight = 32;
    const QByteArray sensor(rawWidth * rawHeight * 2, '\0');
    const auto w = static_cast<quint32>(preview.width());
    const auto h = static_cast<quint32>(preview.height());
    // Writes the header and the three directories for the given offsets and reports where the last
    // two landed. It runs twice, since the first directory has to name offsets that are known only
    // once everything has been laid out.
    const auto layout = [&](quint32 thumbAt, quint32 jpegAt, quint32 sensorAt, quint32 rawIfdAt, quint32 previewIfdAt,
                            quint32* rawIfd, quint32* previewIfd) {
        // The header is 8 bytes long and names offset 8, so the first directory must be appended
        // right after it. That is why its returned offset is not needed.
        QByteArray out = QByteArray("II") + le16(42) + le32(8);
        // Values holding NUL bytes are given an explicit length, since a QByteArray made from a
        // plain C string would stop at the first NUL.
        appendIfd(out, {{254, 4, 1, le32(1)},
                        {256, 4, 1, le32(160)},
                        {257, 4, 1, le32(80)},
                        {258, 3, 3, le16(8) + le16(8) + le16(8)},
                        {259, 3, 1, le16(1)},
                        {262, 3, 1, le16(2)},
                        {271, 2, 6, QByteArray("Canon\0", 6)},
                        {272, 2, 8, QByteArray("EOS 5D \0", 8)},
                        {273, 4, 1, le32(thumbAt)},
                        {274, 3, 1, le16(orientation)},
                        {277, 3, 1, le16(3)},
                        {278, 4, 1, le32(80)},
                        {279, 4, 1, le32(static_cast<quint32>(thumbnail.size()))},
                        {330, 4, 2, le32(rawIfdAt) + le32(previewIfdAt)},
                        {50706, 1, 4, QByteArray("\x01\x04\x00\x00", 4)},
                        {50708, 2, 8, QByteArray("Canon 5\0", 8)}});
        *rawIfd = appendIfd(out, {{254, 4, 1, le32(0)},
                                  {256, 4, 1, le32(rawWidth)},
                                  {257, 4, 1, le32(rawHeight)},
                                  {258, 3, 1, le16(16)},
                                  {259, 3, 1, le16(1)},
                                  {262, 3, 1, le16(32803)},
                                  {273, 4, 1, le32(sensorAt)},
                                  {277, 3, 1, le16(1)},
                                  {278, 4, 1, le32(rawHeight)},
                                  {279, 4, 1, le32(static_cast<quint32>(sensor.size()))},
                                  {33421, 3, 2, le16(2) + le16(2)},
                                  {33422, 1, 4, QByteArray("\x00\x01\x01\x02", 4)}});
        *previewIfd = appendIfd(out, {{254, 4, 1, le32(1)},
                                      {256, 4, 1, le32(w)},
                                      {257, 4, 1, le32(h)},
                                      {258, 3, 3, le16(8) + le16(8) + le16(8)},
                                      {259, 3, 1, le16(7)},
                                      {262, 3, 1, le16(6)},
                                      {273, 4, 1, le32(jpegAt)},
                                      {277, 3, 1, le16(3)},
                                      {278, 4, 1, le32(h)},
                                      {279, 4, 1, le32(static_cast<quint32>(jpeg.size()))}});
        return out;
    };
    quint32 rawIfd = 0;
    quint32 previewIfd = 0;
    // The first pass runs with zeros for every offset. An offset takes four bytes whatever its
    // value, so the directories land in the same places in the second pass.
    const QByteArray sized = layout(0, 0, 0, 0, 0, &rawIfd, &previewIfd);  // offsets do not change sizes
    // The data blocks follow the directories in the order thumbnail, JPEG, sensor. The
    // concatenation in the return statement must keep this order, or the offsets point into the
    // wrong block.
    const auto thumbAt = static_cast<quint32>(sized.size());
    const auto jpegAt = thumbAt + static_cast<quint32>(thumbnail.size());
    const auto sensorAt = jpegAt + static_cast<quint32>(jpeg.size());
    return layout(thumbAt, jpegAt, sensorAt, rawIfd, previewIfd, &rawIfd, &previewIfd) + thumbnail + jpeg + sensor;
}

// Writes `source` as a HEIC file and returns false as soon as a step fails, for instance when
// libheif has no HEVC encoder. Later steps are skipped through `ok`, while the releases at the end
// run on both outcomes.
bool makeHeic(const QString& path, const QImage& source)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    heif_image* image = nullptr;
    if (ok) ok = heif_image_create(source.width(), source.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code == heif_error_Ok;
    if (ok) ok = heif_image_add_plane(image, heif_channel_interleaved, source.width(), source.height(), 8).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
        // Copied row by row because both sides may pad their rows: QImage aligns scan lines to
        // four bytes, and libheif reports its own stride.
        for (int y = 0; y < rgb.height(); ++y) std::copy_n(rgb.constScanLine(y), rgb.width() * 3, plane + y * stride);
        heif_encoder_set_lossy_quality(encoder, 90);
        ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok;
    }
    if (ok) ok = heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
    // Both pointers start as null, so only what was really obtained is released. The context goes
    // last.
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

// Each test gets a fixture of its own and so a fresh folder, removed with its files when the
// fixture is destroyed.
class Decoding : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The bound applies to the turned picture: 2400 x 1200 with orientation 6 stands 1200 x 2400, and
// fitting 2400 into 1600 gives 800 x 1600.
TEST_F(Decoding, JpegIsBoundedAndTurnedByItsOrientation)
{
    Fixtures::ImageMeta meta;
    meta.exif.insert(QStringLiteral("Exif.Image.Orientation"), QStringLiteral("6"));  // turned right to be upright
    ASSERT_TRUE(Fixtures::makeJpeg(path(QStringLiteral("photo.jpg")), halves(2400, 1200), meta));
    const QImage image = ImageDecoder::decode(path(QStringLiteral("photo.jpg")), 1600);
    ASSERT_EQ(image.size(), QSize(800, 1600));
    // The left half is the top after a quarter turn to the right.
    EXPECT_TRUE(isRed(image.pixel(400, 100)));
    EXPECT_TRUE(isBlue(image.pixel(400, 1500)));

    // Without an orientation the picture stays wide: 1200 * 1600 / 2400 = 800, and for a bound of
    // 300 the height is 150.
    ASSERT_TRUE(Fixtures::makeJpeg(path(QStringLiteral("plain.jpg")), halves(2400, 1200)));
    EXPECT_EQ(ImageDecoder::decode(path(QStringLiteral("plain.jpg")), 1600).size(), QSize(1600, 800));
    EXPECT_EQ(ImageDecoder::decode(path(QStringLiteral("plain.jpg")), 300).size(), QSize(300, 150));
}

// The bound is a maximum, not a target: a picture already inside it is not enlarged.
TEST_F(Decoding, SmallImagesKeepTheirSize)
{
    ASSERT_TRUE(halves(300, 200).save(path(QStringLiteral("small.png"))));
    EXPECT_EQ(ImageDecoder::decode(path(QStringLiteral("small.png")), 1600).size(), QSize(300, 200));
    // The bytes decide when the extension misleads.
    ASSERT_TRUE(halves(300, 200).save(path(QStringLiteral("really-a-png.jpg")), "PNG"));
    EXPECT_EQ(ImageDecoder::decode(path(QStringLiteral("really-a-png.jpg")), 1600).size(), QSize(300, 200));
}

// Plain text, a missing file, a folder with an image's name and a damaged raw file all end in a
// null image.
TEST_F(Decoding, WhatIsNoImageGivesNothing)
{
    ASSERT_TRUE(Fixtures::writeFile(path(QStringLiteral("notes.jpg")), "these are words, not pixels"));
    EXPECT_TRUE(ImageDecoder::decode(path(QStringLiteral("notes.jpg")), 1600).isNull());
    EXPECT_TRUE(ImageDecoder::decode(path(QStringLiteral("missing.png")), 1600).isNull());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    EXPECT_TRUE(ImageDecoder::decode(path(QStringLiteral("folder.png")), 1600).isNull());
    ASSERT_TRUE(Fixtures::writeFile(path(QStringLiteral("broken.dng")), "II*\0 not a camera file"));
    EXPECT_TRUE(ImageDecoder::decode(path(QStringLiteral("broken.dng")), 1600).isNull());
}

// 1800 x 900 shrinks to 1600 x 800, so the colours meet at x = 800. The probes at 200 and 1400 are
// far enough away to miss the blurred edge.
TEST_F(Decoding, HeicThroughLibheif)
{
    ASSERT_TRUE(makeHeic(path(QStringLiteral("IMG_0001.HEIC")), halves(1800, 900)));
    const QImage image = ImageDecoder::decode(path(QStringLiteral("IMG_0001.HEIC")), 1600);
    ASSERT_EQ(image.size(), QSize(1600, 800));
    EXPECT_TRUE(isRed(image.pixel(200, 400)));
    EXPECT_TRUE(isBlue(image.pixel(1400, 400)));
}

// The size and colours prove which picture was used: the thumbnail is grey and 160 x 80, the
// sensor data is all zeros and 64 x 32. The 2000 x 1000 preview, turned by the orientation in the
// first directory, gives 800 x 1600.
TEST_F(Decoding, CameraRawThroughItsEmbeddedPreview)
{
    ASSERT_TRUE(Fixtures::writeFile(path(QStringLiteral("DSC_0001.dng")), makeDng(halves(2000, 1000), 6)));
    const QImage image = ImageDecoder::decode(path(QStringLiteral("DSC_0001.dng")), 1600);
    ASSERT_EQ(image.size(), QSize(800, 1600));
    EXPECT_TRUE(isRed(image.pixel(400, 100)));
    EXPECT_TRUE(isBlue(image.pixel(400, 1500)));

    ASSERT_TRUE(Fixtures::writeFile(path(QStringLiteral("upright.dng")), makeDng(halves(2000, 1000), 1)));
    EXPECT_EQ(ImageDecoder::decode(path(QStringLiteral("upright.dng")), 1600).size(), QSize(1600, 800));
}

}  // namespace
