/*
 * Checks the text ByteCount::file gives for a number of bytes, first over the unit boundaries and
 * then with the number formats of other locales.
 */
#include "foundation/ByteCount.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteCount, DecimalFileSizes)
{
    // Units step by 1000, and kilobytes are rounded to whole numbers: 1499 gives 1 KB and 1500
    // gives 2 KB. Larger units may keep decimals, without trailing zeros.
    const std::pair<qint64, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},  // rounds into the next unit
        {4'700'000, "4.7 MB"},
        {12'000'000, "12 MB"},
        {2'300'000'000, "2.3 GB"},
        {2'345'678'901, "2.35 GB"},
        {8'700'000'000, "8.7 GB"},
        {1'250'000'000'000, "1.25 TB"},
        {-2'000, "-2 KB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(ByteCount::file(bytes), text) << bytes;
}

TEST(ByteCount, TheNumberFollowsTheLocale)
{
    EXPECT_EQ(ByteCount::file(2'300'000'000, QLocale(QLocale::German)), "2,3 GB");
    EXPECT_EQ(ByteCount::file(2'300'000'000, QLocale(QLocale::Japanese)), "2.3 GB");
    // The unit stays GB in French too; the locale affects only the number.
    EXPECT_EQ(ByteCount::file(2'000'000'000, QLocale(QLocale::French)), "2 GB");
}

}  // namespace
