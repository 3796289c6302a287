#pragma once

#include <QImage>
#include <QString>

// Downscaled pictures of stored files, made on any thread and never cached here.
namespace VaultThumbnail {

// The image file at `path` upright, its longer side at most `maxPixel`, always from the full
// image (a raw file through the preview its camera embedded); null when it cannot be read.
QImage image(const QString& path, int maxPixel);

// The first page of the PDF at `path` fitted and centred in a clear square of `side` pixels;
// null when the document or its first page cannot be opened.
QImage pdfPage(const QString& path, int side);

}  // namespace VaultThumbnail
