/*
 * Does calendar arithmetic that returns none rather than overflow or leave the years -maxAbsYear
 * to maxAbsYear. Month steps run on one index, astronomical year * 12 + month - 1, which has a
 * year 0 and so no gap; day steps run on Julian day numbers. date() chains the two, months first,
 * then days.
 */
#include "vault/LocalCalendar.h"

#include <algorithm>
#include <limits>

namespace LocalCalendar {

namespace {

// QDate has no year 0: 1 BC is -1 there.
int qtYear(qint64 astronomical) { return static_cast<int>(astronomical > 0 ? astronomical : astronomical - 1); }
qint64 astronomicalYear(int qt) { return qt > 0 ? qt : qint64(qt) + 1; }

// Rounds down where C++ division rounds toward zero: month index -1 becomes month 12 of year -1,
// not month 0 of year 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool inRange(const QDate& d)
{
    if (!d.isValid()) return false;
    const qint64 y = astronomicalYear(d.year());
    return y >= -maxAbsYear && y <= maxAbsYear;
}

std::optional<QDate> firstOfMonth(qint64 monthIndex)  // year * 12 + month - 1
{
    const qint64 year = floorDiv(monthIndex, 12);
    if (year < -maxAbsYear || year > maxAbsYear) return std::nullopt;
    const int month = static_cast<int>(monthIndex - year * 12) + 1;
    const QDate d(qtYear(year), month, 1);
    if (!d.isValid()) return std::nullopt;
    return d;
}

}  // namespace

// Month and day may lie outside their usual ranges and carry over: 2024, 14, 0 gives index 24301,
// so 1 February 2025, then one day back to 31 January 2025.
std::optional<QDate> date(qint64 year, qint64 month, qint64 day)
{
    if (year < -maxAbsYear || year > maxAbsYear) return std::nullopt;
    // At the minimum, the subtractions of 1 below would themselves overflow, before the checked
    // additions could notice.
    if (month == std::numeric_limits<qint64>::min() || day == std::numeric_limits<qint64>::min()) return std::nullopt;
    qint64 index = year * 12;
    if (__builtin_add_overflow(index, month - 1, &index)) return std::nullopt;
    const std::optional<QDate> first = firstOfMonth(index);
    if (!first) return std::nullopt;
    return addDays(*first, day - 1);
}

std::optional<QDate> addDays(const QDate& d, qint64 days)
{
    if (!inRange(d)) return std::nullopt;
    qint64 jd = 0;
    if (__builtin_add_overflow(d.toJulianDay(), days, &jd)) return std::nullopt;
    // Keep far from the limits of QDate before converting back.
    constexpr qint64 limit = maxAbsYear * 366 + 2'000'000;
    if (jd < -limit || jd > limit) return std::nullopt;
    const QDate out = QDate::fromJulianDay(jd);
    if (!inRange(out)) return std::nullopt;
    return out;
}

std::optional<QDate> addMonths(const QDate& d, qint64 months)
{
    if (!inRange(d)) return std::nullopt;
    qint64 index = astronomicalYear(d.year()) * 12 + (d.month() - 1);
    if (__builtin_add_overflow(index, months, &index)) return std::nullopt;
    const std::optional<QDate> first = firstOfMonth(index);
    if (!first) return std::nullopt;
    // The day is cut to the target month's length, so 31 January 2024 plus one month is 29
    // February, and a month back from there is 29 January.
    const QDate out(first->year(), first->month(), std::min(d.day(), first->daysInMonth()));
    if (!inRange(out)) return std::nullopt;
    return out;
}

std::optional<QDate> addYears(const QDate& d, qint64 years)
{
    qint64 months = 0;
    if (__builtin_mul_overflow(years, qint64(12), &months)) return std::nullopt;
    return addMonths(d, months);
}

std::optional<QDateTime> startOfDay(const QDate& d, const QTimeZone& zone)
{
    if (!inRange(d)) return std::nullopt;
    // Where a clock change skips midnight, Qt gives the first moment that exists on that day.
    const QDateTime out = d.startOfDay(zone);
    if (!out.isValid()) return std::nullopt;
    return out;
}

std::optional<QDateTime> startOfDay(const std::optional<QDate>& d, const QTimeZone& zone)
{
    if (!d) return std::nullopt;
    return startOfDay(*d, zone);
}

QDate localDate(const QDateTime& instant, const QTimeZone& zone) { return instant.toTimeZone(zone).date(); }

}  // namespace LocalCalendar
