/*
 * Turns a selected file into one preview widget. setFile() either chooses a presentation at once
 * or, for a picture candidate, first decodes the picture in a background task; both ways end in
 * present(), which builds the view and hands it to replace() for the swap. A generation counter
 * ties a decoded picture to the selection that asked for it.
 */
#include "main/FilePreviewCard.h"

#include "main/EPUBTextPreview.h"
#include "main/HTMLPreviewView.h"
#include "main/IWorkPreview.h"
#include "main/PDFPreviewView.h"
#include "main/PreviewFrame.h"
#include "main/PreviewNoticePanel.h"
#include "main/PreviewTask.h"
#include "main/QuickLookPreview.h"
#include "main/ScaledPictureView.h"
#include "main/TextFilePreview.h"

#include "l10n/LanguageStore.h"
#include "main/VaultThumbnail.h"
#include "window/ContentViewState.h"

#include <QVBoxLayout>

using Presentation = FilePreviewChoice::Presentation;

FilePreviewCard::FilePreviewCard(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
}

FilePreviewCard* FilePreviewCard::following(ContentViewState& state, QWidget* parent)
{
    auto* card = new FilePreviewCard(parent);
    const auto update = [card, &state] { card->setFile(state.selectedFile(), state.language().language()); };
    // The card is the connection's context, so the connection ends with it and the captured
    // pointer is not used after its deletion.
    QObject::connect(&state, &ContentViewState::selectedFileIDChanged, card, update);
    update();
    return card;
}

void FilePreviewCard::setFile(const std::optional<VaultFile>& file, AppLanguage language)
{
    const QString path = file ? FilePreviewChoice::currentPath(file->physicalURL) : QString();
    // No file and a file with an empty cleaned path both give an empty m_path; comparing
    // has_value() tells them apart.
    if (path == m_path && language == m_language && m_file.has_value() == file.has_value()) return;
    m_file = file;
    m_language = language;
    m_path = path;
    m_presentation.reset();
    // Raised before the branches, so choosing no file or a non-picture also invalidates a decode
    // still running.
    const quint64 generation = ++m_generation;
    if (!file) {
        replace(nullptr);
        m_view = nullptr;
        return;
    }
    if (!FilePreviewChoice::isPictureCandidate(*file)) {
        present(FilePreviewChoice::choose(*file, false), {});
        return;
    }
    auto* loading = new PreviewNoticePanel;
    replace(loading);
    m_view = loading;
    PreviewTask::run(
        this, [path] { return VaultThumbnail::image(path, kPictureMaxPixel); },
        [this, generation](const QImage& picture) {
            if (generation != m_generation || !m_file) return;
            // An undecodable picture arrives null and passes false, leaving the choice to the
            // file's other traits.
            present(FilePreviewChoice::choose(*m_file, !picture.isNull()), picture);
        });
}

void FilePreviewCard::present(Presentation presentation, const QImage& picture)
{
    m_presentation = presentation;
    // Requires m_file to be set; both callers make sure of it.
    const QString& url = m_file->physicalURL;
    QWidget* view = nullptr;
    QWidget* shown = nullptr;
    const auto rich = [&](QWidget* content) {
        view = content;
        shown = new PreviewFrame(PreviewFrame::Kind::rich, content);
    };
    switch (presentation) {
    case Presentation::picture:
        view = new ScaledPictureView(picture, kPictureMaxHeight);
        shown = new PreviewFrame(PreviewFrame::Kind::picture, view);
        break;
    case Presentation::html: rich(new HTMLPreviewView(url)); break;
    case Presentation::pdf: rich(new PDFPreviewView(url)); break;
    case Presentation::iwork: rich(new IWorkPreview(url, m_language)); break;
    case Presentation::document: rich(new QuickLookPreview(url, m_language)); break;
    // Text kinds and books get no frame, so the view and the widget placed in the layout are the
    // same.
    case Presentation::text: view = shown = new TextFilePreview(url, m_language, true); break;
    case Presentation::unknownText: view = shown = new TextFilePreview(url, m_language, false); break;
    case Presentation::epub: view = shown = new EPUBTextPreview(url, m_language); break;
    }
    replace(shown);
    m_view = view;
    emit presented();
}

void FilePreviewCard::replace(QWidget* widget)
{
    if (m_shown) {
        layout()->removeWidget(m_shown);
        // Deleted at once, which can leave m_view dangling; each caller therefore sets m_view
        // right after replace().
        delete m_shown;
    }
    m_shown = widget;
    if (widget) {
        widget->setParent(this);
        layout()->addWidget(widget);
        // setParent() hides a widget, so it has to be shown explicitly.
        widget->show();
    }
}
