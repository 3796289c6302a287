/*
 * Tests the toolbar cluster by clicking its buttons and triggering its language menu, then reading
 * the menu state, the theme store and the stored defaults. The fixture's make() builds the stores
 * and then the view that refers to them, and each fixture test calls it before using the view.
 * Request buttons raise flags in the menu state, whereas the appearance button changes the theme
 * directly and the language menu records a choice for a later run. The last tests cover the
 * helpers for icons, reduced motion and dark palettes, which need no fixture.
 */
#include "app/ToolbarClusterView.h"

#include "FakeStores.h"
#include "FakeSystemAppearance.h"
#include "TempHome.h"

#include "dreams/DreamEngine.h"
#include "foundation/Defaults.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "shell/MenuState.h"
#include "shell/ThemeStore.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

class ToolbarClusterViewTest : public TempHomeTest {
protected:
    // The stores are made after the settings the test writes.
    void make(std::optional<QString> storedLanguage = std::nullopt, bool systemDark = false)
    {
        // Without an argument the setting stays absent, which is how a test gets a language store
        // that follows the system.
        if (storedLanguage) Defaults::shared().setString(QStringLiteral("appLanguage"), *storedLanguage);
        language = std::make_unique<LanguageStore>();
        offer = std::make_shared<RecordingRelaunchOffer>();
        // The recording offer notes that a relaunch was proposed, so a test can count the
        // proposals.
        language->setRelaunchOffer(offer);
        theme = std::make_unique<ThemeStore>();
        // A fake system appearance makes the result independent of the desktop the tests run on.
        theme->setSystemAppearance(std::make_shared<FakeSystemAppearance>(systemDark));
        menu = std::make_unique<MenuState>();
        // The view is declared after the stores it refers to, so it is also destroyed before them.
        view = std::make_unique<ToolbarClusterView>(*language, *theme, dreams, *menu);
    }

    // Returns a list and not one action, so that a second check mark shows up as a wrong size.
    QList<QAction*> checked()
    {
        QList<QAction*> result;
        for (QAction* a : view->languageMenu()->actions())
            if (a->isChecked()) result.append(a);
        return result;
    }

    DreamEngine dreams;
    std::unique_ptr<LanguageStore> language;
    std::shared_ptr<RecordingRelaunchOffer> offer;
    std::unique_ptr<ThemeStore> theme;
    std::unique_ptr<MenuState> menu;
    std::unique_ptr<ToolbarClusterView> view;
};

TEST_F(ToolbarClusterViewTest, ButtonsRaiseTheirRequestFlags)
{
    make(u("en"));
    struct Case {
        ToolbarClusterView::Item item;
        // A pointer to the flag's getter lets one loop serve five buttons. The extra parentheses
        // in the calls below are needed because a call binds more tightly than the member-pointer
        // operator.
        bool (MenuState::*flag)() const;
    };
    const Case cases[] = {
        {ToolbarClusterView::Rescan, &MenuState::rescanRequested},
        {ToolbarClusterView::Import, &MenuState::importRequested},
        {ToolbarClusterView::OpenVault, &MenuState::openVaultRequested},
        {ToolbarClusterView::Weave, &MenuState::weaveRequested},
        {ToolbarClusterView::Settings, &MenuState::settingsRequested},
    };
    for (const Case& c : cases) {
        // Shows that the flag was down until this click, so an earlier button raising it would be
        // noticed.
        EXPECT_FALSE(((*menu).*c.flag)());
        QTest::mouseClick(view->button(c.item), Qt::LeftButton);
        EXPECT_TRUE(((*menu).*c.flag)()) << c.item;
    }
}

TEST_F(ToolbarClusterViewTest, TextsAndTooltipsFollowTheRunsLanguage)
{
    make(u("ja"));
    EXPECT_EQ(view->button(ToolbarClusterView::Rescan)->toolTip(), u("再スキャン"));
    EXPECT_EQ(view->button(ToolbarClusterView::Rescan)->accessibleName(), u("再スキャン"));
    EXPECT_EQ(view->button(ToolbarClusterView::OpenVault)->toolTip(),
              L10n::t(u("toolbar.openVaultHelp"), AppLanguage::ja));
    EXPECT_EQ(view->button(ToolbarClusterView::Appearance)->toolTip(), L10n::t(u("theme.title"), AppLanguage::ja));
    // The button shows the language's own name, and the accessible name says what the button is
    // for.
    EXPECT_EQ(view->languageButton()->text(), u("日本語"));
    EXPECT_EQ(view->languageButton()->accessibleName(), L10n::t(u("lang.label"), AppLanguage::ja));
    EXPECT_EQ(view->languageButton()->toolTip(), u("日本語"));
}

TEST_F(ToolbarClusterViewTest, WeaveIsDisabledWhileADreamIsWoven)
{
    make(u("en"));
    EXPECT_TRUE(view->button(ToolbarClusterView::Weave)->isEnabled());
    // The engine's state is set directly, without weaving a dream; the button has to follow the
    // change in both directions.
    dreams.setWeaving(true);
    EXPECT_FALSE(view->button(ToolbarClusterView::Weave)->isEnabled());
    dreams.setWeaving(false);
    EXPECT_TRUE(view->button(ToolbarClusterView::Weave)->isEnabled());
}

TEST_F(ToolbarClusterViewTest, AppearanceToggleGoesBetweenTheFixedAppearances)
{
    make(u("en"), /*systemDark=*/true);
    // Starting from System matters: the first click has to leave it for the opposite of the dark
    // appearance in effect, which is Light. Later clicks alternate between Dark and Light and do
    // not return to System.
    ASSERT_EQ(theme->mode(), ThemeMode::system);
    QToolButton* toggle = view->button(ToolbarClusterView::Appearance);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(theme->mode(), ThemeMode::light);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(theme->mode(), ThemeMode::dark);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(theme->mode(), ThemeMode::light);
}

TEST_F(ToolbarClusterViewTest, LanguageMenuListsSystemThenNineLanguagesWithOneCheckMark)
{
    make(u("fr"));
    const QList<QAction*> actions = view->languageMenu()->actions();
    // The system entry, a separator and nine languages make eleven, so the language names start at
    // index 2.
    ASSERT_EQ(actions.size(), 11);
    EXPECT_TRUE(actions.at(1)->isSeparator());
    QStringList names;
    for (int i = 2; i < actions.size(); ++i) names.append(actions.at(i)->text());
    EXPECT_EQ(names, (QStringList{u("English"), u("日本語"), u("中文简体"), u("中文繁體"), u("Español"), u("Português"),
                                  u("Français"), u("Deutsch"), u("한국어")}));
    ASSERT_EQ(checked().size(), 1);
    EXPECT_EQ(checked().constFirst()->text(), u("Français"));
    EXPECT_EQ(view->languageButton()->text(), u("Français"));
}

TEST_F(ToolbarClusterViewTest, FollowingAGermanSystemChecksTheSystemEntryAndIgnoresDeutsch)
{
    // Must be in place before make(), which builds the language store with no stored choice to
    // override the system's German.
    SystemLanguagesInstalled german({u("de-DE")});
    make();
    ASSERT_TRUE(language->isSystemDefault());
    EXPECT_EQ(view->languageButton()->text(), u("Deutsch"));
    QList<QAction*> marks = checked();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.constFirst()->text(), u("System folgen (Deutsch)"));

    auto item = [&](const QString& name) {
        for (QAction* a : view->languageMenu()->actions())
            if (a->text() == name) return a;
        // The cast gives both returns of the lambda the same type; a bare nullptr would not
        // compile.
        return static_cast<QAction*>(nullptr);
    };
    item(u("Deutsch"))->trigger();
    // German is already in effect through the system, so choosing it stores nothing and proposes
    // no relaunch.
    EXPECT_FALSE(Defaults::shared().string(QStringLiteral("appLanguagePending")).has_value());
    EXPECT_TRUE(offer->asked.isEmpty());

    item(u("Français"))->trigger();
    // French differs from the running language, so it is stored as pending and a relaunch is
    // proposed once.
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("appLanguagePending")), u("fr"));
    EXPECT_EQ(offer->asked.size(), 1);
    // The mark stays with what this run shows.
    marks = checked();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.constFirst()->text(), u("System folgen (Deutsch)"));
}

}  // namespace

namespace {

// The lightness of the most opaque pixel of a button's icon.
int iconLightness(QToolButton* button)
{
    // A device pixel ratio of 1.0 keeps the image at no more than 16 pixels a side on high-density
    // screens too.
    const QImage image = button->icon().pixmap(QSize(16, 16), 1.0).toImage();
    // Starting below zero makes the first pixel count even when it is fully transparent.
    int bestAlpha = -1;
    int lightness = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Edge pixels are partly transparent, so the most opaque one shows the tint most
            // clearly. On a tie the first one found is kept.
            if (c.alpha() > bestAlpha) {
                bestAlpha = c.alpha();
                lightness = c.lightness();
            }
        }
    return lightness;
}

TEST_F(ToolbarClusterViewTest, IconsAreDrawnInTheTextColourOfTheAppearance)
{
    make(u("en"));
    theme->setMode(ThemeMode::dark);
    // Lightness runs from 0 to 255, so an icon on a dark appearance must be clearly light and,
    // after the switch below, clearly dark. The view is not rebuilt between them, so the icons
    // must be redrawn when the mode changes.
    for (auto item : {ToolbarClusterView::Rescan, ToolbarClusterView::Weave, ToolbarClusterView::Settings})
        EXPECT_GT(iconLightness(view->button(item)), 180) << item;
    theme->setMode(ThemeMode::light);
    for (auto item : {ToolbarClusterView::Rescan, ToolbarClusterView::Weave, ToolbarClusterView::Settings})
        EXPECT_LT(iconLightness(view->button(item)), 80) << item;
}

}  // namespace

#include "app/DesktopAppearance.h"
#include "app/ReducedMotion.h"
#include "widgets/SystemSymbol.h"

namespace {

TEST_F(ToolbarClusterViewTest, EveryButtonHasAnIcon)
{
    make(u("en"));
    // Appearance is included here although it raises no request flag.
    for (auto item : {ToolbarClusterView::Rescan, ToolbarClusterView::Import, ToolbarClusterView::OpenVault,
                      ToolbarClusterView::Weave, ToolbarClusterView::Appearance, ToolbarClusterView::Settings})
        EXPECT_FALSE(view->button(item)->icon().pixmap(16, 16).isNull()) << item;
}

TEST(SystemSymbol, DesktopNamesWithBundledDrawingsBehind)
{
    EXPECT_EQ(SystemSymbol::freedesktopName(u("arrow.clockwise")), u("view-refresh-symbolic"));
    // A symbol without a desktop name gives an empty string, yet the next check still expects an
    // icon for it.
    EXPECT_EQ(SystemSymbol::freedesktopName(u("circle.lefthalf.filled")), QString());
    // Without a theme icon the bundled drawing is used; unknown names give nothing.
    EXPECT_FALSE(SystemSymbol::icon(u("circle.lefthalf.filled"), 16, Qt::black).isNull());
    EXPECT_TRUE(SystemSymbol::icon(u("no.such.symbol"), 16, Qt::black).isNull());
    const QImage tinted = SystemSymbol::icon(u("gearshape"), 16, QColor(255, 0, 0)).pixmap(16, 16).toImage();
    bool red = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor c = tinted.pixelColor(x, y);
            // Nearly opaque pixels alone are judged, since blended edges would blur the colour.
            // One clearly red pixel is enough.
            if (c.alpha() > 200) red = red || (c.red() > 200 && c.green() < 40 && c.blue() < 40);
        }
    EXPECT_TRUE(red);
}

TEST(ReducedMotion, TheEnvironmentDecidesWhenSet)
{
    // The environment is shared by the whole process, so the value is kept and put back at the
    // end.
    const QByteArray saved = qgetenv("PLIVET_REDUCED_MOTION");
    qputenv("PLIVET_REDUCED_MOTION", "1");
    EXPECT_TRUE(ReducedMotion::isOn());
    qputenv("PLIVET_REDUCED_MOTION", "0");
    EXPECT_FALSE(ReducedMotion::isOn());
    // An unset variable reads as an empty array, so it is removed again instead of being left as
    // "1" or "0".
    if (saved.isEmpty())
        qunsetenv("PLIVET_REDUCED_MOTION");
    else
        qputenv("PLIVET_REDUCED_MOTION", saved);
}

TEST(DesktopAppearance, APaletteIsDarkWhenItsWindowIsDarkerThanItsText)
{
    // Both roles are set explicitly, because a default palette would bring in the running
    // desktop's colours. Here a window at 240 with black text counts as light, and a window at 30
    // with text at 230 as dark.
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    EXPECT_FALSE(DesktopAppearance::isDarkPalette(light));
    EXPECT_TRUE(DesktopAppearance::isDarkPalette(dark));
}

}  // namespace
