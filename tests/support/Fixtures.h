#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Real files made by tests: zip archives (libarchive), PDFs (QPdfWriter), JPEGs with metadata
// (Exiv2), and plain files.
namespace Fixtures {

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// A file at a path given as bytes, so its name need not be UTF-8; its folder must exist.
bool writeRawNamed(const QByteArray& path, const QByteArray& bytes);

struct ZipEntry {
    QString name;            // member path as stored, may be hostile ("../x", "/abs")
    QByteArray data;
    bool directory = false;
    QString symlinkTarget;   // non-empty: a symbolic-link entry
    QDateTime modified;      // invalid: now
};
// Members are deflated unless `store` is set.
bool makeZip(const QString& path, const QList<ZipEntry>& entries, bool store = false);

// One page per text, drawn as real text (Poppler extracts it).
bool makeTextPdf(const QString& path, const QStringList& pages, const QString& title = {});
// A hand-written one-page PDF without text whose Info dictionary holds the given entries
// ("Title", "Author", "Subject" …) as text strings; no Info dictionary at all when `info` is empty.
bool makeInfoPdf(const QString& path, const QMap<QString, QString>& info);
// One page per image, raster only: the PDF holds no text layer.
bool makeImagePdf(const QString& path, const QList<QImage>& pages);
// An image of `text` in black on white, for text recognition.
QImage renderText(const QString& text, int pixelSize = 48, const QString& family = {});

struct ImageMeta {
    QMap<QString, QString> exif;   // Exiv2 keys, e.g. "Exif.Image.Model"
    QMap<QString, QString> iptc;   // e.g. "Iptc.Application2.Keywords" (one value)
    QStringList keywords;          // written as repeated IPTC keywords
    QMap<QString, QString> xmp;    // e.g. "Xmp.dc.subject"
};
bool makeJpeg(const QString& path, const QImage& image, const ImageMeta& meta = {});
bool makeJpeg(const QString& path, int width, int height, const ImageMeta& meta = {});

}  // namespace Fixtures
