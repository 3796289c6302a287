/*
 * Feeds reminder phrases in several languages to the AgentReminder matchers and compares the fire
 * date and the leftover message with fixed expectations, counting from a supplied "now" instead of
 * the system clock. The phrase tables run once per time zone through a parameterised fixture. The
 * daylight saving cases use Berlin and state their results in UTC, where a skipped or repeated
 * local time stays unambiguous. The last tests take the number, stripping and pattern helpers on
 * their own.
 */
#include "agent/AgentExecutor.h"
#include "agent/AgentReminder.h"

#include "QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

class ReminderTimes : public ::testing::TestWithParam<const char*> {
protected:
    // Must stay above now: members initialise in declaration order, and now is built by at(),
    // which reads zone.
    QTimeZone zone{QByteArray(GetParam())};
    QDateTime at(int y, int mo, int d, int h, int mi) const { return QDateTime(QDate(y, mo, d), QTime(h, mi), zone); }
    // Tuesday, 10:00 local time.
    QDateTime now = at(2024, 3, 5, 10, 0);
};

TEST_P(ReminderTimes, RelativeOffsets)
{
    // A zone id unknown to the system gives an invalid QTimeZone, and no date built from it would
    // mean anything.
    ASSERT_TRUE(zone.isValid());
    // Seconds are elapsed time from now, and message is what remains once the time words are taken
    // out. One and a half hours is 3600 + 1800 = 5400.
    const struct {
        const char* text;
        qint64 seconds;
        const char* message;
    } cases[] = {
        {"10分钟后喝水", 600, "喝水"},
        {"in 5 minutes call mom", 300, "call mom"},
        {"一个半小时后开会", 5400, "开会"},
        {"半小时后", 1800, ""},
        {"3日後", 3 * 86400, ""},
        {"dans 2 heures", 7200, ""},
        {"nach 30 Sekunden", 30, ""},
        {"10분 후 회의", 600, "회의"},
        {"Within 2 weeks: taxes", 2 * 604800, "taxes"},
        {"两天后", 2 * 86400, ""},
        {"二十五分钟之后", 1500, ""},
        // The first listed unit word wins; the German plural's last letter stays.
        {"nach 10 Minuten", 600, "n"},
    };
    for (const auto& c : cases) {
        const auto plan = AgentReminder::matchRelative(u(c.text), now);
        ASSERT_TRUE(plan) << c.text;
        EXPECT_EQ(plan->fireDate, now.addSecs(c.seconds)) << c.text;
        EXPECT_EQ(plan->message, u(c.message)) << c.text;
    }
    // A count of zero, half a second and an unknown unit give no plan. The first huge count
    // exceeds qint64; 9999999999999 weeks is about 6.05e18 seconds, which still fits a qint64 but
    // no longer does in milliseconds.
    for (const char* text : {"", "buy milk", "in 0 minutes", "半秒后", "in 3 lightyears",
                             "in 99999999999999999999 minutes", "in 9999999999999 weeks"})
        EXPECT_FALSE(AgentReminder::matchRelative(u(text), now)) << text;
}

TEST_P(ReminderTimes, ClockTimesAndDayWords)
{
    // Days count from the date of now, 5 March 10:00. A time already behind moves to the next day,
    // so 12am, half past three and 9:75 (read as 9:00) carry 1, while 7pm carries 0. A day word
    // without an hour gives 09:00.
    const struct {
        const char* text;
        int days;
        int hour;
        int minute;
        const char* message;
    } cases[] = {
        {"明天下午3点开会", 1, 15, 0, "开会"},
        {"明天", 1, 9, 0, ""},
        {"明早", 1, 8, 0, ""},
        {"明晚", 1, 20, 0, ""},
        {"大后天", 3, 9, 0, ""},
        {"今晚8点", 0, 20, 0, ""},
        {"今晚上8点", 0, 20, 0, ""},  // day and period words overlap
        {"tonight at 7", 0, 19, 0, ""},
        {"Tomorrow at 9 standup", 1, 9, 0, "standup"},
        {"7pm", 0, 19, 0, ""},
        {"7:45 P.M. call", 0, 19, 45, "call"},
        {"12am", 1, 0, 0, ""},
        {"中午1点", 0, 13, 0, ""},
        {"三点半", 1, 3, 30, ""},
        {"十二点十五分", 0, 12, 15, ""},
        {"下午", 0, 20, 0, ""},
        {"记得在明天9:30开会", 1, 9, 30, "开会"},
        {"내일 모레 오후", 3, 9, 0, "오후"},
        {"9:75", 1, 9, 0, ""},  // a minute past 59 is the full hour
    };
    for (const auto& c : cases) {
        const auto plan = AgentReminder::matchAbsolute(u(c.text), now);
        ASSERT_TRUE(plan) << c.text;
        EXPECT_EQ(plan->fireDate, QDateTime(now.date().addDays(c.days), QTime(c.hour, c.minute), zone)) << c.text;
        EXPECT_EQ(plan->message, u(c.message)) << c.text;
    }
    // Hour 25 does not exist, and a relative offset is left to matchRelative.
    for (const char* text : {"", "buy milk", "25点", "in 5 minutes"})
        EXPECT_FALSE(AgentReminder::matchAbsolute(u(text), now)) << text;
}

TEST_P(ReminderTimes, PassedTimesMoveOn)
{
    // Evening at 21:00 puts each of today's times below in the past. Even the explicit "today at
    // 9" moves to the 6th, while the day after tomorrow, 5 + 2 = 7, lies ahead and stays.
    const QDateTime evening = at(2024, 3, 5, 21, 0);
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        {"今晚8点", at(2024, 3, 6, 20, 0)},
        {"8pm", at(2024, 3, 6, 20, 0)},
        {"今天9点", at(2024, 3, 6, 9, 0)},
        {"后天8点", at(2024, 3, 7, 8, 0)},
        {"21:00", at(2024, 3, 6, 21, 0)},  // exactly now is not after now
    };
    for (const auto& c : cases) {
        const auto plan = AgentReminder::matchAbsolute(u(c.text), evening);
        ASSERT_TRUE(plan) << c.text;
        EXPECT_EQ(plan->fireDate, c.expected) << c.text;
    }
}

TEST_P(ReminderTimes, DescribeTheFireDate)
{
    // Only the same and the next calendar day are put into words; from the second day on it is
    // month and day in digits, which is why the Japanese result equals the English one.
    EXPECT_EQ(AgentExecutor::describe(at(2024, 3, 5, 15, 0), now, AppLanguage::en), u("today at 15:00"));
    EXPECT_EQ(AgentExecutor::describe(at(2024, 3, 6, 9, 5), now, AppLanguage::en), u("tomorrow at 09:05"));
    EXPECT_EQ(AgentExecutor::describe(at(2024, 3, 7, 9, 0), now, AppLanguage::en), u("03-07 09:00"));
    EXPECT_EQ(AgentExecutor::describe(at(2024, 3, 7, 9, 0), now, AppLanguage::ja), u("03-07 09:00"));
}

// Each TEST_P above runs in both zones. The dates of the tables lie before Berlin's change on 31
// March, so elapsed seconds and wall clock agree there.
INSTANTIATE_TEST_SUITE_P(Zones, ReminderTimes, ::testing::Values("UTC", "Europe/Berlin"));

TEST(ReminderClockChanges, SkippedTimesFireAfterTheGapRepeatedOnesAtTheirFirstOccurrence)
{
    const QTimeZone berlin("Europe/Berlin");
    const auto utc = [](int mo, int d, int h, int mi) {
        return QDateTime(QDate(2024, mo, d), QTime(h, mi), Qt::UTC);
    };
    // 31 March: 02:00 CET becomes 03:00 CEST (01:00 UTC).
    const QDateTime saturday(QDate(2024, 3, 30), QTime(12, 0), berlin);
    // 02:30 does not exist that night. The plan takes the first instant after the gap, 03:00 CEST,
    // and not 03:30.
    EXPECT_EQ(AgentReminder::matchAbsolute(u("明天2点30"), saturday)->fireDate, utc(3, 31, 1, 0));
    const QDateTime justAfterMidnight(QDate(2024, 3, 31), QTime(0, 30), berlin);
    // The same gap reached from the day itself: 02:30 is still ahead at 00:30, so the date does
    // not move on.
    EXPECT_EQ(AgentReminder::matchAbsolute(u("2:30"), justAfterMidnight)->fireDate, utc(3, 31, 1, 0));
    // The day after, the same words mean the real 02:30 again.
    const QDateTime sundayMorning(QDate(2024, 3, 31), QTime(4, 0), berlin);
    // At 04:00 the gap is behind, so the plan moves to 1 April, where 02:30 CEST is 00:30 UTC.
    EXPECT_EQ(AgentReminder::matchAbsolute(u("2:30"), sundayMorning)->fireDate, utc(4, 1, 0, 30));
    // 27 October: 02:30 happens at 00:30 and at 01:30 UTC.
    const QDateTime octoberSaturday(QDate(2024, 10, 26), QTime(12, 0), berlin);
    // The first 02:30 is still summer time, two hours ahead of UTC; the second would be 01:30 UTC.
    EXPECT_EQ(AgentReminder::matchAbsolute(u("明天2:30"), octoberSaturday)->fireDate, utc(10, 27, 0, 30));
    // Relative offsets are elapsed time, whatever the clocks do.
    EXPECT_EQ(AgentReminder::matchRelative(u("in 1 day"), saturday)->fireDate, saturday.addSecs(86400));
}

TEST(AgentReminder, NumberValue)
{
    // Decimal digits may carry a sign, and Chinese numerals reach 99: 二十五 is 2 * 10 + 5. Leading
    // blanks, full-width digits, strings of bare numerals and hundreds give no value. The last two
    // rows stand on either side of the largest qint64.
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"42", 42}, {"+7", 7}, {"-3", -3}, {"007", 7}, {"一", 1}, {"两", 2}, {"十", 10}, {"十五", 15},
        {"二十", 20}, {"二十五", 25}, {"九十九", 99},
        {"", {}}, {" 5", {}}, {"５", {}}, {"一二三", {}}, {"一百", {}}, {"十十", {}}, {"半", {}},
        {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentReminder::numberValue(u(c.text)), c.value) << c.text;
}

TEST(AgentReminder, StrippedAndFirstMatch)
{
    using R = AgentReminder::Range;
    // The first two ranges overlap on unit 1, so they must be merged before cutting: together they
    // cover units 0 to 2, the third covers 3 and 4, and 开会 is left.
    EXPECT_EQ(AgentReminder::stripped(u("今晚上8点开会"), {R{0, 2}, R{1, 2}, R{3, 2}}), u("开会"));
    // Even without ranges, filler words at the front and punctuation at the end are dropped.
    EXPECT_EQ(AgentReminder::stripped(u("记得在 the 开会！"), {}), u("开会"));
    EXPECT_EQ(AgentReminder::stripped(u("The the meeting"), {}), u("meeting"));
    EXPECT_EQ(AgentReminder::stripped(u("，。~"), {}), QString());
    EXPECT_EQ(AgentReminder::stripped(u("ab"), {R{1, 40}}), u("a"));  // ranges past the end are clamped

    // Ranges count UTF-16 units; a group that took no part is empty.
    const auto m = AgentReminder::firstMatch(u("(B)(x)?"), u("😀b"));
    // The emoji is a surrogate pair in units 0 and 1, so b sits at 2. Pattern B finds it because
    // matching ignores case.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->range, (R{2, 1}));
    EXPECT_EQ(m->groups, (QStringList{u("b"), QString()}));
    // A pattern that does not compile counts as no match.
    EXPECT_FALSE(AgentReminder::firstMatch(u("(unclosed"), u("unclosed")));
    EXPECT_FALSE(AgentReminder::firstMatch(u("z"), u("abc")));
}

}  // namespace
