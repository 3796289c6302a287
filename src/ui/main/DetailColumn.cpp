/*
 * Builds the tab picker and its stack of pages and keeps both on the tab held by the window state.
 * A click writes the tab to the state, and the state's change signal brings showTab(), which moves
 * picker and stack together. Picker items, pages and DetailTab values share one order, so a single
 * index serves all three. The column also opens and reveals stored copies for the cards, through
 * export services looked up at the time of use.
 */
#include "main/DetailColumn.h"

#include "main/DetailFilesTab.h"

#include "agent/ChatController.h"
#include "chat/AIChatTab.h"
#include "citations/DesktopExports.h"
#include "citations/FileOpener.h"
#include "dreams/DreamPanelView.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "shell/ThemeStore.h"
#include "vault/VaultFile.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"
#include "window/ContentViewState.h"
#include "window/OpenableCopy.h"

#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPickerPadding = 10;
constexpr int kPickerInset = 4;
constexpr int kTabPadding = 20;

// A vertical scroller around `content`, its background left to the column's.
QScrollArea* scroller(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width the same whether or not the content
    // overflows; minimumColumnWidth() counts on this when it adds the bar's width.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // Laid out at the column's width: a card that cannot be that narrow is cut at the edge
    // instead of widening every card.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    area->setWidget(content);
    return area;
}

// The enum's value is the position in both picker and stack, so a new or moved tab must change in
// the enum, the item list and the order of addWidget calls alike.
int indexOf(DetailTab tab) { return static_cast<int>(tab); }

}  // namespace

DetailColumn::DetailColumn(ContentViewState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_tabs(new SegmentedControl(this)), m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("detailColumn"));
    const AppLanguage lang = state.language().language();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* picker = new QVBoxLayout;
    picker->setContentsMargins(kPickerPadding + kPickerInset, kPickerPadding, kPickerPadding + kPickerInset,
                               kPickerPadding);
    m_tabs->setItems({L10n::t(QStringLiteral("tab.files"), lang), L10n::t(QStringLiteral("tab.dreams"), lang),
                      L10n::t(QStringLiteral("ai.title"), lang)});
    picker->addWidget(m_tabs);
    layout->addLayout(picker);
    layout->addWidget(StyleKit::divider(this));
    layout->addWidget(m_pages, 1);

    // Made without a parent; the scroll area takes ownership when the tab is set as its widget.
    m_files = new DetailFilesTab(state, *this);
    m_pages->addWidget(scroller(m_files, m_pages));
    makeDreamsTab();
    // A placeholder keeps the page order until the AI tab is chosen.
    m_pages->addWidget(new QWidget(m_pages));

    connect(m_tabs, &SegmentedControl::activated, this,
            [this](int index) { m_state.setDetailTab(static_cast<DetailTab>(index)); });
    connect(&state, &ContentViewState::detailTabChanged, this, &DetailColumn::showTab);
    // The signal reports later changes, so the tab the state already holds is shown here.
    showTab();
}

DetailColumn::~DetailColumn() = default;

// Looked up on every call, so the desktop's services get the window the column is in now, which
// need not exist yet when the column is built.
ExportServices DetailColumn::services() const { return m_services ? *m_services : DesktopExports::services(window()); }

void DetailColumn::makeDreamsTab()
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(kTabPadding, kTabPadding, kTabPadding, kTabPadding);
    ContentViewState& state = m_state;
    m_dreams = new DreamPanelView([&state] { state.makeDream(); }, [&state] { state.setDreamOpen(true); },
                                  [&state] { state.startPopBurst(); }, holder);
    column->addWidget(m_dreams);
    // Takes up the spare height, so the panel stays at the top.
    column->addStretch(1);
    m_pages->addWidget(scroller(holder, m_pages));
}

int DetailColumn::minimumColumnWidth(int floor) const
{
    // The picker's margins count on both sides: 2 * (10 + 4) = 28. With a picker hint of 300 and a
    // floor of 280, the width starts at 328.
    int least = std::max(floor, m_tabs->minimumSizeHint().width() + 2 * (kPickerPadding + kPickerInset));
    // The scrolling tabs: their content's least width beside the scroll bar.
    for (int i : {indexOf(DetailTab::files), indexOf(DetailTab::dreams)}) {
        const auto* area = qobject_cast<const QScrollArea*>(m_pages->widget(i));
        if (!area || !area->widget()) continue;
        const int bar = area->verticalScrollBar()->sizeHint().width();
        // Content that needs 310 beside a 16 px bar asks for 326, the frame width being 0 here, so
        // the 328 from the example above would stand.
        least = std::max(least, area->widget()->minimumSizeHint().width() + bar + 2 * area->frameWidth());
    }
    return least;
}

void DetailColumn::showTab()
{
    const DetailTab tab = m_state.detailTab();
    const int index = indexOf(tab);
    // Runs once, since m_ai is set on both branches below; later visits just switch the page.
    if (tab == DetailTab::ai && !m_ai) {
        // The window's chat; a window that was handed none has nothing to show there.
        if (auto* chat = qobject_cast<ChatController*>(m_state.chat()))
            m_ai = new AIChatTab(*chat, ThemeStore::shared(), m_pages);
        else
            m_ai = new QWidget(m_pages);
        QWidget* placeholder = m_pages->widget(index);
        // The new page goes in at the placeholder's index and pushes it one further, so the stack
        // never lacks a page there. Removing a page does not delete it, hence the delete that
        // follows.
        m_pages->insertWidget(index, m_ai);
        m_pages->removeWidget(placeholder);
        delete placeholder;
    }
    m_tabs->setCurrentIndex(index);
    m_pages->setCurrentIndex(index);
}

void DetailColumn::openCopy(const VaultFile& file)
{
    const QString path = file.physicalURL;
    OpenableCopy::prepare(path);
    const ExportServices desk = services();
    // The existence check comes after prepare(). Without an opener or with the file gone, the call
    // ends quietly.
    if (!desk.opener || !QFileInfo::exists(path)) return;
    // A copy that would run as code is shown in its folder and not started.
    if (OpenableCopy::runsCode(path)) desk.opener->reveal(path);
    else desk.opener->open(path);
}

void DetailColumn::revealCopy(const VaultFile& file)
{
    const QString path = file.physicalURL;
    OpenableCopy::prepare(path);
    const ExportServices desk = services();
    if (desk.opener && QFileInfo::exists(path)) desk.opener->reveal(path);
}
