#pragma once

#include "foundation/Clock.h"
#include "vault/DateFilter.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Finds at most one period in a search text («last 3 weeks», «上个月», «2024-03», «2023..2024»,
// «Q2», «近7天») and returns the text without the words that named a period. Gregorian calendar
// in the clock's time zone; weeks start on Sunday.
namespace DateFilterParser {

enum class Unit { day, month, year };

struct Result {
    std::optional<DateFilter> range;
    QString cleaned;
    bool operator==(const Result&) const = default;
};

Result parse(const QString& text, const Clock& clock = Clock::system());

// Calendar steps, each giving the instant itself when the calendar has no date for the result.
QDateTime startOfMonth(const QDateTime& instant, const QTimeZone& zone);
QDateTime startOfYear(const QDateTime& instant, const QTimeZone& zone);
QDateTime startOfNext(Unit unit, const QDateTime& from, const QTimeZone& zone);
// Midnight of day 1 of month 3 * quarter - 2.
std::optional<QDateTime> quarterStart(qint64 year, qint64 quarter, const QTimeZone& zone);

}  // namespace DateFilterParser
