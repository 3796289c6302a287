/*
 * Builds the export buttons once and leaves whatever changes to refresh(), which copies selection,
 * progress, last result and error from the window's state into the widgets. The card holds no
 * export state of its own: the summary runs in the state object, while the table and the citations
 * go to FileExports with services fetched at the click. Only the constructor calls refresh() here,
 * so later changes show once the card's user calls it again.
 */
#include "main/ExportCard.h"

#include "assistant/WorkplaceMemory.h"
#include "citations/ExportServices.h"
#include "citations/FileExports.h"
#include "citations/FileOpener.h"
#include "citations/ReferenceKit.h"
#include "export/SummaryExporter.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"
#include "vault/FolderOpener.h"
#include "widgets/ControlFlowLayout.h"
#include "widgets/SpinnerButton.h"
#include "widgets/StyleKit.h"
#include "widgets/WrappingButton.h"
#include "window/ContentViewState.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The summaries folder opens through the same file browser the exports reveal in.
class OpenerFolders : public FolderOpener {
public:
    // The opener is borrowed, not owned, and may be null; openFolder then does nothing.
    explicit OpenerFolders(FileOpener* opener) : m_opener(opener) {}
    void openFolder(const QString& path) override
    {
        if (m_opener) m_opener->openFolder(path);
    }

private:
    FileOpener* m_opener;
};

// The last summary's line: wrapping text that acts on a click.
class ClickableLine : public QLabel {
public:
    ClickableLine(std::function<void()> onClick, QWidget* parent) : QLabel(parent), m_onClick(std::move(onClick))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // Qt sends the release to the widget that took the press, even after the pointer was
        // dragged away, so letting go outside the line cancels the click.
        if (rect().contains(event->position().toPoint())) m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

}  // namespace

// The state is kept by reference and used by the button handlers, so it has to outlive the card.
ExportCard::ExportCard(ContentViewState& state, Services services, QWidget* parent)
    : DetailCard(parent), m_state(state), m_services(std::move(services))
{
    setObjectName(QStringLiteral("exportCard"));
    const AppLanguage lang = state.language().language();
    // Button labels and tooltips stay in the language read here; refresh() reads the language
    // again, but for the done line alone.
    const auto t = [lang](const char* key) { return L10n::t(QString::fromLatin1(key), lang); };
    column()->addWidget(headline(t("export.title"), this));
    m_hint = note(QString(), true, this);
    column()->addWidget(m_hint);

    // Rows that go onto further lines rather than cut a label.
    auto* first = new ControlFlowLayout;
    m_summary = new SpinnerButton(t("export.action"), false, this);
    m_folder = new WrappingButton(t("export.openFolder"), this);
    first->addWidget(m_summary);
    first->addWidget(m_folder);
    column()->addLayout(first);

    auto* second = new ControlFlowLayout;
    m_csv = new WrappingButton(t("export.csvAction"), this);
    m_csv->setToolTip(t("export.csvHelp"));
    m_cite = new WrappingButton(t("export.citeAction"), this);
    m_cite->setToolTip(t("export.citeHelp"));
    auto* styles = new QMenu(m_cite);
    for (const ReferenceKit::Style style : ReferenceKit::allStyles()) {
        QAction* item = styles->addAction(StyleKit::buttonText(ReferenceKit::label(style)));
        // The style is captured by value because the loop variable is gone when the item is
        // chosen. It travels as an int since the header declares exportCitations without knowing
        // ReferenceKit; the cast there turns it back.
        connect(item, &QAction::triggered, this, [this, style] { exportCitations(static_cast<int>(style)); });
    }
    // A push button with a menu opens it when pressed, so the items carry the action and m_cite
    // needs no clicked connection.
    m_cite->setMenu(styles);
    second->addWidget(m_csv);
    second->addWidget(m_cite);
    column()->addLayout(second);

    m_done = new ClickableLine(
        [this] {
            // Asked for at each click rather than kept, so the line uses the opener current at
            // that moment.
            const ExportServices services = m_services();
            if (m_state.lastExport() && services.opener) services.opener->reveal(m_state.lastExport()->url);
        },
        this);
    m_done->setFont(StyleKit::caption());
    m_done->setToolTip(t("export.revealHelp"));
    StyleKit::setTextColor(m_done, StyleKit::accent(m_done->palette()));
    column()->addWidget(m_done);
    m_error = note(QString(), true, this);
    StyleKit::setTextColor(m_error, StyleKit::red(m_error->palette()));
    column()->addWidget(m_error);

    connect(m_summary, &QPushButton::clicked, &state, &ContentViewState::exportTagSummary);
    connect(m_folder, &QPushButton::clicked, this, [this] {
        // The adapter lives on the stack and ends with this handler, so it serves this one call
        // only.
        OpenerFolders folders(m_services().opener);
        SummaryExporter::openFolder(m_state.vault().physicalRoot(), folders);
    });
    connect(m_csv, &QPushButton::clicked, this, &ExportCard::exportSelectionCSV);
    refresh();
}

void ExportCard::refresh()
{
    const AppLanguage lang = m_state.language().language();
    const bool anyVisible = !m_state.visibleFiles().isEmpty();
    const bool exporting = m_state.exportingSummary();
    m_hint->setText(m_state.exportHint());
    // A summary needs a chosen tag as well as visible files, and a running one blocks a second
    // start. With three files visible and no tag chosen, the table and citation buttons are
    // enabled while this one is not.
    m_summary->setEnabled(!m_state.selectedTagNames().isEmpty() && anyVisible && !exporting);
    m_summary->setSpinning(exporting);
    m_csv->setEnabled(anyVisible);
    m_cite->setEnabled(anyVisible);
    const std::optional<SummaryExportResult>& last = m_state.lastExport();
    m_done->setVisible(last.has_value());
    if (last) m_done->setText(L10n::t(QStringLiteral("export.done"), {last->relativePath}, lang));
    const std::optional<QString>& error = m_state.exportError();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}

void ExportCard::exportSelectionCSV()
{
    const QList<VaultFile> visible = m_state.visibleFiles();
    // The method is public and can be called past the disabled button, so the empty case is
    // checked again.
    if (visible.isEmpty()) return;
    VaultManager& vault = m_state.vault();
    FileExports::exportTable(visible, WorkplaceMemory::load(vault.physicalRoot(), visible, &vault.lexicon()),
                             m_state.language().language(), m_services());
}

void ExportCard::exportCitations(int style)
{
    // The files come from citationFiles(), not from visibleFiles() as for the table. The int must
    // be the value of a ReferenceKit::Style, since the cast checks nothing.
    FileExports::exportCitations(m_state.citationFiles(), static_cast<ReferenceKit::Style>(style),
                                 m_state.vault().physicalRoot(), m_services());
}
