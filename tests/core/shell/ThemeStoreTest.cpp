/*
 * Checks how the theme choice is stored and how it becomes a light or dark appearance. The first
 * tests plant text in Defaults and see which mode ThemeStore reads and what it writes back. The
 * later ones hand it a fake system appearance, whose answer they flip during the test to see when
 * it is taken into account. A fixed mode decides by itself; system mode keeps an appearance
 * already in use and does not follow the desktop live.
 */
#include "shell/ThemeStore.h"

#include "foundation/Defaults.h"

#include "FakeSystemAppearance.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kKey = QStringLiteral("plivet.themeMode");

// Gives the tests direct access to the stored text, so they can plant values that are no valid
// mode and see whether a write took place.
class ThemeStoreTest : public TempHomeTest {
protected:
    std::optional<QString> stored() { return Defaults::shared().string(kKey); }
    void store(const QString& raw) { Defaults::shared().setString(kKey, raw); }
};

TEST(ThemeMode, RawValuesAreExact)
{
    EXPECT_EQ(ThemeModes::allCases(), (QList<ThemeMode>{ThemeMode::system, ThemeMode::dark, ThemeMode::light}));
    for (ThemeMode mode : ThemeModes::allCases()) EXPECT_EQ(ThemeModes::fromRawValue(ThemeModes::rawValue(mode)), mode);
    EXPECT_EQ(ThemeModes::rawValue(ThemeMode::dark), QStringLiteral("dark"));
    // Matching is exact, so "Dark" is no mode although "dark" is one.
    for (const char* raw : {"Dark", "LIGHT", "", "auto"})
        EXPECT_EQ(ThemeModes::fromRawValue(QString::fromLatin1(raw)), std::nullopt) << raw;
}

TEST_F(ThemeStoreTest, ReadsTheStoredChoiceWithoutWriting)
{
    struct Case {
        std::optional<QString> stored;
        ThemeMode expected;
    };
    // A missing key and any text that is not an exact mode name both fall back to system.
    const Case cases[] = {
        {std::nullopt, ThemeMode::system},     {QStringLiteral("dark"), ThemeMode::dark},
        {QStringLiteral("light"), ThemeMode::light}, {QStringLiteral("system"), ThemeMode::system},
        {QStringLiteral("Dark"), ThemeMode::system}, {QStringLiteral("night"), ThemeMode::system},
    };
    for (const Case& c : cases) {
        // No stored choice is set up by removing the key, which keeps a row independent of the
        // value left by the one before.
        if (c.stored)
            store(*c.stored);
        else
            Defaults::shared().remove(kKey);
        ThemeStore themes;
        EXPECT_EQ(themes.mode(), c.expected) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        // The static reader must give the same answer as a constructed store.
        EXPECT_EQ(ThemeStore::storedMode(), c.expected);
        // Nothing is written at creation: an unrecognised text stays until the first assignment.
        EXPECT_EQ(stored(), c.stored);
    }
    // A value that is not text at all.
    Defaults::shared().setBool(kKey, true);
    EXPECT_EQ(ThemeStore().mode(), ThemeMode::system);
}

TEST_F(ThemeStoreTest, EveryAssignmentWritesAndAnnounces)
{
    store(QStringLiteral("light"));
    ThemeStore themes;
    int announced = 0;
    QObject::connect(&themes, &ThemeStore::modeChanged, [&](ThemeMode) { ++announced; });

    themes.setMode(ThemeMode::dark);
    EXPECT_EQ(stored(), QStringLiteral("dark"));
    EXPECT_EQ(announced, 1);

    // The same value again still writes and still announces.
    Defaults::shared().remove(kKey);
    // The key was just removed, so finding "dark" again proves a real write even though the mode
    // did not change.
    themes.setMode(ThemeMode::dark);
    EXPECT_EQ(stored(), QStringLiteral("dark"));
    EXPECT_EQ(announced, 2);

    themes.setMode(ThemeMode::system);
    EXPECT_EQ(stored(), QStringLiteral("system"));

    // Dark is chosen for the restart because system would also be the result if nothing had been
    // stored.
    themes.setMode(ThemeMode::dark);
    // A restart reads the choice back.
    Defaults::resetShared();
    EXPECT_EQ(ThemeStore().mode(), ThemeMode::dark);
}

TEST_F(ThemeStoreTest, FixedModesIgnoreTheSystem)
{
    // The test keeps its own pointer to the fake so it can flip the answer later. Each fixed mode
    // is checked against a system that says the opposite.
    auto appearance = std::make_shared<FakeSystemAppearance>(true);
    ThemeStore themes;
    themes.setSystemAppearance(appearance);
    themes.setMode(ThemeMode::light);
    EXPECT_FALSE(themes.resolvedDark());
    appearance->dark = false;
    themes.setMode(ThemeMode::dark);
    EXPECT_TRUE(themes.resolvedDark());
}

TEST_F(ThemeStoreTest, SystemModeKeepsTheAppearanceOfTheLaunch)
{
    auto appearance = std::make_shared<FakeSystemAppearance>(true);
    ThemeStore themes;
    themes.setSystemAppearance(appearance);
    ASSERT_EQ(themes.mode(), ThemeMode::system);
    EXPECT_TRUE(themes.resolvedDark());
    // The system turns light during the run: the program stays dark until the next start.
    appearance->dark = false;
    EXPECT_TRUE(themes.resolvedDark());

    // Receives the same fake after the flip and so starts out light, while the first store, still
    // alive, stays dark.
    ThemeStore nextStart;
    nextStart.setSystemAppearance(appearance);
    EXPECT_FALSE(nextStart.resolvedDark());
}

TEST_F(ThemeStoreTest, BackToSystemKeepsTheLastFixedAppearance)
{
    // Going back to system does not ask the desktop again. The fake says the opposite both times:
    // light while the dark appearance is kept, then dark while the light one is kept.
    auto appearance = std::make_shared<FakeSystemAppearance>(false);
    store(QStringLiteral("dark"));
    ThemeStore themes;
    themes.setSystemAppearance(appearance);
    themes.setMode(ThemeMode::system);
    EXPECT_TRUE(themes.resolvedDark());

    themes.setMode(ThemeMode::light);
    appearance->dark = true;
    themes.setMode(ThemeMode::system);
    EXPECT_FALSE(themes.resolvedDark());
}

TEST_F(ThemeStoreTest, WithoutADesktopAnswerTheSystemCountsAsLight)
{
    // No appearance source is set and nothing is stored, so the mode is system with nobody to ask.
    ThemeStore themes;
    EXPECT_FALSE(themes.resolvedDark());
}

}  // namespace
