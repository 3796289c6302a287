#pragma once

#include <QImage>
#include <QString>

// Image files decoded at a bounded size, upright: the picture as a viewer shows it, its longer
// side at most `maxPixel` (never enlarged). JPEG, PNG, TIFF, WebP, GIF, BMP … through Qt's image
// readers (JPEG is decoded at reduced scale, the EXIF orientation applied); HEIC and HEIF through
// libheif (with its rotation and mirroring); camera raw files through the preview the camera
// embedded (LibRaw), or a half-size development when there is none, turned as the camera stood.
// Stateless; any thread.
namespace ImageDecoder {

// A null image when the file is missing or cannot be decoded.
QImage decode(const QString& path, int maxPixel);

}  // namespace ImageDecoder
