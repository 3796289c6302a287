/*
 * Finds a picture already stored inside a document and decodes it to fit a square of the asked
 * size. image() picks the source by document type: an iWork preview, an EPUB's cover or an Office
 * thumbnail member. A failure at any step ends in a null image, which callers must expect.
 */
#include "main/DocumentThumbnail.h"

#include "extract/DocumentExtractor.h"
#include "platform/ZipArchive.h"
#include "tagging/AutoTagger.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QUrl>
#include <QXmlStreamReader>

#include <optional>

namespace {

QImage decodeFitted(const QByteArray& bytes, int pixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Shrinks but never enlarges. At 256 pixels a 4000 x 10 strip would come to a height of 0,
    // which is raised to 1. The size is that before rotation, but the box is square, so turned
    // pictures fit as well.
    if (full.isValid() && (full.width() > pixels || full.height() > pixels))
        reader.setScaledSize(full.scaled(pixels, pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage picture = reader.read();
    if (picture.isNull()) return {};
    // Catches pictures whose size the reader could not tell beforehand and which were decoded in
    // full.
    if (picture.width() > pixels || picture.height() > pixels)
        picture = picture.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

std::optional<QByteArray> firstMember(const QString& path, const QStringList& names)
{
    // The order of names is the order of preference: the first member that can be read wins.
    for (const QString& name : names) {
        if (auto bytes = ZipArchive::readMember(path, name, DocumentThumbnail::kMemberCap)) return bytes;
    }
    return std::nullopt;
}

}  // namespace

namespace DocumentThumbnail {

QString epubCoverMember(const QString& book)
{
    const auto opfPath = DocumentExtractor::epubOPFPath(book);
    if (!opfPath) return {};
    const auto opf = ZipArchive::readMember(book, *opfPath, kMemberCap);
    if (!opf) return {};
    QXmlStreamReader xml(*opf);
    QString coverId;
    QString byProperty;
    QHash<QString, QString> hrefs;
    // A parse error also ends the loop, and whatever was gathered up to then is used.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("meta") && attributes.value(QLatin1String("name")) == QLatin1String("cover")) {
            // This names an item's id, and the item may come later in the file, so the id is
            // resolved after the loop.
            coverId = attributes.value(QLatin1String("content")).toString();
        } else if (xml.name() == QLatin1String("item")) {
            // References are percent-encoded: "cover%20art.jpg" becomes "cover art.jpg".
            const QString href = QUrl::fromPercentEncoding(attributes.value(QLatin1String("href")).toUtf8());
            hrefs.insert(attributes.value(QLatin1String("id")).toString(), href);
            // The attribute is a list parted by spaces, so "svg cover-image" matches as well.
            const QStringList properties = attributes.value(QLatin1String("properties")).toString().split(u' ');
            if (byProperty.isEmpty() && properties.contains(QLatin1String("cover-image"))) byProperty = href;
        }
    }
    const QString href = !byProperty.isEmpty() ? byProperty : hrefs.value(coverId);
    if (href.isEmpty()) return {};
    return DocumentExtractor::epubResolve(*opfPath, href);
}

QImage image(const QString& path, int pixels)
{
    std::optional<QByteArray> bytes;
    if (AutoTagger::isIWork(path)) {
        bytes = DocumentExtractor::previewImageData(path);
    } else if (AutoTagger::isEPUB(path)) {
        const QString cover = epubCoverMember(path);
        if (!cover.isEmpty()) bytes = ZipArchive::readMember(path, cover, kMemberCap);
    } else if (AutoTagger::isOffice(path)) {
        bytes = firstMember(path, {QStringLiteral("docProps/thumbnail.jpeg"), QStringLiteral("docProps/thumbnail.jpg"),
                                   QStringLiteral("docProps/thumbnail.png"), QStringLiteral("Thumbnails/thumbnail.png")});
    }
    // Checked here too because previewImageData() is not given the cap.
    if (!bytes || bytes->size() > kMemberCap) return {};
    return decodeFitted(*bytes, pixels);
}

}  // namespace DocumentThumbnail
