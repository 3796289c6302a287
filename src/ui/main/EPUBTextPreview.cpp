/*
 * Extracts a book's text in a background task and moves between three panels: a bare notice while
 * loading, a notice for a book without text, and the text itself. The constructor and setUrl both
 * end in load(), whose result callback discards whatever a later load has overtaken.
 */
#include "main/EPUBTextPreview.h"

#include "main/PreviewNoticePanel.h"
#include "main/PreviewTask.h"
#include "main/PreviewTextPanel.h"

#include "extract/DocumentExtractor.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "window/FilePreviewChoice.h"
#include "widgets/StyleKit.h"

#include <optional>

EPUBTextPreview::EPUBTextPreview(const QString& url, AppLanguage language, QWidget* parent)
    : PreviewPanelHost(parent), m_path(FilePreviewChoice::currentPath(url)), m_language(language)
{
    load();
}

void EPUBTextPreview::setUrl(const QString& url)
{
    const QString path = FilePreviewChoice::currentPath(url);
    if (path == m_path) return;
    m_path = path;
    load();
}

void EPUBTextPreview::load()
{
    // Taken before the task starts and compared when it ends: if book B is asked for while A is
    // still extracting, A's result carries 1 but the counter stands at 2, so A's late text cannot
    // replace B's panel.
    const quint64 generation = ++m_generation;
    m_state = State::loading;
    m_truncated = false;
    setPanel(new PreviewNoticePanel);
    const QString path = m_path;
    PreviewTask::run(
        this,
        [path]() -> std::optional<QString> {
            QString text = DocumentExtractor::extract(path).text;
            if (Text::isBlank(text)) return std::nullopt;
            return text;
        },
        [this, generation](const std::optional<QString>& text) {
            if (generation != m_generation) return;
            if (!text) {
                m_state = State::empty;
                setPanel(new PreviewNoticePanel(L10n::t(QStringLiteral("detail.textEmpty"), m_language), QStringLiteral("doc")));
            } else {
                m_state = State::text;
                // The bound is inclusive: 20,000 graphemes already bring the note, 19,999 do not.
                m_truncated = Text::graphemeCount(*text) >= kTruncatedFrom;
                const QString note = m_truncated ? L10n::t(QStringLiteral("detail.textTruncated"), m_language) : QString();
                setPanel(new PreviewTextPanel(*text, StyleKit::body(), note));
            }
            emit settled();
        });
}
