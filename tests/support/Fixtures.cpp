/*
 * Builds the input files that tests feed to the code under test: plain bytes, zip archives, PDFs
 * and JPEGs with metadata. The functions share no state and can be called in any order; the
 * writers report failure through their bool result. Apart from writeRawNamed, the writers create
 * missing parent folders first. Some build on others: makeInfoPdf assembles its bytes by hand and
 * passes them to writeFile, and the size-based makeJpeg paints a gradient for the image-based one.
 * Images from renderText can go into makeImagePdf to get pages whose words exist as pixels alone.
 */
#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <fcntl.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
#include <exiv2/exiv2.hpp>

namespace Fixtures {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The result of mkpath is not checked, because a folder that could not be made shows up as a
    // failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as failure too, as does the -1 that write returns on error.
    return f.write(bytes) == bytes.size();
}

bool writeRawNamed(const QByteArray& path, const QByteArray& bytes)
{
    // The bytes go straight to the system call, since a QString could not carry a name that is
    // invalid UTF-8. O_EXCL makes an existing file an error instead of overwriting it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    QFile f;
    // AutoCloseHandle hands the descriptor to f only when open succeeds; on failure it is still
    // ours and must be closed here.
    if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file, so callers cannot
    // tell the two apart.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool makeZip(const QString& path, const QList<ZipEntry>& entries, bool store)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // The option names the zip format, so the format has to be set first.
    archive_write_set_format_option(a, "zip", "compression", store ? "store" : "deflate");
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    bool ok = true;
    for (const ZipEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        const QByteArray name = e.name.toUtf8();
        archive_entry_set_pathname_utf8(entry, name.constData());
        const QDateTime when = e.modified.isValid() ? e.modified : QDateTime::currentDateTime();
        archive_entry_set_mtime(entry, when.toSecsSinceEpoch(), 0);
        // A symlink target wins over the directory flag. The target is set on the entry itself, so
        // the size is 0 and no data follows.
        if (!e.symlinkTarget.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink_utf8(entry, e.symlinkTarget.toUtf8().constData());
            archive_entry_set_size(entry, 0);
        } else if (e.directory) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The declared size must equal the bytes written after the header: 5 bytes of data
            // need a size of 5.
            archive_entry_set_size(entry, e.data.size());
        }
        // Lower libarchive codes are worse, with OK at 0 and warnings just below it. Comparing
        // with ARCHIVE_WARN lets warnings pass and stops on real failures.
        if (archive_write_header(a, entry) < ARCHIVE_WARN) ok = false;
        if (ok && !e.directory && e.symlinkTarget.isEmpty() && !e.data.isEmpty())
            if (archive_write_data(a, e.data.constData(), static_cast<size_t>(e.data.size())) < 0) ok = false;
        archive_entry_free(entry);
        if (!ok) break;
    }
    // Closing writes the zip's central directory, so a failure here spoils the archive even if
    // each member went through.
    if (archive_write_close(a) < ARCHIVE_WARN) ok = false;
    archive_write_free(a);
    return ok;
}

bool makeTextPdf(const QString& path, const QStringList& pages, const QString& title)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi one unit is one point, so the sizes below are in points.
    writer.setResolution(72);
    if (!title.isEmpty()) writer.setTitle(title);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The first page exists once painting begins: three texts need two newPage calls, and an
        // empty list still leaves one blank page. Text too tall for the rectangle is clipped, not
        // carried over.
        if (i > 0) writer.newPage();
        painter.drawText(QRect(40, 40, 500, 760), Qt::TextWordWrap, pages[i]);
    }
    return painter.end();
}

bool makeInfoPdf(const QString& path, const QMap<QString, QString>& info)
{
    // Position in this list sets the object number, index 0 becoming object 1. The references "2 0
    // R", "3 0 R" and the trailer's "4 0 R" rely on this order.
    QStringList objects{
        QStringLiteral("<< /Type /Catalog /Pages 2 0 R >>"),
        QStringLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"),
    };
    if (!info.isEmpty()) {
        // Text strings in UTF-16BE with a byte order mark, written in hex: any text survives.
        QString entries;
        for (auto it = info.cbegin(); it != info.cend(); ++it) {
            QByteArray utf16("\xFE\xFF");
            for (const QChar c : it.value()) {
                // High byte first, as the FE FF mark announces: "A" ends up as <FEFF0041>. A
                // character beyond 16 bits is already two QChars, which is the surrogate pair
                // UTF-16 needs.
                utf16.append(static_cast<char>(c.unicode() >> 8));
                utf16.append(static_cast<char>(c.unicode() & 0xFF));
            }
            // The key is written as a PDF name without escaping, so it must hold no spaces or
            // delimiters.
            entries += QStringLiteral(" /%1 <%2>").arg(it.key(), QString::fromLatin1(utf16.toHex().toUpper()));
        }
        objects.append(QStringLiteral("<<") + entries + QStringLiteral(" >>"));
    }
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte where the object starts. The
        // header line is 9 bytes long, which puts object 1 at offset 9.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i].toLatin1() + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count includes the free entry 0, so three objects give "0 4". PDF readers expect entries
    // of exactly 20 bytes, hence the padding to 10 digits and the space before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R";
    if (!info.isEmpty()) pdf += " /Info 4 0 R";
    pdf += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return writeFile(path, pdf);
}

bool makeImagePdf(const QString& path, const QList<QImage>& pages)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) writer.newPage();
        const QRect target(0, 0, writer.width(), writer.height());
        const QImage& img = pages[i];
        // Fits the image into the paintable area without distortion, enlarging small ones: 200 x
        // 100 in an area of 1000 x 1500 becomes 1000 x 500, placed at the top left.
        const QSize scaled = img.size().scaled(target.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint(0, 0), scaled), img);
    }
    return painter.end();
}

QImage renderText(const QString& text, int pixelSize, const QString& family)
{
    QFont font(family.isEmpty() ? QStringLiteral("Noto Sans CJK JP") : family);
    font.setPixelSize(pixelSize);
    const QFontMetrics fm(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& l : lines) width = std::max(width, fm.horizontalAdvance(l));
    // Leaves a margin of one pixelSize on each side, 96 extra pixels both ways at size 48. Empty
    // text still splits into one empty line, so the image is never empty for a positive size.
    QImage image(width + pixelSize * 2, fm.lineSpacing() * static_cast<int>(lines.size()) + pixelSize * 2,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    // drawText takes the baseline, so the ascent is added to keep the top of the first line at the
    // margin.
    int y = pixelSize + fm.ascent();
    for (const QString& l : lines) {
        p.drawText(pixelSize, y, l);
        y += fm.lineSpacing();
    }
    p.end();
    return image;
}

bool makeJpeg(const QString& path, const QImage& image, const ImageMeta& meta)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "JPEG", 90)) return false;
    if (meta.exif.isEmpty() && meta.iptc.isEmpty() && meta.keywords.isEmpty() && meta.xmp.isEmpty()) return true;
    try {
        // Exiv2 edits the JPEG just saved, so the file must exist by now. A key it rejects throws
        // before writeMetadata, which gives false but leaves the plain JPEG on disk.
        auto img = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        img->readMetadata();
        Exiv2::ExifData& exif = img->exifData();
        for (auto it = meta.exif.begin(); it != meta.exif.end(); ++it) exif[it.key().toStdString()] = it.value().toStdString();
        Exiv2::IptcData& iptc = img->iptcData();
        for (auto it = meta.iptc.begin(); it != meta.iptc.end(); ++it) iptc[it.key().toStdString()] = it.value().toStdString();
        if (!meta.keywords.isEmpty()) {
            // Mark IPTC text as UTF-8 so non-ASCII keywords read back intact.
            iptc["Iptc.Envelope.CharacterSet"] = "\x1b%G";
            // Adds a separate entry per keyword; assigning through iptc[...] would overwrite the
            // same one and keep just the last.
            for (const QString& k : meta.keywords) {
                auto v = Exiv2::Value::create(Exiv2::string);
                v->read(k.toStdString());
                iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), v.get());
            }
        }
        Exiv2::XmpData& xmp = img->xmpData();
        for (auto it = meta.xmp.begin(); it != meta.xmp.end(); ++it) xmp[it.key().toStdString()] = it.value().toStdString();
        img->writeMetadata();
    } catch (const Exiv2::Error&) {
        return false;
    }
    return true;
}

bool makeJpeg(const QString& path, int width, int height, const ImageMeta& meta)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Red grows with x and green with y while blue stays at 128; at width 100, x = 50 gives red
    // 127.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 255) / std::max(1, width), (y * 255) / std::max(1, height), 128));
    return makeJpeg(path, image, meta);
}

}  // namespace Fixtures
