/*
 * Checks a main window without the chrome hook for its title, default size and least size, and
 * that the bundled fonts load.
 */
#include "app/AppFonts.h"
#include "app/MainWindow.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

TEST(MainWindow, TitleAndSizes)
{
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Plivet"));
    EXPECT_EQ(window.size(), QSize(1280, 800));
    window.resize(400, 300);
    EXPECT_EQ(window.size(), QSize(980, 640));  // cannot shrink below the minimum
}

TEST(AppFonts, RegistersSora)
{
    // Comes first, since families() lists only fonts already registered.
    ASSERT_TRUE(AppFonts::registerBundledFonts());
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Sora")));
}

}  // namespace
