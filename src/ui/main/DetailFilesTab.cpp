/*
 * Stacks the cards and fills them again whenever the selection, the vault or the export state
 * changes. Change signals start one timer, and its timeout runs refresh(), which reads everything
 * anew from the window state, so no signal needs to carry data. Double clicks in the preview come
 * through an event filter and go to the column, which opens the copy.
 */
#include "main/DetailFilesTab.h"

#include "main/BatchImportCard.h"
#include "main/DetailColumn.h"
#include "main/ExifCard.h"
#include "main/ExportCard.h"
#include "main/FilePreviewCard.h"
#include "main/PathCard.h"
#include "main/TagEditorCard.h"

#include "citations/ReferenceCard.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"
#include "tagging/TagGroupsStore.h"
#include "window/ContentViewState.h"

#include <QChildEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

DetailFilesTab::DetailFilesTab(ContentViewState& state, DetailColumn& column, QWidget* parent)
    : QWidget(parent), m_state(state), m_column(column)
{
    setObjectName(QStringLiteral("filesTab"));
    const AppLanguage lang = state.language().language();
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    stack->setSpacing(kSpacing);

    m_batch = new BatchImportCard(state, this);
    m_preview = FilePreviewCard::following(state, this);
    m_preview->setToolTip(L10n::t(QStringLiteral("detail.openCopyHelp"), lang));
    // Covers the children the preview already has; those added later are caught in eventFilter().
    watch(m_preview);
    m_path = new PathCard(
        lang,
        [this] {
            // The selection is read at the click, not when the card is made, and a click without a
            // selected file does nothing.
            if (const auto file = m_state.selectedFile()) m_column.openCopy(*file);
        },
        [this] {
            if (const auto file = m_state.selectedFile()) m_column.revealCopy(*file);
        },
        this);
    m_exif = new ExifCard(lang, this);
    m_reference = new ReferenceCard(this);
    m_tags = new TagEditorCard(state, this);
    // Passed as a callback, so services replaced through the column's setServices() after this
    // point are the ones the card gets.
    m_export = new ExportCard(state, [&column] { return column.services(); }, this);
    for (QWidget* card : {static_cast<QWidget*>(m_batch), m_preview, static_cast<QWidget*>(m_path),
                          static_cast<QWidget*>(m_exif), static_cast<QWidget*>(m_reference),
                          static_cast<QWidget*>(m_tags), static_cast<QWidget*>(m_export)})
        stack->addWidget(card);
    stack->addStretch(1);

    m_refresh.setSingleShot(true);
    // With a zero interval the timer fires once control is back in the event loop, and starting it
    // again while it waits merely restarts it. Three signals sent in a row, say for selection,
    // metadata and tags, thus give one refresh.
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &DetailFilesTab::refresh);
    const auto later = [this] { m_refresh.start(); };
    connect(&state, &ContentViewState::selectedFileIDChanged, this, later);
    connect(&state, &ContentViewState::selectedTagNamesChanged, this, later);
    connect(&state, &ContentViewState::activeDateFilterChanged, this, later);
    connect(&state, &ContentViewState::compareIDsChanged, this, later);
    connect(&state, &ContentViewState::exifChanged, this, later);
    connect(&state, &ContentViewState::exportingSummaryChanged, this, later);
    connect(&state, &ContentViewState::lastExportChanged, this, later);
    connect(&state, &ContentViewState::exportErrorChanged, this, later);
    connect(&state.vault(), &VaultManager::filesChanged, this, later);
    connect(&state.vault(), &VaultManager::physicalRootChanged, this, later);
    connect(&ContentViewState::tagGroupsStore(), &TagGroupsStore::groupsChanged, this, later);
    // Called directly, so the cards are right from the start and not one turn of the event loop
    // later.
    refresh();
}

QList<QWidget*> DetailFilesTab::shownCards() const
{
    QList<QWidget*> out;
    for (QWidget* card : {static_cast<QWidget*>(m_batch), m_preview, static_cast<QWidget*>(m_path),
                          static_cast<QWidget*>(m_exif), static_cast<QWidget*>(m_reference),
                          static_cast<QWidget*>(m_tags), static_cast<QWidget*>(m_export)})
        if (!card->isHidden()) out.append(card);
    return out;
}

void DetailFilesTab::refresh()
{
    const std::optional<VaultFile> file = m_state.selectedFile();
    for (QWidget* card : {m_preview, static_cast<QWidget*>(m_path), static_cast<QWidget*>(m_exif),
                          static_cast<QWidget*>(m_reference)})
        card->setVisible(file.has_value());
    // Without a file these cards are hidden and keep their former content, which is replaced
    // before they are next seen with a file.
    if (file) {
        m_path->setFile(*file, m_state.exif());
        m_exif->setFile(*file, m_state.exif());
        m_reference->setFile(*file, m_state.vault().physicalRoot(), m_state.language().language());
    }
    // The editor stays visible either way and takes the empty optional as no file.
    m_tags->setFile(file);
    m_export->refresh();
}

void DetailFilesTab::watch(QWidget* widget)
{
    widget->installEventFilter(this);
    // findChildren() goes through all levels. A widget met twice is harmless, as Qt keeps one
    // entry per filter object.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool DetailFilesTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // A new child gets the filter too, so widgets later added inside it are reported in turn.
        if (child->isWidgetType()) watch(static_cast<QWidget*>(child));
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // A double click a child leaves passes on to its parent: one open per click.
        const quint64 stamp = static_cast<QMouseEvent*>(event)->timestamp();
        // A click stamped 5000 that a label ignores arrives again at its parent with 5000 and is
        // skipped. A stamp of 0 carries no time to compare, so it always counts as a new click.
        if (stamp != m_lastDoubleClick || stamp == 0) {
            m_lastDoubleClick = stamp;
            if (const auto file = m_state.selectedFile()) m_column.openCopy(*file);
        }
    }
    // The base class lets the event pass, so the preview's widgets still handle it themselves.
    return QWidget::eventFilter(watched, event);
}
