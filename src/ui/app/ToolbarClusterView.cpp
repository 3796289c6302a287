/*
 * Builds a fixed-size row of icon buttons from a table, with a text button for the language menu
 * at its end. Clicks go out to the menu state, the theme store or the language store. Changes come
 * back as signals: a theme or palette change redraws the icons, and a weaving change enables or
 * disables the weave button. The button texts are set once, while the row is built, whereas the
 * language menu is filled anew whenever it is opened or asked for.
 */
#include "app/ToolbarClusterView.h"

#include "app/AppAppearance.h"
#include "app/CapsuleChrome.h"
#include "dreams/DreamEngine.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace {

constexpr int kIconSize = 16;
constexpr int kButtonSize = 26;

struct ItemText {
    ToolbarClusterView::Item item;
    const char* labelKey;
    const char* symbol;
    const char* tooltipKey;
};

// The rows must stand in the order of the Item enum: buttons are appended in this order and
// button() finds them by the enum's value. A row out of place would give a button another one's
// action.
const ItemText kItems[] = {
    {ToolbarClusterView::Rescan, "toolbar.rescan", "arrow.clockwise", "toolbar.rescan"},
    {ToolbarClusterView::Import, "toolbar.import", "square.and.arrow.down", "toolbar.import"},
    {ToolbarClusterView::OpenVault, "toolbar.openVault", "folder", "toolbar.openVaultHelp"},
    {ToolbarClusterView::Weave, "toolbar.weave", "moon.stars", "toolbar.weave"},
    {ToolbarClusterView::Appearance, "theme.title", "circle.lefthalf.filled", "theme.title"},
    {ToolbarClusterView::Settings, "toolbar.settings", "gearshape", "toolbar.settings"},
};

// The language menu's label: the native name of the language in a capsule of its own.
class LanguageButton : public QToolButton {
public:
    explicit LanguageButton(QWidget* parent) : QToolButton(parent)
    {
        setFont(StyleKit::systemFont(13, QFont::Medium));
        setPopupMode(QToolButton::InstantPopup);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setAutoRaise(true);
        setCursor(Qt::ArrowCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Leaves 10 pixels at each side and 4 above and below: a text 40 wide in a font 16 high
        // gives 60 by 24.
        return {fm.horizontalAdvance(text()) + 2 * 10, fm.height() + 2 * 4};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Replaces the style's drawing altogether, so no menu arrow and no hover or pressed look
    // appears. The colours are read at each paint, so a repaint is enough to follow the theme.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        CapsuleChrome::paintCapsule(p, rect(), ThemeStore::shared().resolvedDark());
        p.setPen(AppAppearance::palette(ThemeStore::shared().resolvedDark()).color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

ToolbarClusterView::ToolbarClusterView(LanguageStore& language, ThemeStore& theme, DreamEngine& dreams,
                                       MenuState& menu, QWidget* parent)
    : QWidget(parent), m_language(language), m_theme(theme), m_dreams(dreams), m_menu(menu)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The buttons must exist before the refresh methods run: button() gives null for a missing
    // entry, and refreshWeave() uses its result unchecked.
    buildButtons();
    connect(&m_theme, &ThemeStore::modeChanged, this, [this] {
        refreshIcons();
        // Repaints the language button too, which lies on this widget and picks its colours while
        // painting.
        update();
    });
    connect(&m_dreams, &DreamEngine::weavingChanged, this, [this] { refreshWeave(); });
}

AppLanguage ToolbarClusterView::lang() const { return m_language.language(); }

void ToolbarClusterView::buildButtons()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->setSizeConstraint(QLayout::SetFixedSize);

    for (const ItemText& entry : kItems) {
        auto* b = new QToolButton(this);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        b->setIconSize(QSize(kIconSize, kIconSize));
        b->setFixedSize(kButtonSize, kButtonSize);
        // Reached with the Tab key, but a click does not take the keyboard focus from where the
        // user is working.
        b->setFocusPolicy(Qt::TabFocus);
        // Kept on the button so that refreshIcons() can draw the same symbol again in another
        // colour.
        b->setProperty("symbol", QString::fromLatin1(entry.symbol));
        const QString label = L10n::t(QString::fromLatin1(entry.labelKey), lang());
        b->setText(StyleKit::buttonText(label));
        b->setAccessibleName(label);
        b->setToolTip(L10n::t(QString::fromLatin1(entry.tooltipKey), lang()));
        row->addWidget(b, 0, Qt::AlignVCenter);
        m_buttons.append(b);
    }

    connect(button(Rescan), &QToolButton::clicked, this, [this] { m_menu.setRescanRequested(true); });
    connect(button(Import), &QToolButton::clicked, this, [this] { m_menu.setImportRequested(true); });
    connect(button(OpenVault), &QToolButton::clicked, this, [this] { m_menu.setOpenVaultRequested(true); });
    connect(button(Weave), &QToolButton::clicked, this, [this] { m_menu.setWeaveRequested(true); });
    // Between the two fixed appearances; from "system" to the opposite of what shows now.
    connect(button(Appearance), &QToolButton::clicked, this,
            [this] { m_theme.setMode(m_theme.resolvedDark() ? ThemeMode::light : ThemeMode::dark); });
    connect(button(Settings), &QToolButton::clicked, this, [this] { m_menu.setSettingsRequested(true); });

    m_languageButton = new LanguageButton(this);
    m_languageButton->setText(StyleKit::buttonText(AppLanguages::nativeName(lang())));
    m_languageButton->setToolTip(m_language.currentLanguageTitle());
    m_languageButton->setAccessibleName(L10n::t(QStringLiteral("lang.label"), lang()));
    m_languageMenu = new QMenu(m_languageButton);
    m_languageButton->setMenu(m_languageMenu);
    // Filling the menu just before it shows keeps its marks in step with the language store.
    connect(m_languageMenu, &QMenu::aboutToShow, this, [this] { rebuildLanguageMenu(); });
    row->addWidget(m_languageButton, 0, Qt::AlignVCenter);

    rebuildLanguageMenu();
    refreshIcons();
    // The signal reports later changes only, so a weave already running is picked up here.
    refreshWeave();
}

void ToolbarClusterView::refreshIcons()
{
    // The text colour of the appearance the theme resolves to, also while the palette is still
    // on its way to the widgets.
    const QColor color = StyleKit::primary(AppAppearance::palette(m_theme.resolvedDark()), 0.85);
    // The colour is drawn into the icon, so each change of appearance needs new icons.
    for (QToolButton* b : std::as_const(m_buttons))
        b->setIcon(SystemSymbol::icon(b->property("symbol").toString(), kIconSize, color));
}

void ToolbarClusterView::refreshWeave() { button(Weave)->setEnabled(!m_dreams.weaving()); }

QMenu* ToolbarClusterView::languageMenu()
{
    // Rebuilt here as well, since a caller may look at the items without opening the menu.
    rebuildLanguageMenu();
    return m_languageMenu;
}

void ToolbarClusterView::rebuildLanguageMenu()
{
    // Deletes the old actions along with their connections, so a QAction pointer taken from this
    // menu must not be kept past a rebuild.
    m_languageMenu->clear();
    // The marks always show what this run uses; a new choice waits for the next start.
    QAction* system = m_languageMenu->addAction(StyleKit::buttonText(m_language.systemEntryTitle()));
    system->setCheckable(true);
    system->setChecked(m_language.isSystemDefault());
    connect(system, &QAction::triggered, this, [this] { m_language.useSystemLanguage(); });
    m_languageMenu->addSeparator();
    for (const AppLanguage candidate : AppLanguages::allCases()) {
        QAction* item = m_languageMenu->addAction(StyleKit::buttonText(AppLanguages::nativeName(candidate)));
        item->setCheckable(true);
        // While the system's language is followed, only the system entry is marked, even though
        // language() also names one of the candidates.
        item->setChecked(!m_language.isSystemDefault() && m_language.language() == candidate);
        item->setData(static_cast<int>(candidate));
        // Captures the candidate by value, since the loop variable is gone by the time of the
        // click. The click flips the item's own mark as well; the next rebuild sets it from the
        // store again.
        connect(item, &QAction::triggered, this, [this, candidate] { m_language.setLanguage(candidate); });
    }
}

void ToolbarClusterView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Icons do not follow a palette by themselves, so they are drawn again here.
    if (event->type() == QEvent::PaletteChange) refreshIcons();
}

// The layout's hint is the widget's real size under the fixed size policy; without a layout the
// base class answers.
QSize ToolbarClusterView::sizeHint() const { return layout() ? layout()->sizeHint() : QWidget::sizeHint(); }
