// Thumbnails of real files: images, PDF pages, the pictures documents carry, the kinds that keep
// their icon; and the service's cache, threads and late results.
#include "Fixtures.h"
#include "TempHome.h"

#include "main/DocumentThumbnail.h"
#include "main/ThumbnailService.h"
#include "main/VaultThumbnail.h"

#include "vault/VaultFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// QImage::save writes through the buffer into bytes, so the buffer must be open for writing first.
// The format is the name of a Qt image writer, such as "PNG" or "JPEG".
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(int w, int h, QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The name is the part after the last slash: "/v/a.pdf" gives "a.pdf". Fields other than these
// three keep their defaults.
VaultFile fileAt(const QString& path)
{
    VaultFile f;
    f.physicalURL = path;
    f.filename = path.section(u'/', -1);
    f.filePath = f.filename;
    return f;
}

// Runs the event loop instead of sleeping, so that results posted to this thread can arrive while
// it waits. It gives up after 20 seconds, and a last round delivers what was posted just as the
// service went idle. A timeout shows as a false result, which callers assert on.
bool waitIdle(const ThumbnailService& service)
{
    QDeadlineTimer deadline(20000);
    while (!service.idle() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return service.idle();
}

class ThumbnailServiceTest : public TempHomeTest {};

TEST_F(ThumbnailServiceTest, KeysDropTheFractionAndSidesFollowTheSize)
{
    // The fraction is cut off, not rounded: 72.9 gives 72, not 73.
    EXPECT_EQ(ThumbnailService::cacheKey(u("/v/a.pdf"), 72.9), u("/v/a.pdf#72"));
    EXPECT_EQ(ThumbnailService::cacheKey(u("/v/a.pdf"), 28), u("/v/a.pdf#28"));
    EXPECT_EQ(ThumbnailService::pdfSide(28), 56);
    EXPECT_EQ(ThumbnailService::pdfSide(72), 144);
    // Twice 20 would be 40, but the side does not go below 48.
    EXPECT_EQ(ThumbnailService::pdfSide(20), 48);
}

TEST_F(ThumbnailServiceTest, ImagesComeDownToThreeHundredUpright)
{
    const QString photo = home.file(u("photo.jpg"));
    ASSERT_TRUE(Fixtures::makeJpeg(photo, 4000, 3000));
    const QImage picture = ThumbnailService::generate(photo, false, 72, 72);
    // The longer side comes down to 300 and the other follows: 3000 * 300 / 4000 = 225. The 72
    // asked for does not make the picture smaller.
    EXPECT_EQ(picture.size(), QSize(300, 225));

    // Stored landscape with "turn 90° clockwise" in its orientation tag: shown portrait, the red
    // top edge now at the right.
    QImage wide = solid(400, 200, Qt::blue);
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when it is encoded below.
    QPainter(&wide).fillRect(0, 0, 400, 20, Qt::red);
    const QString turned = home.file(u("turned.jpg"));
    Fixtures::ImageMeta meta;
    meta.exif.insert(u("Exif.Image.Orientation"), u("6"));
    ASSERT_TRUE(Fixtures::makeJpeg(turned, wide, meta));
    const QImage upright = VaultThumbnail::image(turned, 300);
    // Turned, 400 x 200 becomes 200 x 400, and fitting the height into 300 gives 150 x 300. The
    // 20-pixel red band shrinks to 15, columns 135 to 149, so x = 145 lies inside it and x = 5
    // lies far out in the blue. The colours are compared with a threshold because JPEG does not
    // keep them exactly.
    ASSERT_EQ(upright.size(), QSize(150, 300));
    EXPECT_GT(upright.pixelColor(145, 150).red(), 200);
    EXPECT_GT(upright.pixelColor(5, 150).blue(), 200);
}

TEST_F(ThumbnailServiceTest, PdfPagesFillASquareOfTwiceTheSize)
{
    const QString pdf = home.file(u("doc.pdf"));
    ASSERT_TRUE(Fixtures::makeTextPdf(pdf, {u("Page one")}));
    // The last argument stays at 64 while the size changes, so the side must come from the size.
    // Writing out the first pair's type lets the braced pairs after it take the same type.
    for (const auto& [size, side] : {std::pair{28.0, 56}, {72.0, 144}, {20.0, 48}})
        EXPECT_EQ(ThumbnailService::generate(pdf, false, size, 64).size(), QSize(side, side)) << size;
}

TEST_F(ThumbnailServiceTest, DocumentsShowThePictureTheyCarry)
{
    const QString docx = home.file(u("report.docx"));
    ASSERT_TRUE(Fixtures::makeZip(docx, {{u("[Content_Types].xml"), "<Types/>"},
                                         {u("docProps/thumbnail.jpeg"), encoded(solid(256, 128), "JPEG")}}));
    // The list asks at max(32, 28) and the grid at 72 points, times the pixel ratio.
    EXPECT_EQ(ThumbnailService::generate(docx, false, 28, 32).size(), QSize(32, 16));
    // The 256 x 128 picture keeps its two-to-one shape, and its longer side meets the last
    // argument: 144 wide, 72 high.
    EXPECT_EQ(ThumbnailService::generate(docx, false, 72, 144).size(), QSize(144, 72));
    // Sizes below the list's smallest request share its pixel count, so 10 asks for as much as 32.
    EXPECT_EQ(ThumbnailService::documentPixels(10), ThumbnailService::documentPixels(32));

    const QString epub = home.file(u("book.epub"));
    ASSERT_TRUE(Fixtures::makeZip(
        epub, {{u("mimetype"), "application/epub+zip"},
               {u("META-INF/container.xml"),
                "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"},
               {u("OEBPS/content.opf"),
                "<package><metadata><meta name=\"cover\" content=\"c\"/></metadata><manifest>"
                "<item id=\"c\" href=\"images/cover%20art.png\" media-type=\"image/png\"/></manifest></package>"},
               {u("OEBPS/images/cover art.png"), encoded(solid(60, 90, Qt::green), "PNG")}}));
    // The cover is found in steps: container.xml names the package file, its "cover" meta gives
    // the id "c", and the manifest item with that id gives the href. The href is percent-decoded
    // and taken relative to the package file's folder, hence the OEBPS prefix and the plain space.
    EXPECT_EQ(DocumentThumbnail::epubCoverMember(epub), u("OEBPS/images/cover art.png"));
    // The height is the limit here: 90 comes down to 72, and the width to 60 * 72 / 90 = 48.
    EXPECT_EQ(ThumbnailService::generate(epub, false, 72, 72).size(), QSize(48, 72));
    EXPECT_EQ(ThumbnailService::generate(epub, false, 72, 144).size(), QSize(60, 90));  // never enlarged

    // HTML has none, even with an image inside its name's reach.
    const QString html = home.file(u("page.html"));
    ASSERT_TRUE(Fixtures::writeFile(html, "<html><body>hi</body></html>"));
    EXPECT_TRUE(ThumbnailService::generate(html, true, 72, 72).isNull());
}

TEST_F(ThumbnailServiceTest, OtherKindsAndDamagedImagesMakeNothing)
{
    const QString text = home.file(u("notes.txt"));
    const QString zip = home.file(u("bundle.zip"));
    const QString audio = home.file(u("song.mp3"));
    const QString damaged = home.file(u("broken.jpg"));
    ASSERT_TRUE(Fixtures::writeFile(text, "plain words"));
    // This zip holds a thumbnail member in the same folder as the document's above, yet must give
    // nothing: the kind of file decides, not what the archive contains.
    ASSERT_TRUE(Fixtures::makeZip(zip, {{u("docProps/thumbnail.png"), encoded(solid(10, 10), "PNG")}}));
    // The length of 10 is needed because the literal contains zero bytes; without it the array
    // would end at the first of them.
    ASSERT_TRUE(Fixtures::writeFile(audio, QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + QByteArray(500, '\0')));
    // A JPEG cut short after its header, inside a zip that would carry a thumbnail were it a document.
    QByteArray jpeg = encoded(solid(64, 64), "JPEG");
    // Forty bytes keep the JPEG signature but no picture data, so the file looks like an image
    // until it is decoded.
    ASSERT_TRUE(Fixtures::writeFile(damaged, jpeg.left(40)));
    for (const QString& path : {text, zip, audio, damaged})
        EXPECT_TRUE(ThumbnailService::generate(path, false, 72, 72).isNull()) << path.toStdString();
}

TEST_F(ThumbnailServiceTest, TheCacheHoldsFourHundredAndNothingIsDecodedOnTheMainThread)
{
    ThumbnailService service;
    // Both counters are static and may already hold counts from earlier tests, so the checks
    // compare against these starting values.
    const int mainBefore = ThumbnailService::decodesOnMainThread();
    const int before = ThumbnailService::decodes();
    QStringList made;
    QObject::connect(&service, &ThumbnailService::ready, [&](const QString& key, bool ok) {
        if (ok) made.append(key);
    });
    // Ten more pictures than the four hundred the cache may hold, so storing them all has to push
    // some out.
    for (int i = 0; i < 410; ++i) {
        const QString path = home.file(QStringLiteral("img%1.png").arg(i));
        ASSERT_TRUE(Fixtures::writeFile(path, encoded(solid(8, 8), "PNG")));
        service.request(fileAt(path), 28);
        service.request(fileAt(path), 28);  // one job per key
    }
    ASSERT_TRUE(waitIdle(service));
    EXPECT_EQ(made.size(), 410);
    // 820 requests lead to 410 decodes: the second request for a path and size joins the first.
    EXPECT_EQ(ThumbnailService::decodes() - before, 410);
    EXPECT_EQ(ThumbnailService::decodesOnMainThread(), mainBefore);
    EXPECT_LE(service.cacheCount(), ThumbnailService::kCacheLimit);
    // The picture finished last must still be there, so room is made by dropping other entries.
    EXPECT_FALSE(service.cached(made.last()).isNull());
}

TEST_F(ThumbnailServiceTest, WaitingJobsOfViewersThatLeftAreDroppedStartedOnesStillFillTheCache)
{
    ThumbnailService service;
    QObject viewer;
    QList<VaultFile> photos;
    QSet<QString> keys;
    for (int i = 0; i < 8; ++i) {
        const QString path = home.file(QStringLiteral("p%1.jpg").arg(i));
        ASSERT_TRUE(Fixtures::makeJpeg(path, 1600, 1200));
        photos.append(fileAt(path));
        keys.insert(ThumbnailService::cacheKey(path, 72));
    }
    // The viewer's keys are registered before its requests, so that the jobs count as wanted when
    // they are queued.
    service.setWanted(&viewer, keys);
    for (const VaultFile& f : photos) service.request(f, 72, &viewer);
    // Two run, six wait; those whose cells leave view go at once, not when their turn comes.
    EXPECT_EQ(service.waiting(), 6);
    service.setWanted(&viewer, {ThumbnailService::cacheKey(photos.at(0).physicalURL, 72),
                                ThumbnailService::cacheKey(photos.at(7).physicalURL, 72)});
    // Photo 0 is already being decoded and so is not counted as waiting; of the two wanted keys,
    // only photo 7 is still in the queue.
    EXPECT_EQ(service.waiting(), 1);
    service.setWanted(&viewer, {});
    EXPECT_EQ(service.waiting(), 0);
    ASSERT_TRUE(waitIdle(service));
    int cached = 0;
    for (const VaultFile& f : photos) cached += !service.cached(ThumbnailService::cacheKey(f.physicalURL, 72)).isNull();
    // The two jobs that had started finish and are cached although no viewer wants them any more.
    // Jobs start in the order of the requests, so the first photo is among them and the last is
    // not.
    EXPECT_EQ(cached, 2);
    EXPECT_FALSE(service.cached(ThumbnailService::cacheKey(photos.first().physicalURL, 72)).isNull());
    EXPECT_TRUE(service.cached(ThumbnailService::cacheKey(photos.last().physicalURL, 72)).isNull());
}

}  // namespace
