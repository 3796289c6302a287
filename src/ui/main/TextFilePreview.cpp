/*
 * Loads a file's text in the background and shows the panel that fits the outcome. Each load puts
 * up a bare notice panel, starts a PreviewTask and, when the result comes in, sets the state,
 * swaps the panel and emits settled. A counter tells the newest load from older ones, so changing
 * the file midway needs no cancelling.
 */
#include "main/TextFilePreview.h"

#include "main/PreviewNoticePanel.h"
#include "main/PreviewTask.h"
#include "main/PreviewTextPanel.h"

#include "l10n/L10n.h"
#include "tagging/AutoTagger.h"
#include "window/FilePreviewChoice.h"
#include "window/TextFileLoader.h"
#include "widgets/StyleKit.h"

#include <QSet>

TextFilePreview::TextFilePreview(const QString& url, AppLanguage language, bool treatAsText, QWidget* parent)
    : PreviewPanelHost(parent), m_path(FilePreviewChoice::currentPath(url)), m_language(language), m_treatAsText(treatAsText)
{
    load();
}

bool TextFilePreview::isMonospaced(const QString& path)
{
    static const QSet<QString> extensions{
        QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("xml"),
        QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("log"), QStringLiteral("yaml"),
        QStringLiteral("yml"), QStringLiteral("toml"), QStringLiteral("ini"), QStringLiteral("cfg"),
        QStringLiteral("conf")};
    return extensions.contains(AutoTagger::pathExtension(path));
}

void TextFilePreview::setUrl(const QString& url)
{
    const QString path = FilePreviewChoice::currentPath(url);
    // Both sides are cleaned paths, so two spellings that clean to the same path do not start a
    // new load.
    if (path == m_path) return;
    m_path = path;
    load();
}

void TextFilePreview::load()
{
    // Each load takes the next number. If A loads as 1 and B is set before it ends, B becomes 2;
    // A's result then finds 1 against 2 and is dropped, with no panel and no settled signal.
    const quint64 generation = ++m_generation;
    m_state = State::loading;
    m_truncated = false;
    setPanel(new PreviewNoticePanel);
    // The work gets copies and not `this`, since the members may change while it runs.
    const QString path = m_path;
    const bool treatAsText = m_treatAsText;
    PreviewTask::run(
        this, [path, treatAsText] { return TextFileLoader::load(path, treatAsText); },
        [this, generation, path](const TextFileLoader::Outcome& outcome) {
            if (generation != m_generation) return;
            using Kind = TextFileLoader::Outcome::Kind;
            switch (outcome.kind) {
            case Kind::empty:
                m_state = State::empty;
                setPanel(new PreviewNoticePanel(L10n::t(QStringLiteral("detail.textEmpty"), m_language), QStringLiteral("doc")));
                break;
            case Kind::failed:
                m_state = State::failed;
                // Both branches leave the state at failed; only the wording and the symbol differ.
                setPanel(m_treatAsText
                             ? new PreviewNoticePanel(L10n::t(QStringLiteral("detail.textFailed"), m_language), QStringLiteral("doc.text"))
                             : new PreviewNoticePanel(L10n::t(QStringLiteral("detail.notImage"), m_language), QStringLiteral("doc")));
                break;
            case Kind::ok: {
                m_state = State::text;
                m_truncated = outcome.truncated;
                // The path passed the generation check, so the font is chosen for the file whose
                // text this is.
                const QFont font = isMonospaced(path) ? StyleKit::fixedFont(12) : StyleKit::body();
                const QString note = outcome.truncated ? L10n::t(QStringLiteral("detail.textTruncated"), m_language) : QString();
                setPanel(new PreviewTextPanel(outcome.text, font, note));
                break;
            }
            }
            // Comes after the state and the panel are set, so a receiver finds both up to date.
            emit settled();
        });
}
