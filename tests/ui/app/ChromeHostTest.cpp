/*
 * Drives the window chrome through the shared veil and theme: each fixture test starts with a
 * veiled MainWindow that has the hook installed, then changes the veil, the size, the title bar
 * height, the theme or the focus and looks at the header row, the cluster or the pixels. Veil,
 * theme and cluster accessory are reached through static calls and outlive a single test, so the
 * fixture raises the veil before building the window and puts veil and light mode back at the end.
 * The last two tests check field styling and capsule colours without that window.
 */
#include "app/AppAppearance.h"
#include "app/CapsuleChrome.h"
#include "app/ChromeHost.h"
#include "app/ChromeTextField.h"
#include "app/FocusRingStripper.h"
#include "app/MainWindow.h"
#include "app/TitlebarVeil.h"
#include "app/ToolbarClusterView.h"
#include "app/WindowChromeInstaller.h"
#include "shell/ThemeStore.h"

#include "TempHome.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// A main window with the chrome hook, the shared veil raised again afterwards.
class ChromeHostTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // Must come before install(), so that the hook meets a window that is already veiled.
        TitlebarVeil::shared().setHidden(true);
        window = std::make_unique<MainWindow>();
        host = WindowChromeInstaller::install(window.get(), TitlebarVeil::shared());
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, so that raising the veil and resetting the theme no longer act on
        // it.
        window.reset();
        TitlebarVeil::shared().setHidden(true);
        ThemeStore::shared().setMode(ThemeMode::light);
    }

    std::unique_ptr<MainWindow> window;
    // Comes from install(); TearDown neither deletes nor clears it.
    ChromeHost* host = nullptr;
};

TEST_F(ChromeHostTest, VeiledWindowHasItsTitleButNoHeaderRowAndChecksAgain)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Plivet Desktop"));
    EXPECT_FALSE(window->headerRow()->isVisible());
    EXPECT_EQ(ChromeHost::clusterAccessory(), nullptr);
    // While the veil is up a further check stays scheduled.
    EXPECT_TRUE(host->recheckPending());

    // Something shows the header row: the next layout pass hides it again.
    window->headerRow()->setVisible(true);
    // A real size change from the default 1280 × 800, and above the 980 × 640 minimum, so it does
    // cause a layout pass.
    window->resize(1100, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->headerRow()->isVisible());
}

TEST_F(ChromeHostTest, LoweringTheVeilShowsTheHeaderRowWithTheClusterAndEndsTheChecks)
{
    TitlebarVeil::shared().setHidden(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->headerRow()->isVisible());
    // The accessory was null under the veil, so lowering the veil is what builds it.
    QWidget* cluster = ChromeHost::clusterAccessory();
    ASSERT_NE(cluster, nullptr);
    EXPECT_TRUE(cluster->isVisible());
    EXPECT_TRUE(window->headerRow()->isAncestorOf(cluster));
    EXPECT_NE(cluster->findChild<ToolbarClusterView*>(), nullptr);
    EXPECT_NE(cluster->findChild<CapsuleChrome*>(), nullptr);
    // No window manager offscreen: the cluster is 38 high and at least 280 wide.
    EXPECT_EQ(cluster->height(), 38);
    EXPECT_GE(cluster->width(), ChromeHost::kClusterWidth);
    // The cluster sits at the right end of the row.
    EXPECT_GT(cluster->mapTo(window.get(), QPoint(0, 0)).x(), window->width() / 2);

    // A pending check finds the veil lowered and schedules nothing more.
    QTest::qWait(ChromeHost::kRecheckMs + 100);
    // The wait outlasts one interval by 100 ms, so a check scheduled before the veil fell has
    // fired; had it scheduled another, this would still be true.
    EXPECT_FALSE(host->recheckPending());
}

TEST_F(ChromeHostTest, TheClusterIsRebuiltOnlyWhenTheTitleBarHeightChangesByAPixelOrMore)
{
    struct Step {
        double titlebar;
        bool rebuilt;
        double clusterHeight;
    };
    // A height under 24 becomes 38, and the result is compared with the height last built, not the
    // one last asked for. 28.6 is 0.6 from 28, so the cluster stays; 29.5 is 1.5 from 28 and
    // rebuilds, although it is only 0.9 from 28.6. 20 becomes 38 and rebuilds; 0 becomes 38 again
    // and changes nothing.
    const Step steps[] = {{28, true, 28}, {28.6, false, 28}, {29.5, true, 29.5}, {20, true, 38}, {0, false, 38}};
    QWidget* previous = nullptr;
    for (const Step& step : steps) {
        ChromeHost::installTitlebarCluster(window.get(), step.titlebar);
        QWidget* now = ChromeHost::clusterAccessory();
        ASSERT_NE(now, nullptr);
        // A rebuild shows as a new pointer. As previous starts null, the first step counts as
        // rebuilt.
        EXPECT_EQ(now != previous, step.rebuilt) << step.titlebar;
        EXPECT_DOUBLE_EQ(ChromeHost::builtClusterHeight(), step.clusterHeight) << step.titlebar;
        // Widgets have whole-pixel heights: 29.5 gives a widget 30 high, while
        // builtClusterHeight() keeps the fraction for the next comparison.
        EXPECT_EQ(now->height(), qRound(step.clusterHeight));
        previous = now;
    }
    // 24 is the least height used as it is.
    EXPECT_EQ(ChromeHost::clusterHeight(24), 24);
    EXPECT_EQ(ChromeHost::clusterHeight(23.9), 38);
}

TEST_F(ChromeHostTest, DarkPaintsWindowAndHeaderBlackLightUsesTheThemesWindowColour)
{
    TitlebarVeil::shared().setHidden(false);
    // Grabs the row anew on every call, so each check sees the pixels of the current theme.
    const auto headerColour = [this] { return window->headerRow()->grab().toImage().pixelColor(3, 3); };
    ThemeStore::shared().setMode(ThemeMode::dark);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(headerColour(), QColor(Qt::black));
    EXPECT_EQ(AppAppearance::current(), true);
    // In dark mode only the window and header must be pure black; the application palette just has
    // to be dark. In light mode all three share one colour.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);

    ThemeStore::shared().setMode(ThemeMode::light);
    EXPECT_EQ(AppAppearance::current(), false);
    EXPECT_EQ(window->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(headerColour(), QApplication::palette().color(QPalette::Window));
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);
}

TEST_F(ChromeHostTest, FocusRingsAreOffEverywhere)
{
    EXPECT_TRUE(FocusRingStripper::isStripped());

    // A focus rectangle draws nothing.
    QImage blank(40, 20, QImage::Format_ARGB32_Premultiplied);
    // Both images start fully transparent, so a single pixel drawn by the style would make them
    // differ.
    blank.fill(Qt::transparent);
    {
        QPainter p(&blank);
        QStyleOptionFocusRect option;
        option.rect = QRect(2, 2, 36, 16);
        option.state = QStyle::State_HasFocus | QStyle::State_Enabled;
        QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p);
    }
    QImage empty(40, 20, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(blank, empty);

    // A text field added to a new dialog later looks the same with and without focus.
    QWidget dialog;
    auto* field = new QLineEdit(QStringLiteral("text"), &dialog);
    field->setReadOnly(true);  // no blinking cursor to tell the two apart
    // Gives the focus somewhere else to be, so the first grab shows the field truly unfocused.
    auto* other = new QLineEdit(&dialog);
    other->move(0, 40);
    dialog.resize(200, 80);
    dialog.show();
    // A widget gets the keyboard focus only in the active window.
    QApplication::setActiveWindow(&dialog);
    other->setFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = field->grab().toImage();
    field->setFocus();
    QCoreApplication::processEvents();
    // Without real focus the two images would match and prove nothing.
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(field->grab().toImage(), unfocused);
}

}  // namespace

namespace {

TEST(ChromeTextField, PlainRoundedFieldInTheTextColourOfTheAppearance)
{
    const auto expected = [](bool dark, double opacity) {
        const QColor c = AppAppearance::palette(dark).color(QPalette::WindowText);
        // Alpha is written from 0 to 255: 0.14 gives 36 and 0.06 gives 15.
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(opacity * 255));
    };
    ThemeStore::shared().setMode(ThemeMode::light);
    QWidget window;
    auto* field = new QLineEdit(&window);
    ChromeTextField::apply(field);
    EXPECT_FALSE(field->hasFrame());
    EXPECT_TRUE(field->styleSheet().contains(QStringLiteral("border-radius: 6px")));
    EXPECT_TRUE(field->styleSheet().contains(QStringLiteral("border: 1px solid ") + expected(false, 0.14)));
    EXPECT_TRUE(field->styleSheet().contains(QStringLiteral("background: ") + expected(false, 0.06)));

    // The border is checked before apply() runs again, so the style sheet has to follow the theme
    // switch by itself.
    ThemeStore::shared().setMode(ThemeMode::dark);
    EXPECT_TRUE(field->styleSheet().contains(QStringLiteral("border: 1px solid ") + expected(true, 0.14)));
    ChromeTextField::apply(field);  // twice is harmless
    EXPECT_TRUE(field->styleSheet().contains(QStringLiteral("background: ") + expected(true, 0.06)));
    // No fixture resets the shared theme here, so the test does it for those that follow.
    ThemeStore::shared().setMode(ThemeMode::light);
}

TEST(CapsuleChrome, FillAndOutlineByAppearance)
{
    // White over dark and black over light. The alphas are opacities times 255, rounded: 0.12 and
    // 0.18 give 31 and 46, 0.08 and 0.16 give 20 and 41.
    const auto dark = CapsuleChrome::colors(true);
    const auto light = CapsuleChrome::colors(false);
    EXPECT_EQ(dark.fill, QColor(255, 255, 255, 31));
    EXPECT_EQ(dark.stroke, QColor(255, 255, 255, 46));
    EXPECT_EQ(light.fill, QColor(0, 0, 0, 20));
    EXPECT_EQ(light.stroke, QColor(0, 0, 0, 41));
}

}  // namespace
