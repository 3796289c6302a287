/*
 * Shows a strip of files under a bar with a title, compare and transition controls and a view
 * picker. It keeps no copy of the file or tag data: clicks are passed to ContentViewState and
 * MenuState, and their change signals lead back to refresh(), showMode or showConfirmation(),
 * which read the state anew. The constructor connects first and then fills the view once, since
 * signals report only later changes. restyle() sets the colours and has to be called again when
 * the theme changes.
 */
#include "main/RelatedStrip.h"

#include "main/FileStripView.h"

#include "app/AppAppearance.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "store/VaultManager.h"
#include "tagging/TagGroupsStore.h"
#include "widgets/ControlFlowLayout.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"
#include "window/ContentViewState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The grid is also the fallback: a view mode without a case here shows as the grid.
FileStripView::Mode stripMode(MenuState::ViewMode mode)
{
    switch (mode) {
    case MenuState::ViewMode::list: return FileStripView::Mode::list;
    case MenuState::ViewMode::tree: return FileStripView::Mode::tree;
    case MenuState::ViewMode::grid: break;
    }
    return FileStripView::Mode::grid;
}

}  // namespace

// The order has to match MenuState::allViewModes(), since the picker's index is looked up there.
// Languages without a case get English.
QStringList RelatedStrip::viewModeTexts(AppLanguage lang)
{
    switch (lang) {
    case AppLanguage::ja:
        return {QStringLiteral("グリッド表示"), QStringLiteral("リスト表示"), QStringLiteral("タグツリー表示")};
    case AppLanguage::zhHans:
        return {QStringLiteral("网格视图"), QStringLiteral("列表视图"), QStringLiteral("标签树视图")};
    case AppLanguage::zhHant:
        return {QStringLiteral("格狀顯示"), QStringLiteral("列表顯示"), QStringLiteral("標籤樹顯示")};
    default:
        return {QStringLiteral("Grid View"), QStringLiteral("List View"), QStringLiteral("Tag Tree View")};
    }
}

RelatedStrip::RelatedStrip(ContentViewState& state, ThumbnailService& thumbnails, QWidget* parent)
    : QWidget(parent), m_state(state), m_lang(state.language().language())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The title and its buttons, then the view picker at the trailing edge: under them in a
    // column too narrow for both, rather than cut.
    auto* bar = new ControlFlowLayout(6);
    bar->setContentsMargins(16, 8, 16, 0);
    auto* lead = new QWidget(this);
    auto* leadRow = new QHBoxLayout(lead);
    leadRow->setContentsMargins(0, 0, 0, 0);
    leadRow->setSpacing(6);
    m_title = new QLabel(lead);
    m_title->setFont(StyleKit::caption());
    m_title->setTextFormat(Qt::PlainText);
    leadRow->addWidget(m_title);
    m_hint = new QLabel(L10n::t(QStringLiteral("compare.tip"), m_lang), lead);
    m_hint->setFont(StyleKit::systemFont(9));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setToolTip(L10n::t(QStringLiteral("compare.tipHelp"), m_lang));
    m_hint->setMinimumWidth(0);
    // Ignoring the label's size hint lets the hint shrink to nothing, so a narrow bar cuts it
    // before the title or the buttons.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    leadRow->addWidget(m_hint, 1);
    m_clear = StyleKit::smallButton(QStringLiteral("xmark.circle"), L10n::t(QStringLiteral("compare.clear"), m_lang), lead);
    m_clear->setFont(StyleKit::systemFont(9));
    // The button does not hide itself: refresh(), connected to compareIDsChanged, does that once
    // fewer than two IDs are left.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_state.setCompareIDs({}); });
    leadRow->addWidget(m_clear);
    m_move = StyleKit::smallButton(QStringLiteral("arrow.triangle.2.circlepath"), QString(), lead);
    m_move->setFont(StyleKit::systemFont(9));
    m_move->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_move->setToolTip(L10n::t(QStringLiteral("transition.help"), m_lang));
    m_move->setPopupMode(QToolButton::InstantPopup);
    // setMenu() takes no ownership, so the button is made the menu's parent.
    m_menu = new QMenu(m_move);
    m_move->setMenu(m_menu);
    leadRow->addWidget(m_move);
    bar->addWidget(lead, true);
    m_picker = new SegmentedControl(this);
    m_picker->setItems(viewModeTexts(m_lang));
    m_picker->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(m_picker);
    bar->setGapBefore(1);
    column->addLayout(bar);

    m_strip = new FileStripView(state, thumbnails, this);
    column->addWidget(m_strip, 1);
    m_empty = new QLabel(this);
    m_empty->setFont(StyleKit::caption());
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(16, 0, 16, 12);
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_empty, 1);

    MenuState& menu = m_state.menu();
    // MenuState holds the mode, and picker and strip both follow it: a click on the picker only
    // calls setViewMode(), and viewModeChanged then runs showMode. Capturing `menu` by reference
    // stays valid after the constructor, because it refers to the state's object and not to a
    // local one.
    const auto showMode = [this, &menu] {
        m_picker->setCurrentIndex(int(MenuState::allViewModes().indexOf(menu.viewMode())));
        m_strip->setMode(stripMode(menu.viewMode()));
    };
    connect(&menu, &MenuState::viewModeChanged, this, showMode);
    connect(m_picker, &SegmentedControl::activated, this,
            [&menu](int index) { menu.setViewMode(MenuState::allViewModes().at(index)); });
    showMode();

    connect(&m_state.vault(), &VaultManager::filesChanged, this, &RelatedStrip::refresh);
    connect(&m_state, &ContentViewState::selectedTagNamesChanged, this, &RelatedStrip::refresh);
    connect(&m_state, &ContentViewState::activeDateFilterChanged, this, &RelatedStrip::refresh);
    connect(&m_state, &ContentViewState::compareIDsChanged, this, &RelatedStrip::refresh);
    connect(&ContentViewState::tagGroupsStore(), &TagGroupsStore::groupsChanged, this, &RelatedStrip::refreshMenu);
    connect(&m_state, &ContentViewState::showTransitionConfirmChanged, this, &RelatedStrip::showConfirmation);
    refreshMenu();
    refresh();
    restyle(m_state.theme().resolvedDark());
}

void RelatedStrip::refresh()
{
    const bool empty = m_state.visibleFiles().isEmpty();
    m_title->setText(m_state.fileSectionTitle());
    m_clear->setVisible(m_state.compareIDs().size() >= 2);
    const qsizetype targets = m_state.transitionTargetIDs().size();
    // With three targets the label ends in (3). With none it ends in (0) and the button is
    // disabled but not hidden, as refreshMenu() alone decides whether it is visible.
    m_move->setText(StyleKit::buttonText(L10n::t(QStringLiteral("transition.menu"), m_lang) + QStringLiteral(" (%1)").arg(targets)));
    m_move->setEnabled(targets > 0);
    m_strip->setVisible(!empty);
    m_empty->setVisible(empty);
    m_empty->setText(L10n::t(m_state.selectedTagNames().isEmpty() ? QStringLiteral("sidebar.emptyVault")
                                                                  : QStringLiteral("sidebar.emptyTag"),
                             m_lang));
}

void RelatedStrip::refreshMenu()
{
    // clear() deletes the old actions, and their connections go with them.
    m_menu->clear();
    const auto items = m_state.transitionMenuItems();
    for (const auto& [title, member] : items) {
        QAction* action = m_menu->addAction(StyleKit::buttonText(title));
        // The lambda copies `member`, because the list it comes from is gone by the time the
        // action is triggered.
        connect(action, &QAction::triggered, this, [this, member = member] { m_state.pickTransition(member); });
    }
    m_move->setVisible(!items.isEmpty());
}

// Makes the box follow the state's flag. Closing goes through the box's own finished signal, so a
// false flag, Cancel and the accept button all end in the same cleanup; a true flag while a box is
// open changes nothing.
void RelatedStrip::showConfirmation(bool shown)
{
    if (!shown) {
        if (m_confirm) m_confirm->close();
        return;
    }
    if (m_confirm) return;
    // Read once, when the box opens: four pending IDs put 4 in the question. With nothing pending
    // the count is 0 and the button has no name to show.
    const auto& pending = m_state.pendingTransition();
    const QString count = QString::number(pending ? pending->ids.size() : 0);
    m_confirm = new QMessageBox(this);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    m_confirm->setWindowModality(Qt::WindowModal);
    m_confirm->setIcon(QMessageBox::NoIcon);
    m_confirm->setText(L10n::t(QStringLiteral("transition.scope"), {count}, m_lang));
    m_confirm->setInformativeText(L10n::t(QStringLiteral("transition.help"), m_lang));
    QPushButton* act = m_confirm->addButton(StyleKit::buttonText(pending ? pending->member : QString()), QMessageBox::AcceptRole);
    m_confirm->addButton(QMessageBox::Cancel);
    m_confirm->setDefaultButton(act);
    connect(act, &QPushButton::clicked, this, [this] { m_state.performTransition(); });
    connect(m_confirm, &QMessageBox::finished, this, [this] {
        // Cleared before the flag is lowered: if that calls showConfirmation(false) again, it
        // finds no box and stops. The box deletes itself on closing, so the pointer must not be
        // kept.
        m_confirm = nullptr;
        m_state.setShowTransitionConfirm(false);
    });
    // open() returns at once, so the answer arrives only through the connections above.
    m_confirm->open();
}

void RelatedStrip::restyle(bool dark)
{
    const QPalette palette = AppAppearance::palette(dark);
    // In light mode the strip is transparent and shows whatever lies behind it.
    StyleKit::setBackground(this, dark ? QColor(Qt::black) : QColor(Qt::transparent));
    StyleKit::setTextColor(m_title, StyleKit::secondary(palette));
    StyleKit::setTextColor(m_hint, StyleKit::secondary(palette));
    StyleKit::setTextColor(m_empty, StyleKit::secondary(palette));
    m_strip->restyle(dark);
}
