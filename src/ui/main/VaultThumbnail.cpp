/*
 * Makes the pictures on the caller's thread: image files go straight to the decoder, while a PDF's
 * first page is rendered and painted onto a transparent square.
 */
#include "main/VaultThumbnail.h"

#include "platform/ImageDecoder.h"
#include "platform/PdfDocument.h"

#include <QPainter>

namespace VaultThumbnail {

QImage image(const QString& path, int maxPixel) { return ImageDecoder::decode(path, maxPixel); }

QImage pdfPage(const QString& path, int side)
{
    const auto document = PdfDocument::open(path);
    if (!document || document->pageCount() < 1) return {};
    const QImage page = document->renderPage(0, QSize(side, side));
    if (page.isNull()) return {};
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    // Half the leftover space goes to each side: a page of 75 by 100 in a side of 100 starts at x
    // 12, y 0.
    painter.drawImage((side - page.width()) / 2, (side - page.height()) / 2, page);
    return square;
}

}  // namespace VaultThumbnail
