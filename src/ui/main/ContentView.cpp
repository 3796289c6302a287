#include "main/ContentView.h"

#include "main/CanvasColumn.h"
#include "main/ContentViewChrome.h"
#include "main/ContentViewSession.h"
#include "main/DetailColumn.h"
#include "main/PlivetSplitter.h"
#include "main/PlivetSplitterHandle.h"
#include "main/SheetPresenter.h"
#include "main/SidebarView.h"
#include "main/SidebarWidthProbe.h"
#include "main/WindowNoticeLayer.h"

#include "app/AppAppearance.h"
#include "dreams/DreamEngine.h"
#include "ingest/BatchEXIFPanel.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "store/VaultManager.h"
#include "tagging/SmartRulesSheet.h"
#include "widgets/StyleKit.h"
#include "window/ContentViewState.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The split of sidebar and content: thin like the others, but its width is the sidebar's own.
// After each layout of its own the owner lays the columns out again; it hears of divider presses.
class NavigationSplit final : public QSplitter {
public:
    using QSplitter::QSplitter;

    std::function<void()> relayout;
    std::function<void()> pressed;

protected:
    QSplitterHandle* createHandle() override
    {
        auto* handle = new PlivetSplitterHandle(orientation(), this);
        connect(handle, &PlivetSplitterHandle::pressed, this, [this] {
            if (pressed) pressed();
        });
        return handle;
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        if (relayout) relayout();
    }
    bool event(QEvent* event) override
    {
        const bool handled = QSplitter::event(event);
        const QEvent::Type type = event->type();
        if (relayout && (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::ShowToParent)) relayout();
        return handled;
    }
};

}  // namespace

ContentView::ContentView(ContentViewState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* navigation = new NavigationSplit(Qt::Horizontal, this);
    m_navigation = navigation;
    m_navigation->setHandleWidth(PlivetSplitterHandle::kThickness);
    m_navigation->setChildrenCollapsible(true);
    m_sidebar = new SidebarView(m_state, m_navigation);
    m_navigation->addWidget(m_sidebar);
    m_content = new QWidget(m_navigation);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_navigation->addWidget(m_content);
    m_navigation->setCollapsible(1, false);
    // The sidebar keeps its width as the window resizes; the content area takes the change.
    m_navigation->setStretchFactor(0, 0);
    m_navigation->setStretchFactor(1, 1);
    layout->addWidget(m_navigation);
    // The stored width, read once before the window first shows.
    m_sidebarWidth = SidebarView::idealWidth(m_state.storedSidebarWidth());
    m_navigation->setSizes({m_sidebarWidth, 1});

    m_canvas = makeCanvasColumn();
    m_detail = makeDetailColumn();
    // Fixed minimums, whatever their content asks at the moment: the split's layout and the
    // platform's agree, and the detail column does not change its width from tab to tab.
    m_detailMinimum = m_detail->minimumColumnWidth(kMinDetailWidth);
    m_detail->setMinimumWidth(m_detailMinimum);
    m_canvas->setMinimumWidth(kMinCanvasWidth);
    m_detail->hide();
    m_contentLayout->addWidget(m_canvas);
    showDetailColumn();

    m_noticeLayer = new WindowNoticeLayer(m_state.notices(), this);
    makeSheets();
    m_session = new ContentViewSession(m_state, DreamEngine::shared(), this);

    connect(m_navigation, &QSplitter::splitterMoved, this, &ContentView::sidebarDragged);
    navigation->pressed = [this] { m_pressWidth = m_navigation->sizes().at(0); };
    navigation->relayout = [this] { showColumns(); };
    connect(&m_state, &ContentViewState::columnVisibilityChanged, this, &ContentView::showColumns);
    connect(&m_state, &ContentViewState::sidebarWidthChanged, this, [this](double width) {
        m_sidebarWidth = SidebarView::idealWidth(width);
        showColumns();
    });
    connect(&m_state.menu(), &MenuState::showDetailColumnChanged, this, &ContentView::showDetailColumn);
    connect(&m_state.theme(), &ThemeStore::modeChanged, this, &ContentView::restyle);
    showColumns();
    restyle();
}

ContentView::~ContentView() = default;

QWidget* ContentView::makeCanvasColumn() { return new CanvasColumn(m_state, this); }

DetailColumn* ContentView::makeDetailColumn() { return new DetailColumn(m_state, this); }

void ContentView::makeSheets()
{
    const AppLanguage lang = m_state.language().language();
    VaultManager& vault = m_state.vault();
    m_batchEXIF = new SheetPresenter(
        this,
        [&vault, lang](QWidget* host) {
            const auto files = [&vault] {
                QList<BatchEXIFPanel::File> list;
                for (const VaultFile& f : vault.files()) list.append({f.id, f.physicalURL});
                return list;
            };
            auto* panel = new BatchEXIFPanel(files, [&vault](const AskNextStep& step) { return vault.applyNextStep(step); },
                                             lang, host);
            connect(&vault, &VaultManager::filesChanged, panel, &BatchEXIFPanel::refresh);
            return panel;
        },
        [this](bool shown) { m_state.setShowBatchEXIF(shown); }, {}, this);
    connect(&m_state, &ContentViewState::showBatchEXIFChanged, m_batchEXIF, &SheetPresenter::present);

    m_smartRules = new SheetPresenter(
        this,
        [&vault, lang](QWidget* host) {
            return new SmartRulesSheet([&vault](const QList<SmartRule>& rules) { return vault.applySmartRules(rules); },
                                       lang, SmartRulesStore::shared(), TagGroupsStore::shared(), host);
        },
        [this](bool shown) { m_state.setShowSmartRules(shown); }, {}, this);
    connect(&m_state, &ContentViewState::showSmartRulesChanged, m_smartRules, &SheetPresenter::present);
}

QDialog* ContentView::batchEXIFSheet() const { return m_batchEXIF->dialog(); }
QDialog* ContentView::smartRulesSheet() const { return m_smartRules->dialog(); }

ContentViewOverlays* ContentView::overlays() const { return m_session->overlays(); }

ChromeHost* ContentView::wearChrome(QMainWindow* window, TitlebarVeil& veil)
{
    if (!m_chrome) m_chrome = new ContentViewChrome(window, m_state.theme(), veil, this);
    m_session->setVeil(&veil);
    return m_chrome->host();
}

void ContentView::showColumns()
{
    const QList<int> sizes = m_navigation->sizes();
    const int total = sizes.at(0) + sizes.at(1);
    if (total <= 0 || m_layingOut) return;
    int width = 0;
    if (m_state.columnVisibility() == ContentViewState::ColumnVisibility::all) {
        // The user's width as far as the content's minimum allows: a small window squeezes the
        // sidebar only while it stays small.
        const int content = std::max(m_content->minimumWidth(), m_content->minimumSizeHint().width());
        width = std::min(m_sidebarWidth, std::max(SidebarView::kMinimumWidth, total - content));
    }
    if (sizes.at(0) == width) return;
    m_layingOut = true;
    m_navigation->setSizes({width, total - width});
    m_layingOut = false;
}

void ContentView::sidebarDragged()
{
    const int width = m_navigation->sizes().at(0);
    SidebarWidthProbe* probe = m_sidebar->widthProbe();
    if (width > 0) {
        m_sidebarWidth = width;
        probe->measured(width);
    } else {
        // Dragged shut: the widths it went through on the way are no choice; it comes back at
        // the width it had when the drag began.
        if (m_pressWidth > 0) m_sidebarWidth = m_pressWidth;
        probe->cancel();
        probe->measured(m_sidebarWidth);
    }
    m_state.setColumnVisibility(width > 0 ? ContentViewState::ColumnVisibility::all
                                          : ContentViewState::ColumnVisibility::detailOnly);
}

void ContentView::showDetailColumn()
{
    const bool wanted = m_state.menu().showDetailColumn();
    if (wanted == (m_detailSplit != nullptr)) return;
    if (wanted) {
        m_contentLayout->removeWidget(m_canvas);
        m_detailSplit = new PlivetSplitter(
            {Qt::Horizontal, QString::fromLatin1(kDetailWidthKey), kDefaultDetailWidth, kMinCanvasWidth, m_detailMinimum},
            m_canvas, m_detail, m_content);
        m_contentLayout->addWidget(m_detailSplit);
        m_canvas->show();
        m_detail->show();
        return;
    }
    // The split goes with its pending save; the columns stay for the next one.
    PlivetSplitter* split = m_detailSplit;
    m_detailSplit = nullptr;
    m_contentLayout->removeWidget(split);
    m_canvas->setParent(m_content);
    m_detail->setParent(m_content);
    m_detail->hide();
    m_contentLayout->addWidget(m_canvas);
    m_canvas->show();
    delete split;
}

void ContentView::restyle()
{
    const bool dark = m_state.theme().resolvedDark();
    const QPalette palette = AppAppearance::palette(dark);
    // Dark: the content area on black and the detail column on the window background; light:
    // whatever lies behind them.
    StyleKit::setBackground(m_content, dark ? QColor(Qt::black) : QColor(Qt::transparent));
    StyleKit::setBackground(m_detail, dark ? palette.color(QPalette::Window) : QColor(Qt::transparent));
    m_sidebar->restyle(dark);
    m_noticeLayer->restyle(dark);
}
