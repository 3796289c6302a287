#pragma once

#include <QImage>
#include <QString>

// The picture a document carries of itself, read in process: the thumbnail member of an Office
// Open XML ("docProps/thumbnail.jpeg" or ".png") or OpenDocument file ("Thumbnails/thumbnail.png"),
// the preview image of an iWork document, the cover image an EPUB's package names. HTML and every
// other kind have none. Any thread.
namespace DocumentThumbnail {

// The largest embedded picture read; a bigger member counts as none.
constexpr qint64 kMemberCap = 16 * 1024 * 1024;

// The picture fitted within `pixels` × `pixels` (never enlarged); null when there is none or it
// cannot be decoded.
QImage image(const QString& path, int pixels);

// The member path of the cover image the EPUB's package document names (the manifest item with
// the "cover-image" property, else the one a "cover" meta element points at); empty without one.
QString epubCoverMember(const QString& book);

}  // namespace DocumentThumbnail
