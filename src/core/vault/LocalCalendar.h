#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <optional>

// Gregorian date arithmetic in a given time zone, lenient like a calendar's component
// conversion: month 13 is January of the next year, day 0 the last day of the month before.
// Years are astronomical (0 is 1 BC). Results beyond a million years from year 0, and any
// arithmetic that would overflow, give no date instead of undefined values.
namespace LocalCalendar {

constexpr qint64 maxAbsYear = 1'000'000;

std::optional<QDate> date(qint64 year, qint64 month, qint64 day);
std::optional<QDate> addDays(const QDate& d, qint64 days);
// Keeps the day of the month, clamped to the length of the target month.
std::optional<QDate> addMonths(const QDate& d, qint64 months);
std::optional<QDate> addYears(const QDate& d, qint64 years);

// The first instant of the day in the zone (later than midnight when midnight does not exist).
std::optional<QDateTime> startOfDay(const QDate& d, const QTimeZone& zone);
std::optional<QDateTime> startOfDay(const std::optional<QDate>& d, const QTimeZone& zone);
// The local calendar date of an instant.
QDate localDate(const QDateTime& instant, const QTimeZone& zone);

}  // namespace LocalCalendar
