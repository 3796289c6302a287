#include "assistant/MoneyParser.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

static void PrintTo(const MoneyAmount& a, std::ostream* os)
{
    *os << a.value << ' ' << a.currency.toStdString() << " \"" << a.raw.toStdString() << "\" @" << a.location;
}

namespace {

using namespace Qt::StringLiterals;

TEST(MoneyParser, FindsAmountsByTheirMarkers)
{
    const std::pair<QString, QList<MoneyAmount>> table[] = {
        {u"¥1,234.50"_s, {{1234.5, u"CNY"_s, u"¥1,234.50"_s, 0}}},
        {u"总计 3,000 元"_s, {{3000, u"CNY"_s, u"3,000 元"_s, 3}}},
        {u"5 块"_s, {{5, u"CNY"_s, u"5 块"_s, 0}}},
        {u"US$ 12.5 and €7"_s, {{12.5, u"USD"_s, u"US$ 12.5"_s, 0}, {7, u"EUR"_s, u"€7"_s, 13}}},
        // A longer marker of a later rule keeps its number from the shorter marker's rule.
        {u"HK$100"_s, {{100, u"HKD"_s, u"HK$100"_s, 0}}},
        {u"NT$ 100"_s, {{100, u"TWD"_s, u"NT$ 100"_s, 0}}},
        {u"A$100 S$100 C$100"_s,
         {{100, u"AUD"_s, u"A$100"_s, 0}, {100, u"SGD"_s, u"S$100"_s, 6}, {100, u"CAD"_s, u"C$100"_s, 12}}},
        {u"JP¥100"_s, {{100, u"JPY"_s, u"JP¥100"_s, 0}}},
        {u"US$100 $100 ¥100"_s,
         {{100, u"USD"_s, u"US$100"_s, 0}, {100, u"USD"_s, u"$100"_s, 7}, {100, u"CNY"_s, u"¥100"_s, 12}}},
        {u"￥100"_s, {{100, u"CNY"_s, u"￥100"_s, 0}}},  // shared by two rules: the earlier wins
        {u"100円"_s, {{100, u"JPY"_s, u"100円"_s, 0}}},
        {u"$5 USD"_s, {{5, u"USD"_s, u"$5"_s, 0}}},      // the prefix form first, the number once
        {u"$100元"_s, {{100, u"CNY"_s, u"100元"_s, 1}}},  // the first rule that matches
        {u"100 dollars, 100 pounds"_s, {{100, u"USD"_s, u"100 dollars"_s, 0}, {100, u"GBP"_s, u"100 pounds"_s, 13}}},
        {u"100 Dollars or 100 usd"_s, {}},
        {u"1234.567元"_s, {{567, u"CNY"_s, u"567元"_s, 5}}},  // at most two decimals before the marker
        {u"1,23 元"_s, {{23, u"CNY"_s, u"23 元"_s, 2}}},
        {u"12345 USD"_s, {{12345, u"USD"_s, u"12345 USD"_s, 0}}},
        {u"1,234,567 EUR"_s, {{1234567, u"EUR"_s, u"1,234,567 EUR"_s, 0}}},
        {u"5万元"_s, {}},
        {u"page 12, 2024"_s, {}},
        {u"１００元"_s, {}},  // matched by \d, refused as no ASCII decimal
        {u"😀$5"_s, {{5, u"USD"_s, u"$5"_s, 2}}},  // UTF-16 offsets
        {u"付款 ₩5000 与 20 欧元"_s, {{5000, u"KRW"_s, u"₩5000"_s, 3}, {20, u"EUR"_s, u"20 欧元"_s, 11}}},
        {u""_s, {}},
    };
    for (const auto& [text, expected] : table) EXPECT_EQ(MoneyParser::parse(text), expected) << text.toStdString();
}

}  // namespace
