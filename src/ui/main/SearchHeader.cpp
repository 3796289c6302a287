/*
 * Shows the window state's search text, tag selection, date range and file counts, and sends the
 * user's edits back to that state. The flow is one loop: a keystroke or click calls a setter of
 * the state, the state's change signal calls one of the show methods, and that method reads the
 * state again and updates its widgets. The header keeps no copy of the search itself, so changes
 * made elsewhere reach it the same way. Colours are set apart from this, through restyle().
 */
#include "main/SearchHeader.h"

#include "main/DateChip.h"

#include "app/AppAppearance.h"
#include "app/ChromeTextField.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"
#include "window/ContentViewState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a label for the header. Plain text is forced because QLabel otherwise guesses the format,
// and a string that looks like markup would be rendered instead of shown as it is.
QLabel* line(QWidget* parent, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

QString SearchHeader::placeholder(AppLanguage lang, bool batchMode)
{
    if (batchMode) return L10n::t(QStringLiteral("tags.batch.searchHint"), lang);
    switch (lang) {
    case AppLanguage::ja: return QStringLiteral("タグ・ファイル名を選択/入力して Enter で絞り込み");
    case AppLanguage::zhHans: return QStringLiteral("选取/输入 标签或文件名，回车筛选文件");
    case AppLanguage::zhHant: return QStringLiteral("選取/輸入 標籤或檔名，按下 Enter 篩選文件");
    default: return QStringLiteral("Pick or type a tag or filename, press Return to filter");
    }
}

// The language is read once here, and the texts set below stay in it for the life of the widget.
SearchHeader::SearchHeader(ContentViewState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_lang(state.language().language())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    m_vaultTitle = line(this, StyleKit::caption());
    m_vaultTitle->setText(L10n::t(QStringLiteral("sidebar.vault"), m_lang));
    column->addWidget(m_vaultTitle);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setFont(StyleKit::body());
    ChromeTextField::apply(m_field);
    row->addWidget(m_field, 1);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    // Without focus of its own, a click on the button leaves the keyboard in the field, so typing
    // can go on after clearing.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setIconSize(QSize(14, 14));
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    const QString clearTip = L10n::t(QStringLiteral("canvas.clear"), m_lang);
    m_clear->setToolTip(clearTip);
    m_clear->setAccessibleName(clearTip);
    row->addWidget(m_clear);
    column->addLayout(row);

    m_chip = new DateChip(clearTip, this);
    column->addWidget(m_chip, 0, Qt::AlignLeft);

    m_hint = line(this, StyleKit::caption());
    m_hint->setWordWrap(true);
    m_hint->setText(L10n::t(QStringLiteral("search.multiHint"), m_lang));
    column->addWidget(m_hint);

    m_workspace = line(this, StyleKit::fixedFont(10));
    // fromLatin1 suits the constant because it is plain ASCII; a text outside Latin-1 would come
    // out garbled.
    m_workspace->setText(QString::fromLatin1(kWorkspaceLine));
    m_workspace->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_workspace);

    m_counts = line(this, StyleKit::caption());
    column->addWidget(m_counts);

    // The field edits the search text, or the filter in batch mode; each keystroke is applied
    // by the window as it comes.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The mode is looked up at each edit, so one connection serves both texts. textEdited
        // reports only the user's edits, not setText(), so the write-back in showText() can't loop
        // into the state again.
        if (m_state.tagBatchMode())
            m_state.setTagBatchFilter(text);
        else
            m_state.setSearchDraft(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_state.submitSearch(); });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_state.clearSearch(); });
    connect(m_chip, &DateChip::cleared, this, [this] { m_state.clearDateFilter(); });

    connect(&m_state, &ContentViewState::tagBatchModeChanged, this, &SearchHeader::showMode);
    connect(&m_state, &ContentViewState::searchDraftChanged, this, &SearchHeader::showText);
    connect(&m_state, &ContentViewState::tagBatchFilterChanged, this, &SearchHeader::showText);
    connect(&m_state, &ContentViewState::selectedTagNamesChanged, this, &SearchHeader::showSelection);
    connect(&m_state, &ContentViewState::activeDateFilterChanged, this, &SearchHeader::showDateFilter);
    connect(&m_state.vault(), &VaultManager::filesChanged, this, &SearchHeader::showCounts);

    // The signals report later changes only, so the current state is pulled in once by hand.
    // showMode() also fills the field through showText().
    showMode();
    showSelection();
    showDateFilter();
    showCounts();
    restyle(false);
}

void SearchHeader::showMode()
{
    m_field->setPlaceholderText(placeholder(m_lang, m_state.tagBatchMode()));
    // The mode decides which of two strings the field shows, so a switch must reload it even when
    // neither string has changed.
    showText();
}

void SearchHeader::showText()
{
    const QString& text = m_state.tagBatchMode() ? m_state.tagBatchFilter() : m_state.searchDraft();
    // Only a change from elsewhere is written back, so typing keeps its cursor.
    if (m_field->text() != text) m_field->setText(text);
    m_clear->setVisible(m_state.canClearSearch());
}

void SearchHeader::showSelection()
{
    m_hint->setVisible(!m_state.selectedTagNames().isEmpty());
    // Repeated from showText() because a tag can be picked or dropped without the text changing,
    // and the button has to follow that too.
    m_clear->setVisible(m_state.canClearSearch());
}

void SearchHeader::showDateFilter()
{
    const std::optional<DateFilter>& range = m_state.activeDateFilter();
    // Without a range there is no label to read; the chip keeps its old one while hidden.
    if (range) m_chip->setLabel(range->label);
    m_chip->setVisible(range.has_value());
}

void SearchHeader::showCounts()
{
    VaultManager& vault = m_state.vault();
    m_counts->setText(L10n::t(QStringLiteral("sidebar.counts"),
                              {QString::number(vault.files().size()), QString::number(vault.tagStats().size())}, m_lang));
}

void SearchHeader::restyle(bool dark)
{
    const QPalette palette = AppAppearance::palette(dark);
    const QColor secondary = StyleKit::secondary(palette);
    for (QLabel* label : {m_vaultTitle, m_hint, m_counts}) StyleKit::setTextColor(label, secondary);
    StyleKit::setTextColor(m_workspace, palette.color(QPalette::WindowText));
    // The icon is made in a given colour, so it has to be built again for each appearance.
    m_clear->setIcon(SystemSymbol::icon(QStringLiteral("xmark.circle.fill"), 14, secondary));
    m_chip->restyle(dark);
    ChromeTextField::apply(m_field);
}
