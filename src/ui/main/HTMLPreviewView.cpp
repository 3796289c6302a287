/*
 * Shows a local HTML page with links that don't open and with images and style sheets confined to
 * the page's folder. setUrl() settles path and folder, load() has the text read and decoded in a
 * task, and the document then calls loadResource() for what the page names. m_folder must be set
 * before the text arrives, since both relative names and the confinement rest on it.
 */
#include "main/HTMLPreviewView.h"

#include "main/PreviewTask.h"

#include "extract/DocumentExtractor.h"
#include "extract/TextFileReader.h"
#include "window/FilePreviewChoice.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringDecoder>
#include <QTextDocument>

namespace {

QString pageText(const QString& path)
{
    const auto read = TextFileReader::read(path, HTMLPreviewView::kPageCap);
    if (!read) return {};
    // An encoding found in the page's own bytes goes first; the extractor decides where there is
    // none.
    if (const auto encoding = QStringConverter::encodingForHtml(read->bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(read->bytes);
    }
    return DocumentExtractor::decode(read->bytes);
}

}  // namespace

HTMLPreviewView::HTMLPreviewView(const QString& url, QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // The margin a browser gives a page's body.
    document()->setDocumentMargin(8);
    setUrl(url);
}

void HTMLPreviewView::setUrl(const QString& url)
{
    const QString path = FilePreviewChoice::currentPath(url);
    if (path == m_path) return;
    m_path = path;
    m_folder = QFileInfo(path).absolutePath();
    load();
}

void HTMLPreviewView::load()
{
    const quint64 generation = ++m_generation;
    clear();
    const QString path = m_path;
    PreviewTask::run(
        this, [path] { return QFileInfo(path).isFile() ? pageText(path) : QString(); },
        [this, generation](const QString& html) {
            // A second load raises the counter, so a slower first one can't overwrite the newer
            // page or report it settled.
            if (generation != m_generation) return;
            // Set before the HTML, which may ask for resources at once. Without the closing slash,
            // relative names would resolve against the parent folder.
            document()->setBaseUrl(QUrl::fromLocalFile(m_folder + QLatin1Char('/')));
            setHtml(html);
            emit settled();
        });
}

std::optional<QString> HTMLPreviewView::permittedResource(const QUrl& resource, const QString& folder)
{
    const QUrl resolved = resource.isRelative() ? QUrl::fromLocalFile(folder + QLatin1Char('/')).resolved(resource) : resource;
    if (!resolved.isLocalFile()) return std::nullopt;
    // Symbolic links and ".." are resolved first: what counts is where the file really lies.
    const QFileInfo file(resolved.toLocalFile());
    const QString real = file.canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || root.isEmpty() || !QFileInfo(real).isFile()) return std::nullopt;
    // The slash keeps out neighbours with the same beginning: /docs/page must not admit
    // /docs/page2/a.png. A root of "/" already ends in one.
    if (!real.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))) return std::nullopt;
    return real;
}

QVariant HTMLPreviewView::loadResource(int type, const QUrl& name)
{
    // An empty answer would let the document read the file itself, unchecked: a refused resource
    // answers with an empty value instead.
    const QVariant refused = type == QTextDocument::ImageResource ? QVariant(QImage()) : QVariant(QByteArray());
    const std::optional<QString> path = permittedResource(name, m_folder);
    if (!path) return refused;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kResourceCap) return refused;
    const QByteArray bytes = file.readAll();
    if (type == QTextDocument::ImageResource) return QImage::fromData(bytes);
    if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(bytes);
    return bytes;
}
