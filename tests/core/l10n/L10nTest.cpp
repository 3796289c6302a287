/*
 * Checks string lookup: an unknown key comes back as its own text, and numbered placeholders are
 * filled from a list.
 */
#include "l10n/L10n.h"

#include <gtest/gtest.h>

namespace {

TEST(L10n, LooksUpFallsBackAndFills)
{
    EXPECT_EQ(L10n::t(QStringLiteral("no.such.key"), AppLanguage::ja), QStringLiteral("no.such.key"));
    EXPECT_EQ(L10n::t(QStringLiteral("lang.systemWith"), AppLanguage::en), QStringLiteral("Follow system ({0})"));
    // Without arguments {0} stays visible; an argument with no placeholder is dropped.
    EXPECT_EQ(L10n::t(QStringLiteral("lang.systemWith"), {QStringLiteral("English"), QStringLiteral("extra")}, AppLanguage::en),
              QStringLiteral("Follow system (English)"));
    EXPECT_EQ(L10n::table(AppLanguage::en).size(), 570);
}

}  // namespace
