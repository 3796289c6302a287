/*
 * Turns an image file into an upright QImage that fits a square of maxPixel. decode picks the
 * route: the leading bytes are tested for HEIF first, then the extension or content type for
 * camera raw, and the rest goes to QImageReader. A HEIF result is final even when null, while a
 * raw file that yields nothing still gets a try with Qt's readers. Each route ends in bounded, and
 * failure travels up as a null image. The C libraries own the pixels they hand out, so these are
 * copied or decoded into a QImage before being released.
 */
#include "platform/ImageDecoder.h"

#include "platform/ContentType.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QTransform>

#include <libheif/heif.h>
#include <libraw.h>

#include <algorithm>
#include <memory>

namespace ImageDecoder {

namespace {

// Only shrinks: with maxPixel 1500, 6000x4000 becomes 1500x1000 and 800x600 comes back as it is. A
// null image passes through, so callers need not test first.
QImage bounded(QImage image, int maxPixel)
{
    if (image.isNull() || (image.width() <= maxPixel && image.height() <= maxPixel)) return image;
    return image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Reads with Qt's readers, asking for a reduced size up front so that large JPEGs are decoded
// at a fraction of their size.
QImage readScaled(QImageReader& reader, int maxPixel, bool autoTransform)
{
    reader.setAutoTransform(autoTransform);
    // The size is invalid when the format handler cannot tell it before decoding; the image is
    // then read in full and bounded shrinks it afterwards. The size is the one before any EXIF
    // turn, which does not matter because the box is square.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxPixel || size.height() > maxPixel)) {
        QSize target = size.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio);
        // Integer scaling can round a thin side to zero: 10000x4 into 1000 gives 1000x0, which is
        // raised to 1000x1.
        target = target.expandedTo(QSize(1, 1));
        reader.setScaledSize(target);
    }
    return bounded(reader.read(), maxPixel);
}

bool isHeif(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The file type box sits at the start, so a short read is enough; fewer than 12 bytes cannot
    // hold it.
    const QByteArray head = file.read(64);
    if (head.size() < 12) return false;
    const heif_filetype_result kind =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<int>(head.size()));
    // Any weaker answer from libheif counts as no, which leaves the file to the raw and Qt routes.
    return kind == heif_filetype_yes_supported;
}

QImage decodeHeif(const QString& path, int maxPixel)
{
    // The library's free functions serve as deleters, so each early return releases what was
    // obtained so far, image and handle before the context.
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context) return {};
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return {};
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);
    heif_image* rawImage = nullptr;
    // The default options apply the stored rotation and mirroring.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
        heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || width <= 0 || height <= 0) return {};
    // The view borrows libheif's memory, and its stride may exceed 3 * width because of row
    // padding. copy() gives the result its own pixels before the heif_image is released on return.
    const QImage view(data, width, height, stride, QImage::Format_RGB888);
    return bounded(view.copy(), maxPixel);
}

bool isCameraRaw(const QString& path)
{
    static const QSet<QString> extensions{
        QStringLiteral("arw"), QStringLiteral("nef"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
        QStringLiteral("dng"), QStringLiteral("raf"), QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("nrw"),
        QStringLiteral("pef"), QStringLiteral("sr2"), QStringLiteral("srf"), QStringLiteral("srw"), QStringLiteral("rwl"),
        QStringLiteral("3fr"), QStringLiteral("erf"), QStringLiteral("kdc"), QStringLiteral("mrw"), QStringLiteral("x3f"),
        QStringLiteral("iiq"), QStringLiteral("mos")};
    // The extension settles the usual case without asking for the content type. A wrong yes costs
    // only a failed attempt, since decode goes on to Qt's readers.
    if (extensions.contains(QFileInfo(path).suffix().toLower())) return true;
    const auto type = ContentType::ofFile(path);
    return type && type->conformsTo(ContentType::rawImage);
}

// LibRaw's orientation code as a rotation: 3 upside down, 5 turned left, 6 turned right.
QImage upright(const QImage& image, int flip)
{
    int degrees = 0;
    // QTransform turns clockwise on an image, whose y axis points down, so a quarter turn to the
    // left is 270. Other codes leave the picture as it is.
    if (flip == 3) degrees = 180;
    else if (flip == 5) degrees = 270;
    else if (flip == 6) degrees = 90;
    if (degrees == 0 || image.isNull()) return image;
    // A quarter turn swaps width and height, so an image already bounded stays within the limit.
    return image.transformed(QTransform().rotate(degrees));
}

// Converts a preview or a developed picture. The block stays the caller's to free, and the
// returned image never points into it.
QImage fromProcessed(const libraw_processed_image_t* processed, int maxPixel)
{
    if (!processed) return {};
    if (processed->type == LIBRAW_IMAGE_JPEG) {
        // fromRawData does not copy, so the block must stay alive until the reader has finished,
        // which it does within this call.
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(processed->data),
                                                   static_cast<qsizetype>(processed->data_size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        // The camera's orientation is applied from the raw file, once.
        return readScaled(reader, maxPixel, false);
    }
    if (processed->type == LIBRAW_IMAGE_BITMAP && processed->bits == 8 &&
        (processed->colors == 3 || processed->colors == 1)) {
        const int width = processed->width;
        const int height = processed->height;
        // Rows are packed without padding, so the stride has to be given: at 161 pixels and 3
        // colors it is 483 bytes, where QImage would assume 484 for its 4-byte alignment.
        const qsizetype stride = static_cast<qsizetype>(width) * processed->colors;
        // Checked before the view exists, since copying it reads stride * height bytes.
        if (static_cast<qsizetype>(processed->data_size) < stride * height) return {};
        const QImage view(processed->data, width, height, stride,
                          processed->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        return bounded(view.copy(), maxPixel);
    }
    return {};
}

QImage decodeRaw(const QString& path, int maxPixel)
{
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS) return {};
    // Kept for the embedded preview, whose own orientation tag fromProcessed ignores.
    const int flip = raw->imgdata.sizes.flip;
    if (raw->unpack_thumb() == LIBRAW_SUCCESS) {
        int error = 0;
        libraw_processed_image_t* thumb = raw->dcraw_make_mem_thumb(&error);
        QImage image = fromProcessed(thumb, maxPixel);
        // Freed whether or not the conversion worked; the image holds its own pixels by now.
        LibRaw::dcraw_clear_mem(thumb);
        if (!image.isNull()) return upright(image, flip);
    }
    // No usable preview: develop the sensor data at half size, which LibRaw turns upright itself.
    raw->imgdata.params.half_size = 1;
    // Uses the white balance the camera recorded.
    raw->imgdata.params.use_camera_wb = 1;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return {};
    int error = 0;
    libraw_processed_image_t* developed = raw->dcraw_make_mem_image(&error);
    QImage image = fromProcessed(developed, maxPixel);
    LibRaw::dcraw_clear_mem(developed);
    return image;
}

}  // namespace

QImage decode(const QString& path, int maxPixel)
{
    if (maxPixel < 1 || !QFileInfo(path).isFile()) return {};
    if (isHeif(path)) return decodeHeif(path, maxPixel);
    if (isCameraRaw(path)) {
        QImage image = decodeRaw(path, maxPixel);
        // A null result is not final here: a file merely named like a raw file may still be
        // readable by Qt.
        if (!image.isNull()) return image;
    }
    QImageReader reader(path);
    QImage image = readScaled(reader, maxPixel, true);
    if (!image.isNull()) return image;
    // A misleading extension: let the bytes decide.
    QImageReader byContent(path);
    byContent.setDecideFormatFromContent(true);
    return readScaled(byContent, maxPixel, true);
}

}  // namespace ImageDecoder
