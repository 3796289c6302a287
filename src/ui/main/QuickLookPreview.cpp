/*
 * Loads a document's text in the background and swaps the panel as it goes. setUrl() turns the
 * address into a path and calls load() only when that path differs from the current one. load()
 * shows the loading panel, extracts the text on a pool thread, then shows the text or a notice and
 * emits settled().
 */
#include "main/QuickLookPreview.h"

#include "main/PreviewNoticePanel.h"
#include "main/PreviewTask.h"

#include "extract/DocumentExtractor.h"
#include "l10n/L10n.h"
#include "window/FilePreviewChoice.h"
#include "widgets/StyleKit.h"

#include <QFileInfo>
#include <QPlainTextEdit>

QuickLookPreview::QuickLookPreview(const QString& url, AppLanguage language, QWidget* parent)
    : PreviewPanelHost(parent), m_language(language)
{
    setUrl(url);
}

void QuickLookPreview::setUrl(const QString& url)
{
    const QString path = FilePreviewChoice::currentPath(url);
    if (path == m_path) return;
    m_path = path;
    load();
}

QString QuickLookPreview::title() const { return QFileInfo(m_path).fileName(); }

void QuickLookPreview::load()
{
    const quint64 generation = ++m_generation;
    m_state = State::loading;
    m_text.clear();
    setPanel(new PreviewNoticePanel);
    // A copy for the worker thread, which must not read m_path while setUrl() may change it.
    const QString path = m_path;
    PreviewTask::run(
        this, [path] { return DocumentExtractor::extract(path).text; },
        [this, generation](const QString& text) {
            // A later load() has taken over. Going from A to B makes the generation 2, so A's
            // result, carrying 1, is dropped without settled(), whichever finishes first.
            if (generation != m_generation) return;
            if (text.isEmpty()) {
                m_state = State::none;
                setPanel(new PreviewNoticePanel(L10n::t(QStringLiteral("detail.notImage"), m_language), QStringLiteral("doc")));
            } else {
                m_state = State::text;
                m_text = text;
                auto* view = new QPlainTextEdit;
                view->setReadOnly(true);
                view->setFrameShape(QFrame::NoFrame);
                view->setFont(StyleKit::body());
                view->document()->setDocumentMargin(14);
                view->setPlainText(text);
                setPanel(view);
            }
            emit settled();
        });
}
