/*
 * Converts between QDateTime and a fixed-width text. Parsing settles the length first, because the
 * later checks read characters at fixed positions and QString::at needs an index inside the text.
 * Separators, digits, calendar values and zone follow, and a failure at any step gives an empty
 * optional.
 */
#include "dreams/DreamTime.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

namespace DreamTime {

namespace {

// The decimal number of `length` ASCII digits at `from`, or -1.
int digits(const QString& text, qsizetype from, qsizetype length)
{
    // The callers ask for two or four digits inside the checked length, so the sum stays far below
    // the int limit.
    int value = 0;
    for (qsizetype i = from; i < from + length; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool separator(const QString& text, qsizetype at, char16_t c) { return text.at(at).unicode() == c; }

}  // namespace

// The Z is quoted text in the pattern, so it is true only because the time is converted to UTC
// first.
QString format(const QDateTime& time) { return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")); }

std::optional<QDateTime> parse(const QString& text)
{
    // 2024-05-01T07:30:00 is 19 characters; the zone is "Z" (1) or "+09:00" (6).
    if (text.size() != 20 && text.size() != 25) return std::nullopt;
    if (!separator(text, 4, u'-') || !separator(text, 7, u'-') || !separator(text, 10, u'T') ||
        !separator(text, 13, u':') || !separator(text, 16, u':'))
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits alone let through values such as month 13, 30 February or hour 24; these are refused
    // here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;

    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (!separator(text, 19, u'Z')) return std::nullopt;
    } else {
        const bool plus = separator(text, 19, u'+');
        if ((!plus && !separator(text, 19, u'-')) || !separator(text, 22, u':')) return std::nullopt;
        const int hours = digits(text, 20, 2), minutes = digits(text, 23, 2);
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) return std::nullopt;
        // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds. With "+09:00", 07:30 becomes
        // 22:30 UTC of the day before.
        offsetSeconds = (plus ? 1 : -1) * (hours * 3600 + minutes * 60);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

}  // namespace DreamTime
