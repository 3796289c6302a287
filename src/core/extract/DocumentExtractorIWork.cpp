#include "extract/DocumentExtractor.h"

#include "extract/PrivateTempFolder.h"
#include "foundation/Text.h"
#include "platform/ZipArchive.h"
#include "tagging/AutoTagger.h"
#include "tagging/AutoTaggerImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

// Pages, Numbers and Keynote keep their content in a format nothing here parses; what they carry
// in readable form are previews, a PDF and JPEG or PNG pictures, at the top of a package folder,
// in its "QuickLook" folder, or as members of the single-file (zip) form. Their text is the
// document's text. Previews are copied for reading into a private temporary folder, each under a
// fresh name, and deleted right after.
namespace DocumentExtractor {

namespace {

constexpr qsizetype kRecognizedImages = 2;

bool isPdfName(const QString& nameOrPath) { return AutoTagger::pathExtension(nameOrPath) == QLatin1String("pdf"); }

// The extension as the member writes it (the preview test admits only pdf, jpg, jpeg and png).
QString writtenExtension(const QString& nameOrPath)
{
    const QString last = nameOrPath.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1);
}

QString freshName(const QString& extension)
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;
}

QStringList ranked(QStringList candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QString& a, const QString& b) { return previewRank(a) > previewRank(b); });
    return candidates;
}

// One level of a folder as the file system lists it, hidden entries included.
QStringList listing(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) out.append(dir.filePath(name));
    return out;
}

QStringList packageEntries(const QString& package)
{
    return listing(package) + listing(QDir(package).filePath(QStringLiteral("QuickLook")));
}

std::optional<QByteArray> readEntry(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > ZipArchive::kMemberCap) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.read(ZipArchive::kMemberCap + 1);
    if (bytes.size() > ZipArchive::kMemberCap) return std::nullopt;
    return bytes;
}

// What `read` makes of the bytes, written to a temporary copy under a fresh name with this
// extension and deleted right after; empty when the copy cannot be written.
QString textOfCopy(const QByteArray& bytes, const QString& extension, QString (*read)(const QString&))
{
    PrivateTempFolder folder;
    const auto path = folder.write(freshName(extension), bytes);
    if (!path) return {};
    QString text = read(*path);
    QFile::remove(*path);
    return text;
}

QString pdfTextOf(const QByteArray& bytes) { return textOfCopy(bytes, QStringLiteral("pdf"), pdfText); }

QString recognizedText(const QString& imagePath)
{
    const auto image = AutoTagger::cgImage(imagePath);
    return image ? AutoTagger::ocrCGImage(*image) : QString();
}

// The copy keeps the member's extension, which the image decoders go by.
QString recognizedTextOf(const QByteArray& bytes, const QString& extension)
{
    return textOfCopy(bytes, extension, recognizedText);
}

QString zippedPreviewText(const QString& archive)
{
    QStringList previews;
    for (const QString& member : zipMembers(archive))
        if (isPreviewMember(member)) previews.append(member);

    // Preview PDFs in listing order, unranked: the cheap text comes first.
    QStringList images;
    for (const QString& member : previews) {
        if (!isPdfName(member)) {
            images.append(member);
            continue;
        }
        const auto bytes = extractMember(archive, member);
        if (!bytes) continue;
        QString text = pdfTextOf(*bytes);
        if (!Text::isBlank(text)) return text;
    }
    images = ranked(images);
    if (images.size() > kRecognizedImages) images.resize(kRecognizedImages);
    for (const QString& member : images) {
        const auto bytes = extractMember(archive, member);
        if (!bytes) continue;
        QString text = recognizedTextOf(*bytes, writtenExtension(member));
        if (!Text::isBlank(text)) return text;
    }
    return {};
}

}  // namespace

bool isPreviewMember(const QString& nameOrPath)
{
    const QString lower = nameOrPath.toLower();
    if (!lower.contains(QLatin1String("preview")) && !lower.contains(QLatin1String("thumbnail"))) return false;
    static const QStringList extensions{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    return extensions.contains(AutoTagger::pathExtension(nameOrPath));
}

int previewRank(const QString& nameOrPath)
{
    const QString lower = nameOrPath.toLower();
    if (lower.contains(QLatin1String("micro")) || lower.contains(QLatin1String("thumb"))) return 0;
    if (lower.contains(QLatin1String("preview-web"))) return 3;
    if (lower.startsWith(QLatin1String("preview.")) || lower.endsWith(QLatin1String("/preview.jpg"))) return 4;
    if (lower.contains(QLatin1String("preview"))) return 2;
    return 1;
}

QString previewText(const QStringList& candidates, const std::function<std::optional<QByteArray>(const QString&)>& load)
{
    QStringList pdfs;
    QStringList images;
    for (const QString& candidate : candidates) {
        if (!isPreviewMember(candidate)) continue;
        (isPdfName(candidate) ? pdfs : images).append(candidate);
    }
    for (const QString& pdf : ranked(pdfs)) {
        const auto bytes = load(pdf);
        if (!bytes) continue;
        QString text = pdfTextOf(*bytes);
        if (!Text::isBlank(text)) return text;
    }
    images = ranked(images);
    if (images.size() > kRecognizedImages) images.resize(kRecognizedImages);
    for (const QString& image : images) {
        if (!load(image)) continue;
        QString text = recognizedText(image);
        if (!Text::isBlank(text)) return text;
    }
    return {};
}

QString iWorkPreviewText(const QString& path)
{
    if (QFileInfo(path).isDir()) return previewText(packageEntries(path), readEntry);
    if (isZip(path)) return zippedPreviewText(path);
    return {};
}

Result iWork(const QString& path, const QString&)
{
    QString text = iWorkPreviewText(path);
    if (Text::isBlank(text)) text = textutil(path);
    if (Text::isBlank(text)) text = spotlightText(path);
    return {headings(lines(text)), capped(text)};
}

std::optional<QByteArray> previewImageData(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        for (const QString& entry : ranked(packageEntries(path))) {
            if (!isPreviewMember(entry) || isPdfName(entry)) continue;
            if (auto bytes = readEntry(entry)) return bytes;
        }
        return std::nullopt;
    }
    if (!isZip(path)) return std::nullopt;
    QStringList images;
    for (const QString& member : zipMembers(path))
        if (isPreviewMember(member) && !isPdfName(member)) images.append(member);
    for (const QString& member : ranked(images))
        if (auto bytes = extractMember(path, member)) return bytes;
    return std::nullopt;
}

std::optional<QByteArray> previewPDFData(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        const QDir package(path);
        for (const QString& name : {QStringLiteral("QuickLook/Preview.pdf"), QStringLiteral("Preview.pdf")})
            if (auto bytes = readEntry(package.filePath(name))) return bytes;
        return std::nullopt;
    }
    if (!isZip(path)) return std::nullopt;
    for (const QString& member : zipMembers(path)) {
        if (!isPreviewMember(member) || !isPdfName(member)) continue;
        if (auto bytes = extractMember(path, member)) return bytes;
    }
    return std::nullopt;
}

}  // namespace DocumentExtractor
