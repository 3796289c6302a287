/*
 * Looks inside a document for a PDF or picture it carries and puts the matching panel into this
 * widget. setUrl cleans the path and starts load, which shows the spinner, hands the search to
 * PreviewTask and, when the result comes back, picks the panel and emits settled. Both public
 * searches go through searchWith and differ in the folder that takes the PDF copy. m_generation
 * ties a result to the load that asked for it.
 */
#include "main/IWorkPreview.h"

#include "main/PDFPreviewView.h"
#include "main/PreviewTask.h"
#include "main/QuickLookPreview.h"
#include "main/ScaledPictureView.h"

#include "extract/DocumentExtractor.h"
#include "extract/PrivateTempFolder.h"
#include "window/FilePreviewChoice.h"
#include "widgets/BusySpinner.h"

#include <QUuid>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <mutex>

namespace {

using Writer = std::function<std::optional<QString>(const QString& name, const QByteArray& bytes)>;

// A PDF that cannot be written does not end the search: it goes on to the picture. A picture that
// does not decode gives a null image, and then the default Found is returned, with fellBack true.
IWorkPreview::Found searchWith(const QString& path, const Writer& write)
{
    if (const std::optional<QByteArray> pdf = DocumentExtractor::previewPDFData(path)) {
        const QString name = QStringLiteral("plivet-iwork-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                             QStringLiteral(".pdf");
        if (std::optional<QString> written = write(name, *pdf)) return {std::move(written), {}, false};
    }
    if (const std::optional<QByteArray> picture = DocumentExtractor::previewImageData(path)) {
        QImage image = QImage::fromData(*picture);
        if (!image.isNull()) return {std::nullopt, std::move(image), false};
    }
    return {};
}

}  // namespace

IWorkPreview::Found IWorkPreview::search(const QString& path, PrivateTempFolder& folder)
{
    return searchWith(path, [&folder](const QString& name, const QByteArray& bytes) { return folder.write(name, bytes); });
}

IWorkPreview::Found IWorkPreview::search(const QString& path)
{
    return searchWith(path, [](const QString& name, const QByteArray& bytes) {
        // Destroyed, with the copies in it, when the program exits.
        static std::mutex mutex;
        static std::unique_ptr<PrivateTempFolder> folder;
        // The lock covers both the making of the folder and the write, so no other search can
        // replace the folder while this one writes into it.
        const std::lock_guard lock(mutex);
        if (!folder || !folder->isValid()) folder = std::make_unique<PrivateTempFolder>();
        return folder->write(name, bytes);
    });
}

IWorkPreview::IWorkPreview(const QString& url, AppLanguage language, QWidget* parent)
    : PreviewPanelHost(parent), m_language(language)
{
    setUrl(url);
}

void IWorkPreview::setUrl(const QString& url)
{
    const QString path = FilePreviewChoice::currentPath(url);
    if (path == m_path) return;
    m_path = path;
    load();
}

void IWorkPreview::load()
{
    const quint64 generation = ++m_generation;
    m_state = State::searching;
    m_pdfPath.reset();
    auto* searching = new QWidget;
    auto* column = new QVBoxLayout(searching);
    column->addStretch();
    column->addWidget(new BusySpinner(16), 0, Qt::AlignCenter);
    column->addStretch();
    setPanel(searching);

    // The search works on its own copy, as m_path may change while it runs on another thread.
    const QString path = m_path;
    PreviewTask::run(
        this, [path] { return search(path); },
        [this, generation](const Found& found) {
            // If path A was loaded as generation 1 and B as 2 before A's result came, A arrives
            // with 1 and is dropped, so it cannot replace B's panel.
            if (generation != m_generation) return;
            if (found.pdfPath) {
                m_state = State::pdf;
                m_pdfPath = found.pdfPath;
                setPanel(new PDFPreviewView(*found.pdfPath));
            } else if (!found.image.isNull()) {
                m_state = State::picture;
                setPanel(new ScaledPictureView(found.image));
            } else {
                m_state = State::fellBack;
                setPanel(new QuickLookPreview(m_path, m_language));
            }
            emit settled();
        });
}
