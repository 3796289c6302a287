/*
 * Tests how a search text is split into a date range and the words that remain. A table of inputs
 * runs in two time zones against a clock fixed at one moment, so relative phrases have known
 * answers. Ranges are half-open and their bounds are day starts in the clock's zone, apart from
 * the fallback for huge counts, which starts at the current moment. The later tests take what the
 * table cannot show: zone differences, overflow, daylight saving changes, week bounds and the
 * calendar helpers themselves.
 */
#include "VaultTestPrinters.h"

#include "foundation/Clock.h"
#include "vault/DateFilterParser.h"

#include <gtest/gtest.h>

namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

// One row of the table: the input, the range expected from it, and the text left over. Dates carry
// no zone, which lets the same rows serve every zone the test is run with.
struct Case {
    const char16_t* input;
    QDate start;  // null: no range
    // Exclusive, so it is the day after the last one covered. "last 3 weeks" on 15 May goes back
    // 21 days to 24 April and ends on 16 May, which keeps today inside.
    QDate end;
    // The matched text as typed, with its case and inner spaces: "this   month" keeps all three
    // spaces. It is empty when there is no range.
    const char16_t* label;
    // Every recognised phrase is removed even though one alone sets the range: "last 2 weeks last
    // month" leaves nothing. Punctuation around a removed date goes too, so "cats, 2024-03; dogs"
    // becomes "cats dogs".
    const char16_t* cleaned;
};

// Now is Wednesday 15 May 2024, 10:30 local time.
const Case kCases[] = {
    {u"", {}, {}, u"", u""},
    {u"   ", {}, {}, u"", u""},
    {u"invoices last 3 weeks", {2024, 4, 24}, {2024, 5, 16}, u"last 3 weeks", u"invoices"},
    {u"past 10 days scans", {2024, 5, 5}, {2024, 5, 16}, u"past 10 days", u"scans"},
    {u"previous 1 month", {2024, 4, 15}, {2024, 5, 16}, u"previous 1 month", u""},
    {u"last 2 years", {2022, 5, 15}, {2024, 5, 16}, u"last 2 years", u""},
    {u"this   month", {2024, 5, 1}, {2024, 6, 1}, u"this   month", u""},
    {u"THIS MONTH", {2024, 5, 1}, {2024, 6, 1}, u"THIS MONTH", u""},
    {u"Last Week", {2024, 5, 5}, {2024, 5, 12}, u"Last Week", u""},
    {u"this week", {2024, 5, 12}, {2024, 5, 19}, u"this week", u""},
    {u"last year trip", {2023, 1, 1}, {2024, 1, 1}, u"last year", u"trip"},
    {u"last 2 weeks last month", {2024, 5, 1}, {2024, 5, 16}, u"last 2 weeks", u""},
    {u"last month then last 2 weeks", {2024, 5, 1}, {2024, 5, 16}, u"last 2 weeks", u"then"},
    {u"this month this year", {2024, 1, 1}, {2025, 1, 1}, u"this year", u""},  // rightmost match first
    {u"2023 2024 report", {2023, 1, 1}, {2024, 1, 1}, u"2023", u"report"},
    {u"2024-03", {2024, 3, 1}, {2024, 4, 1}, u"2024-03", u""},
    {u"2024/3/5", {2024, 3, 5}, {2024, 3, 6}, u"2024/3/5", u""},
    {u"2024.12", {2024, 12, 1}, {2025, 1, 1}, u"2024.12", u""},
    {u"2024年", {2024, 1, 1}, {2025, 1, 1}, u"2024年", u""},
    {u"20240305", {2024, 1, 1}, {2025, 1, 1}, u"20240305", u""},
    {u"20245", {2024, 1, 1}, {2025, 1, 1}, u"20245", u""},
    {u"2023..2024", {2023, 1, 1}, {2025, 1, 1}, u"2023..2024", u""},
    {u"2024-01~2024-03", {2024, 1, 1}, {2024, 4, 1}, u"2024-01~2024-03", u""},
    {u"2024-01-10\u20142024-01-20", {2024, 1, 10}, {2024, 1, 21}, u"2024-01-10\u20142024-01-20", u""},
    {u"2024.1至2024.2", {2024, 1, 1}, {2024, 3, 1}, u"2024.1至2024.2", u""},
    {u"2022到2023", {2022, 1, 1}, {2024, 1, 1}, u"2022到2023", u""},
    {u"2022\u21922023", {2022, 1, 1}, {2024, 1, 1}, u"2022\u21922023", u""},
    {u"2024..2023", {2024, 1, 1}, {2025, 1, 1}, u"2024..2023", u""},   // no range: the plain date reads 2024
    {u"2024-02~2024-01", {2024, 2, 1}, {2024, 3, 1}, u"2024-02~2024-01", u""},
    {u"2023...2024", {2023, 1, 1}, {2024, 1, 1}, u"2023...2024", u""},  // ".2024" is no date
    {u"Q2", {2024, 4, 1}, {2024, 7, 1}, u"Q2", u""},
    {u"q4 taxes", {2024, 10, 1}, {2025, 1, 1}, u"q4", u"taxes"},
    {u"2024-Q3", {2024, 7, 1}, {2024, 10, 1}, u"2024-Q3", u""},
    {u"2024年q3", {2024, 7, 1}, {2024, 10, 1}, u"2024年q3", u""},
    {u"2023q1", {2023, 1, 1}, {2023, 4, 1}, u"2023q1", u""},
    {u"q5", {}, {}, u"", u"q5"},
    {u"近7天", {2024, 5, 8}, {2024, 5, 16}, u"近7天", u""},
    {u"last7d", {2024, 5, 8}, {2024, 5, 16}, u"last7d", u""},
    {u"PAST2W", {2024, 5, 1}, {2024, 5, 16}, u"PAST2W", u""},
    {u"最近3个月", {2024, 2, 15}, {2024, 5, 16}, u"最近3个月", u""},
    {u"过去1年", {2023, 5, 15}, {2024, 5, 16}, u"过去1年", u""},
    {u"近10日", {2024, 5, 5}, {2024, 5, 16}, u"近10日", u""},
    {u"近 7 天", {}, {}, u"", u"近 7 天"},
    {u"今天", {2024, 5, 15}, {2024, 5, 16}, u"今天", u""},
    {u"yesterday", {2024, 5, 14}, {2024, 5, 15}, u"yesterday", u""},
    {u"昨天", {2024, 5, 14}, {2024, 5, 15}, u"昨天", u""},
    {u"本周", {2024, 5, 12}, {2024, 5, 19}, u"本周", u""},
    {u"这周", {2024, 5, 12}, {2024, 5, 19}, u"这周", u""},
    {u"上周", {2024, 5, 5}, {2024, 5, 12}, u"上周", u""},
    {u"本月", {2024, 5, 1}, {2024, 6, 1}, u"本月", u""},
    {u"这个月", {2024, 5, 1}, {2024, 6, 1}, u"这个月", u""},
    {u"上月", {2024, 4, 1}, {2024, 5, 1}, u"上月", u""},
    {u"上个月", {2024, 4, 1}, {2024, 5, 1}, u"上个月", u""},
    {u"今年", {2024, 1, 1}, {2025, 1, 1}, u"今年", u""},
    {u"去年", {2023, 1, 1}, {2024, 1, 1}, u"去年", u""},
    {u"Today cats", {2024, 5, 15}, {2024, 5, 16}, u"Today", u"cats"},
    {u"2024-13", {2025, 1, 1}, {2025, 2, 1}, u"2024-13", u""},           // month 13 goes to the calendar
    {u"2024-00-00", {2023, 11, 30}, {2023, 12, 1}, u"2024-00-00", u""},
    {u"2024-99-99", {2032, 6, 7}, {2032, 6, 8}, u"2024-99-99", u""},
    {u"2024-02-30", {2024, 3, 1}, {2024, 3, 2}, u"2024-02-30", u""},
    {u"\uFF12\uFF10\uFF12\uFF14", {}, {}, u"", u"\uFF12\uFF10\uFF12\uFF14"},  // full-width digits name no year
    {u"cats, 2024-03; dogs", {2024, 3, 1}, {2024, 4, 1}, u"2024-03", u"cats dogs"},
    {u"last 12345678901234567890 days", {}, {}, u"", u""},                   // too large: removed, no range
    {u"近12345678901234567890天", {}, {}, u"", u"近12345678901234567890天"},  // as a word it stays
};

// The parameter is the IANA name of the zone in which the whole table is run.
class DateFilterParserTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DateFilterParserTest, Table)
{
    const QTimeZone zone(GetParam());
    // Fails early if the system lacks this zone's data, since every date below would otherwise be
    // meaningless.
    ASSERT_TRUE(zone.isValid());
    // The time is half past ten and not midnight, so a bound that kept the time of day would not
    // equal the expected day start.
    const ManualClock clock(QDateTime(QDate(2024, 5, 15), QTime(10, 30), zone), zone);
    for (const Case& c : kCases) {
        const DateFilterParser::Result r = DateFilterParser::parse(u(c.input), clock);
        const std::string in = u(c.input).toStdString();
        // Checked before the branch because the text can change without a range: a count of twenty
        // digits is removed from "last ... days" but gives no dates.
        EXPECT_EQ(r.cleaned, u(c.cleaned)) << in;
        if (c.start.isNull()) {
            EXPECT_FALSE(r.range.has_value()) << in;
            continue;
        }
        ASSERT_TRUE(r.range.has_value()) << in;
        // Converted in the zone under test, so each bound takes the offset in force on its own
        // day. In New York a range from January to April has different offsets at its two ends.
        EXPECT_EQ(r.range->start, c.start.startOfDay(zone)) << in;
        EXPECT_EQ(r.range->end, c.end.startOfDay(zone)) << in;
        EXPECT_EQ(r.range->label, u(c.label)) << in;
    }
}

// New York changes its clocks during the year and Tokyo does not, and they lie on opposite sides
// of UTC.
INSTANTIATE_TEST_SUITE_P(TwoZones, DateFilterParserTest, ::testing::Values("America/New_York", "Asia/Tokyo"));

TEST(DateFilterParser, SameInstantIsADifferentDayInAnotherZone)
{
    // 20:00 UTC on 15 May is the 15th in New York and already the 16th in Tokyo.
    const QDateTime instant(QDate(2024, 5, 15), QTime(20, 0), QTimeZone::utc());
    const QTimeZone ny("America/New_York");
    const QTimeZone tokyo("Asia/Tokyo");
    // Both clocks hold the same instant and differ only in their zone, so the day must come from
    // the clock's zone and not from the instant's own UTC date.
    const auto inNy = DateFilterParser::parse("today", ManualClock(instant, ny)).range;
    const auto inTokyo = DateFilterParser::parse("today", ManualClock(instant, tokyo)).range;
    ASSERT_TRUE(inNy && inTokyo);
    EXPECT_EQ(inNy->start, QDate(2024, 5, 15).startOfDay(ny));
    EXPECT_EQ(inTokyo->start, QDate(2024, 5, 16).startOfDay(tokyo));
    EXPECT_TRUE(inNy->contains(instant));
    EXPECT_TRUE(inTokyo->contains(instant));
    // The end belongs to the next day, so ranges that follow each other share no instant.
    EXPECT_FALSE(inNy->contains(inNy->end));
}

TEST(DateFilterParser, OverflowingCountsFallBackToNow)
{
    const QTimeZone zone("Asia/Tokyo");
    const ManualClock clock(QDateTime(QDate(2024, 5, 15), QTime(10, 30), zone), zone);
    const QDate tomorrow(2024, 5, 16);
    // The longest counts are the largest signed 64-bit value, so they can be read as numbers but
    // lead outside the calendar. The table's twenty-digit count does not fit at all and gives no
    // range.
    for (const char16_t* in : {u"last 9223372036854775807 days", u"past 9223372036854775807 weeks",
                               u"last 9223372036854775807 months", u"last 999999999 years", u"近9223372036854775807年",
                               u"last9223372036854775807w", u"last 2000000 years"}) {
        const DateFilterParser::Result r = DateFilterParser::parse(u(in), clock);
        ASSERT_TRUE(r.range.has_value()) << u(in).toStdString();
        // The start is the current moment, 10:30, and not the start of today, because the step
        // back failed. The end is still worked out as usual.
        EXPECT_EQ(r.range->start, clock.now()) << u(in).toStdString();
        EXPECT_EQ(r.range->end, tomorrow.startOfDay(zone)) << u(in).toStdString();
    }
    // A count that still lands inside the calendar is honoured.
    const auto far = DateFilterParser::parse("last 1000 years", clock).range;
    ASSERT_TRUE(far);
    // 2024 less 1000 is 1024, which shows that the fallback depends on the result and not on a
    // fixed limit for the count.
    EXPECT_EQ(far->start, QDate(1024, 5, 15).startOfDay(zone));
}

TEST(DateFilterParser, DaylightSavingChangesKeepLocalMidnights)
{
    const QTimeZone ny("America/New_York");
    const ManualClock clock(QDateTime(QDate(2024, 3, 12), QTime(9, 0), ny), ny);  // two days after the change
    const auto r = DateFilterParser::parse("last 7 days", clock).range;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, QDateTime(QDate(2024, 3, 5), QTime(0, 0), ny));
    EXPECT_EQ(r->end, QDateTime(QDate(2024, 3, 13), QTime(0, 0), ny));
    // From 5 to 13 March is eight calendar days but one hour less in elapsed time, 687600 seconds.
    // Stepping back by multiples of 86400 seconds would miss local midnight.
    EXPECT_EQ(r->start.secsTo(r->end), 8 * 86400 - 3600);

    // Where a day begins after a skipped midnight, it begins at the first instant that exists.
    const QTimeZone saoPaulo("America/Sao_Paulo");
    // Clocks in this zone went from 00:00 to 01:00 on this day, so it has no midnight and its
    // start is 01:00.
    const ManualClock gapDay(QDateTime(QDate(2018, 11, 4), QTime(12, 0), saoPaulo), saoPaulo);
    const auto today = DateFilterParser::parse(u(u"今天"), gapDay).range;
    ASSERT_TRUE(today);
    EXPECT_EQ(today->start.toTimeZone(saoPaulo).time(), QTime(1, 0));
    EXPECT_EQ(today->start.toTimeZone(saoPaulo).date(), QDate(2018, 11, 4));
}

TEST(DateFilterParser, WeeksStartOnSunday)
{
    const QTimeZone zone("Asia/Tokyo");
    for (int day = 12; day <= 18; ++day) {  // Sunday 12 May to Saturday 18 May 2024
        // One minute before midnight is the hardest moment for each day: late on Saturday must
        // still belong to the week that began on the 12th.
        const ManualClock clock(QDateTime(QDate(2024, 5, day), QTime(23, 59), zone), zone);
        const auto r = DateFilterParser::parse("this week", clock).range;
        ASSERT_TRUE(r);
        EXPECT_EQ(r->start, QDate(2024, 5, 12).startOfDay(zone)) << day;
        EXPECT_EQ(r->end, QDate(2024, 5, 19).startOfDay(zone)) << day;
    }
}

TEST(DateFilterParser, CalendarSteps)
{
    const QTimeZone zone("America/New_York");
    // A leap day with a time in the afternoon, so the helpers must drop the time and cannot rely
    // on the same date existing in the next year.
    const QDateTime t(QDate(2024, 2, 29), QTime(15, 0), zone);
    using DateFilterParser::Unit;
    EXPECT_EQ(DateFilterParser::startOfMonth(t, zone), QDate(2024, 2, 1).startOfDay(zone));
    EXPECT_EQ(DateFilterParser::startOfYear(t, zone), QDate(2024, 1, 1).startOfDay(zone));
    EXPECT_EQ(DateFilterParser::startOfNext(Unit::day, t, zone), QDate(2024, 3, 1).startOfDay(zone));
    // On the last day of the month, the next day and the next month begin at the same instant.
    EXPECT_EQ(DateFilterParser::startOfNext(Unit::month, t, zone), QDate(2024, 3, 1).startOfDay(zone));
    EXPECT_EQ(DateFilterParser::startOfNext(Unit::year, t, zone), QDate(2025, 1, 1).startOfDay(zone));
    EXPECT_EQ(DateFilterParser::quarterStart(2024, 4, zone), std::optional(QDate(2024, 10, 1).startOfDay(zone)));
    // The helper does not check the quarter. The fifth starts in month 13, which rolls over to
    // January 2025, whereas the parser itself leaves "q5" as an ordinary word.
    EXPECT_EQ(DateFilterParser::quarterStart(2024, 5, zone), std::optional(QDate(2025, 1, 1).startOfDay(zone)));
}

}  // namespace
