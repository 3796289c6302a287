/*
 * Assembles the settings dialog: a header with the tab picker, a scroll area holding the three
 * tabs, and a bottom bar with Cancel, Test and Save. The AI tab and the bottom bar share one
 * CloudSettingsDraft, whose changed signal refreshes the Test button and spinner. The constructor
 * builds the widgets, selects the General tab, and then loads the draft and starts its automatic
 * listing. Closing through done() or destroying the window stops that listing.
 */
#include "settings/LLMSettingsView.h"

#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasSkinStore.h"
#include "engines/CloudSettingsDraft.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "settings/AIEngineTab.h"
#include "settings/GeneralSettingsTab.h"
#include "shell/ThemeStore.h"
#include "tagging/TagWeightSettingsView.h"
#include "widgets/BusySpinner.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kScreenMargin = 120;
constexpr int kMinHeight = 560;
constexpr int kMaxHeight = 900;
constexpr int kUnknownScreenHeight = 880;

QPushButton* barButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(StyleKit::buttonText(text), parent);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // Cancel or Test; Save is made the default explicitly.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

int LLMSettingsView::windowHeight(std::optional<int> visibleHeight)
{
    if (!visibleHeight) return kUnknownScreenHeight;
    // A height of 800 gives 800 - 120 = 680; 600 gives 480, raised to 560; 1080 gives 960, cut to
    // 900.
    return qBound(kMinHeight, *visibleHeight - kScreenMargin, kMaxHeight);
}

LLMSettingsView::LLMSettingsView(int tagCount, QWidget* parent)
    : LLMSettingsView(tagCount, LanguageStore::shared().language(), parent)
{
}

LLMSettingsView::LLMSettingsView(int tagCount, AppLanguage lang, QWidget* parent)
    : QDialog(parent), m_tagCount(tagCount), m_lang(lang), m_draft(CloudSettingsDraft::create(lang))
{
    setWindowTitle(L10n::t(QStringLiteral("settings.title"), m_lang));
    setWindowModality(Qt::WindowModal);
    // The parent's screen is used so that the height fits the display the sheet opens on. Without
    // any screen the pointer is null and the height for an unknown screen applies.
    const QScreen* screen = parent ? parent->window()->screen() : QGuiApplication::primaryScreen();
    setFixedSize(kWidth, windowHeight(screen ? std::optional<int>(screen->availableGeometry().height())
                                             : std::nullopt));
    // The order matters: setTab() and syncBottomBar() use widgets made by build(), and the
    // connection stands before the draft is loaded, so a change signalled while loading already
    // reaches the bottom bar.
    build();
    setTab(Tab::general);
    connect(m_draft.get(), &CloudSettingsDraft::changed, this, &LLMSettingsView::syncBottomBar);

    m_draft->hydrate();
    m_draft->startAutomaticListing();
}

// Covers a window destroyed without passing through done(). The draft is held by shared pointer
// and may outlive the window, so its listing has to be stopped explicitly.
LLMSettingsView::~LLMSettingsView() { m_draft->stopAutomaticListing(); }

void LLMSettingsView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(StyleKit::divider(this));

    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("settingsBody"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setWidgetResizable(true);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_body);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    // The three tabs sit in one column and exist from the start; setTab() hides two of them, and
    // hidden widgets take no room in the layout. Edits in a tab therefore survive switching.
    m_general = new GeneralSettingsTab(m_tagCount, m_lang, ThemeStore::shared(), CanvasSkinStore::shared(),
                                       CanvasDensityStore::shared(), LanguageStore::shared(), content);
    stack->addWidget(m_general);
    m_tags = new TagWeightSettingsView(TagWeightStore::shared(), m_lang, content);
    stack->addWidget(m_tags);
    m_ai = new AIEngineTab(m_draft, m_lang, content);
    stack->addWidget(m_ai);
    stack->addStretch(1);
    m_body->setWidget(content);
    column->addWidget(m_body, 1);

    column->addWidget(StyleKit::divider(this));
    column->addWidget(buildBottomBar());
}

QWidget* LLMSettingsView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);
    auto* title = new QLabel(L10n::t(QStringLiteral("settings.title"), m_lang), header);
    title->setFont(StyleKit::systemFont(22, QFont::Bold));
    layout->addWidget(title);
    m_tabs = new SegmentedControl(header);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    // The handler below casts the index straight to Tab, so these labels must keep the order of
    // the enum: general, tags, ai.
    m_tabs->setItems({L10n::t(QStringLiteral("settings.tabGeneral"), m_lang),
                      L10n::t(QStringLiteral("settings.tabTags"), m_lang),
                      L10n::t(QStringLiteral("settings.tabAI"), m_lang)});
    connect(m_tabs, &SegmentedControl::activated, this, [this](int index) { setTab(static_cast<Tab>(index)); });
    layout->addWidget(m_tabs);
    return header;
}

QWidget* LLMSettingsView::buildBottomBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 12, 24, 12);
    m_cancel = barButton(L10n::t(QStringLiteral("settings.mlx.cancel"), m_lang), bar);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_cancel);
    row->addStretch(1);
    m_test = barButton(L10n::t(QStringLiteral("llm.test"), m_lang), bar);
    connect(m_test, &QPushButton::clicked, this, [this] { m_draft->startTest(); });
    row->addWidget(m_test);
    m_spinner = new BusySpinner(14, bar);
    row->addWidget(m_spinner);
    m_save = barButton(L10n::t(QStringLiteral("llm.save"), m_lang), bar);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &LLMSettingsView::save);
    row->addWidget(m_save);
    return bar;
}

void LLMSettingsView::setTab(Tab tab)
{
    // Stored before the call to syncBottomBar() below, which reads m_tab to decide whether Test
    // and the spinner are shown.
    m_tab = tab;
    m_tabs->setCurrentIndex(static_cast<int>(tab));
    m_general->setVisible(tab == Tab::general);
    m_tags->setVisible(tab == Tab::tags);
    m_ai->setVisible(tab == Tab::ai);
    syncBottomBar();
}

void LLMSettingsView::setLinkOpener(std::function<void(const QUrl&)> opener) { m_ai->setLinkOpener(std::move(opener)); }

void LLMSettingsView::syncBottomBar()
{
    const bool ai = m_tab == Tab::ai;
    m_test->setVisible(ai);
    m_test->setEnabled(m_draft->canTest());
    // The spinner needs both conditions, so a test that is still running while another tab is open
    // shows it again on return to the AI tab.
    m_spinner->setVisible(ai && m_draft->testing());
}

void LLMSettingsView::save()
{
    // A refused save keeps the window open with the draft as it stands, so the user can correct it
    // and try again.
    if (m_draft->save()) {
        accept();
        return;
    }
    // The refusal stands in the AI tab's status line: show it there.
    setTab(Tab::ai);
}

// QDialog routes accept(), reject(), Escape and the window's close button through done(), which
// makes it the common place to stop the listing on the way out.
void LLMSettingsView::done(int result)
{
    m_draft->stopAutomaticListing();
    QDialog::done(result);
}
