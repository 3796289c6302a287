/*
 * Builds the sidebar's tag list and its header, and keeps both in step with the window state.
 * Clicks on the buttons and rows only call the state; its signals then come back, partly through
 * the model, and lead to showHeader and showRows. The header is refreshed on each model reset as
 * well as on mode and selection changes, because Select All depends on the row count. Colours are
 * set apart from content, in restyle, which the owner calls with the wanted appearance.
 */
#include "main/TagListPane.h"

#include "main/TagListModel.h"
#include "main/TagRowDelegate.h"

#include "app/AppAppearance.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"
#include "widgets/StyleKit.h"
#include "window/ContentViewState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

TagListPane::TagListPane(ContentViewState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_lang(state.language().language())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 6);
    header->setSpacing(6);
    m_title = new QLabel(this);
    m_title->setFont(StyleKit::caption());
    m_title->setTextFormat(Qt::PlainText);
    // Gives way to the buttons in a narrow sidebar.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With its size hint ignored the title could shrink to nothing; this keeps a sliver of it.
    m_title->setMinimumWidth(24);
    // The text is cut to the label's width, so it has to be cut anew whenever that width changes;
    // eventFilter listens for this.
    m_title->installEventFilter(this);
    header->addWidget(m_title, 1);
    header->addSpacing(8);
    // Makes a header button and adds it to the row. With a symbol it is an icon button; with an
    // empty symbol it shows its text and takes the focus by Tab but not by a click.
    const auto button = [this, header](const QString& symbol, const char* key) {
        const QString text = L10n::t(QString::fromLatin1(key), m_lang);
        QToolButton* b = nullptr;
        if (symbol.isEmpty()) {
            b = new QToolButton(this);
            b->setFont(StyleKit::smallControl());
            b->setText(StyleKit::buttonText(text));
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setFocusPolicy(Qt::TabFocus);
        } else {
            b = StyleKit::smallButton(symbol, text, this);
        }
        header->addWidget(b);
        return b;
    };
    m_batch = button(QStringLiteral("checkmark.circle"), "tags.batch.enter");
    m_selectAll = button(QString(), "tags.batch.selectAll");
    m_delete = button(QString(), "tags.batch.delete");
    m_cancel = button(QString(), "common.cancel");
    column->addLayout(header);

    m_empty = new QLabel(L10n::t(QStringLiteral("sidebar.noTags"), m_lang), this);
    m_empty->setFont(StyleKit::caption());
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(12, 0, 12, 12);
    column->addWidget(m_empty);

    m_model = new TagListModel(m_state, this);
    m_delegate = new TagRowDelegate(L10n::t(QStringLiteral("sidebar.deleteTag"), m_lang), this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Lets the view measure one row and use that height for all. It holds because the delegate's
    // sizeHint takes the height from the font alone, never from the tag.
    m_list->setUniformItemSizes(true);
    // The view keeps no selection of its own: which rows are marked comes from the window state
    // through the model.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    column->addWidget(m_list, 1);

    connect(m_batch, &QToolButton::clicked, this, [this] { m_state.enterTagBatchMode(); });
    connect(m_selectAll, &QToolButton::clicked, this, [this] { m_state.chooseAllListedTags(); });
    // Deletes nothing yet: it only raises the state's confirm flag. A row's delete button likewise
    // only names the tag as pending.
    connect(m_delete, &QToolButton::clicked, this, [this] { m_state.setTagBatchConfirm(true); });
    connect(m_cancel, &QToolButton::clicked, this, [this] { m_state.leaveTagBatchMode(); });
    // The same click means two things: in batch mode it adds the tag to the choice or takes it
    // out, otherwise it selects the tag.
    connect(m_delegate, &TagRowDelegate::rowClicked, this, [this](const QModelIndex& index) {
        // A copy, because stat() returns a reference into the model's rows, and a reload replaces
        // those.
        const TagStat tag = m_model->stat(index.row());
        if (m_state.tagBatchMode())
            m_state.toggleBatchTag(tag);
        else
            m_state.selectTag(tag);
    });
    connect(m_delegate, &TagRowDelegate::deleteClicked, this,
            [this](const QModelIndex& index) { m_state.setTagPendingDelete(m_model->stat(index.row())); });

    connect(&m_state, &ContentViewState::tagBatchModeChanged, this, &TagListPane::showHeader);
    connect(&m_state, &ContentViewState::tagBatchSelectionChanged, this, &TagListPane::showHeader);
    // A filter change in batch mode reaches the header only this way, by the model's reset.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TagListPane::showHeader);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TagListPane::showRows);
    // These need the buttons, the labels and the model, so they run once everything above exists.
    showHeader();
    showRows();
    restyle(false);
}

QRect TagListPane::rowRect(int row) const { return m_list->visualRect(m_model->index(row)); }

// Sets the title and swaps the Batch button for the three batch buttons, or back. With 3 tags
// chosen the title is built from "3" and Delete is enabled; with none chosen it is built from "0"
// and Delete is disabled.
void TagListPane::showHeader()
{
    const bool batch = m_state.tagBatchMode();
    m_titleText = batch ? L10n::t(QStringLiteral("tags.batch.count"),
                                  {QString::number(m_state.tagBatchSelection().size())}, m_lang)
                        : L10n::t(QStringLiteral("sidebar.tags"), m_lang);
    fitTitle();
    m_batch->setVisible(!batch);
    m_selectAll->setVisible(batch);
    m_delete->setVisible(batch);
    m_cancel->setVisible(batch);
    m_selectAll->setEnabled(m_model->rowCount() > 0);
    m_delete->setEnabled(!m_state.tagBatchSelection().isEmpty());
}

// Cuts m_titleText to the label's present width. The layout ignores the width of the label's text,
// so the shorter text does not alter the width it was cut for. The tooltip appears only when
// something was cut, and the accessible name stays whole.
void TagListPane::fitTitle()
{
    const QString shown = m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, m_title->width());
    m_title->setText(shown);
    m_title->setToolTip(shown == m_titleText ? QString() : m_titleText);
    m_title->setAccessibleName(m_titleText);
}

bool TagListPane::eventFilter(QObject* watched, QEvent* event)
{
    // The label already has its new size when the event arrives. The event is passed on, so the
    // label still handles it.
    if (watched == m_title && event->type() == QEvent::Resize) fitTitle();
    return QWidget::eventFilter(watched, event);
}

void TagListPane::showRows()
{
    // A filter that matches nothing leaves the list empty without the no-tags text.
    m_empty->setVisible(m_state.vault().tagStats().isEmpty());
}

void TagListPane::restyle(bool dark)
{
    const QPalette palette = AppAppearance::palette(dark);
    StyleKit::setTextColor(m_title, StyleKit::secondary(palette));
    StyleKit::setTextColor(m_empty, StyleKit::secondary(palette));
    for (QToolButton* b : {m_batch, m_selectAll, m_delete, m_cancel}) StyleKit::setTextColor(b, palette.color(QPalette::ButtonText));
    // The icon is drawn in a fixed colour, so it has to be made again for each appearance.
    m_batch->setIcon(StyleKit::symbolIcon(QStringLiteral("checkmark.circle"), 11, StyleKit::primary(palette, 0.85)));
    m_delegate->restyle(dark);
    // Rows not covered by the list lie on the window background too.
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_list->setPalette(listPalette);
    // The delegate is no widget and announces no change of its colours, so the rows are told to
    // repaint.
    m_list->viewport()->update();
}
