/*
 * Turns a search text into at most one half-open period plus the words that are left. parse works
 * in two passes: English phrases of several words are cut out by pattern first, then the rest is
 * split into words and each goes through fromToken, which tries one reading after another until
 * one fits. A period that is recognised leaves the text even when an earlier one has already been
 * recorded. Every reading draws on one Context filled at the start of the call, so a search made
 * around midnight uses the same today throughout. A calendar step without a result comes back as
 * an empty optional, which either ends the reading or is replaced through orElse.
 */
#include "vault/DateFilterParser.h"

#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "vault/LocalCalendar.h"
#include "vault/SearchParser.h"

#include <QStringList>

namespace DateFilterParser {

namespace {

using LocalCalendar::localDate;

// Plain ASCII decimal digits only, within 64 bits; other digits (full-width) do not count.
std::optional<qint64> parseCount(const QString& s)
{
    // Empty text is no number rather than zero.
    if (s.isEmpty()) return std::nullopt;
    qint64 v = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9') return std::nullopt;
        // The builtins return true on overflow: 9223372036854775807 is accepted, while adding the
        // last digit of 9223372036854775808 overflows and gives none.
        if (__builtin_mul_overflow(v, qint64(10), &v) || __builtin_add_overflow(v, qint64(c.unicode() - u'0'), &v)) {
            return std::nullopt;
        }
    }
    return v;
}

// The state one parse works in: now, today and the zone, fixed at the call.
struct Context {
    QDateTime now;
    QTimeZone zone;
    QDate today;
    QDateTime startOfToday;
};

// Lets a reading go on when the calendar has no answer. The caller picks the fallback, and where
// an end falls back to its own start the period is empty and contains nothing.
QDateTime orElse(const std::optional<QDateTime>& v, const QDateTime& fallback) { return v ? *v : fallback; }

// The units a counted period is given in.
enum class Span { days, weeks, months, years };

// Steps back by whole calendar units, so months and years are not turned into a fixed number of
// days. n comes from parseCount and is never negative, so negating it cannot overflow.
std::optional<QDate> minusUnits(const QDate& d, qint64 n, Span unit)
{
    switch (unit) {
    case Span::days: return LocalCalendar::addDays(d, -n);
    case Span::weeks: {
        qint64 days = 0;
        // A count that fits in 64 bits may no longer fit once multiplied by seven.
        if (__builtin_mul_overflow(n, qint64(7), &days)) return std::nullopt;
        return LocalCalendar::addDays(d, -days);
    }
    case Span::months: return LocalCalendar::addMonths(d, -n);
    case Span::years: return LocalCalendar::addYears(d, -n);
    }
    return std::nullopt;
}

// From today minus n units to tomorrow at midnight.
DateFilter counted(const Context& ctx, qint64 n, Span unit, const QString& label)
{
    // Today is included on top of the n units: on 2024-05-10, seven days back runs from 2024-05-03
    // to 2024-05-11, both at the start of the day. If the count leads outside the calendar, the
    // period starts now and covers the rest of today.
    const QDateTime start = orElse(LocalCalendar::startOfDay(minusUnits(ctx.today, n, unit), ctx.zone), ctx.now);
    return DateFilter{start, startOfNext(Unit::day, ctx.startOfToday, ctx.zone), label};
}

// A pattern that failed to compile counts as no match. Index 0 of the result is the whole match,
// so callers read their captures from 1.
std::optional<QStringList> firstMatch(const IcuRegex& pattern, const QString& text)
{
    if (!pattern.isValid()) return std::nullopt;
    const std::optional<IcuRegex::Match> m = pattern.firstMatch(text);
    if (!m) return std::nullopt;
    return m->groups;
}

// The pattern is not anchored, because the phrase still carries its leading word: in "last 3
// weeks" it finds "3 weeks". A phrase without a number, such as "this month", gives none and parse
// then tries relativeOrNamed.
std::optional<DateFilter> relativeFromPhrase(const Context& ctx, const QString& phrase)
{
    static const IcuRegex pattern(QStringLiteral(R"((?i)(\d+)\s*(day|days|week|weeks|month|months|year|years))"));
    const std::optional<QStringList> g = firstMatch(pattern, phrase);
    if (!g) return std::nullopt;
    const std::optional<qint64> n = parseCount(g->at(1));
    if (!n) return std::nullopt;
    const QString unit = Text::lowercased(g->at(2));
    // The prefix covers singular and plural alike; years can be the last case because the pattern
    // admits no other unit.
    const Span span = unit.startsWith(QLatin1String("day"))     ? Span::days
                      : unit.startsWith(QLatin1String("week"))  ? Span::weeks
                      : unit.startsWith(QLatin1String("month")) ? Span::months
                                                                : Span::years;
    return counted(ctx, *n, span, Text::trimmedWhitespaceAndNewlines(phrase));
}

// Every run of white space (line breaks included) as one blank.
QString collapsedWhitespace(const QString& s)
{
    QStringList words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        // The index runs one past the end so that the last word is closed like the others. Half of
        // a surrogate pair is part of a word and is not tested as a character of its own.
        if (i < s.size() && (s[i].isSurrogate() || !Text::isWhitespaceOrNewline(s[i].unicode()))) continue;
        if (i > start) words.append(s.mid(start, i - start));
        start = i + 1;
    }
    return words.join(u' ');
}

// Qt numbers Monday 1 to Sunday 7, so the remainder makes Sunday 0: a Wednesday goes back three
// days and a Sunday stays where it is.
QDate startOfWeek(const QDate& d) { return d.addDays(-(d.dayOfWeek() % 7)); }  // Sunday

// Compares the whole text, lower-cased and with blanks collapsed, against fixed names, so "Last
// Week" is found as "last week". The label keeps the text as it was passed in.
std::optional<DateFilter> relativeOrNamed(const Context& ctx, const QString& text)
{
    const QString key = collapsedWhitespace(Text::lowercased(Text::trimmedWhitespaceAndNewlines(text)));
    const auto is = [&](std::initializer_list<const char16_t*> names) {
        for (const char16_t* n : names) {
            if (key == QStringView(n)) return true;
        }
        return false;
    };
    const QTimeZone& zone = ctx.zone;
    if (is({u"今天", u"today"})) {
        return DateFilter{ctx.startOfToday, startOfNext(Unit::day, ctx.startOfToday, zone), text};
    }
    if (is({u"昨天", u"yesterday"})) {
        // The end is derived from the start that was found, so the period is one day long also
        // when the start falls back to now and the end becomes tomorrow's midnight or when clocks
        // change in between.
        const QDateTime start = orElse(LocalCalendar::startOfDay(LocalCalendar::addDays(ctx.today, -1), zone), ctx.now);
        return DateFilter{start, startOfNext(Unit::day, start, zone), text};
    }
    if (is({u"本周", u"这周", u"this week"})) {
        const std::optional<QDateTime> start = LocalCalendar::startOfDay(startOfWeek(ctx.today), zone);
        if (!start) return std::nullopt;
        const QDateTime end = orElse(LocalCalendar::startOfDay(LocalCalendar::addDays(startOfWeek(ctx.today), 7), zone), ctx.now);
        return DateFilter{*start, end, text};
    }
    if (is({u"上周", u"last week"})) {
        const std::optional<QDateTime> thisWeek = LocalCalendar::startOfDay(startOfWeek(ctx.today), zone);
        const std::optional<QDateTime> start = LocalCalendar::startOfDay(LocalCalendar::addDays(startOfWeek(ctx.today), -7), zone);
        // Last week ends at the instant this week begins, so the two neither overlap nor leave a
        // gap. On Wednesday 2024-05-15 it runs from 2024-05-05 to 2024-05-12.
        if (!thisWeek || !start) return std::nullopt;
        return DateFilter{*start, *thisWeek, text};
    }
    // Months are stepped from day 1, which exists in every month; stepping from day 31 would meet
    // months that have no such day.
    const QDate monthStart(ctx.today.year(), ctx.today.month(), 1);
    if (is({u"本月", u"这个月", u"this month"})) {
        const QDateTime start = startOfMonth(ctx.now, zone);
        const QDateTime end = orElse(LocalCalendar::startOfDay(LocalCalendar::addMonths(monthStart, 1), zone), start);
        return DateFilter{start, end, text};
    }
    if (is({u"上月", u"上个月", u"last month"})) {
        const std::optional<QDateTime> start = LocalCalendar::startOfDay(LocalCalendar::addMonths(monthStart, -1), zone);
        if (!start) return std::nullopt;
        return DateFilter{*start, startOfMonth(ctx.now, zone), text};
    }
    const QDate yearStart(ctx.today.year(), 1, 1);
    if (is({u"今年", u"this year"})) {
        const QDateTime start = startOfYear(ctx.now, zone);
        const QDateTime end = orElse(LocalCalendar::startOfDay(LocalCalendar::addYears(yearStart, 1), zone), start);
        return DateFilter{start, end, text};
    }
    if (is({u"去年", u"last year"})) {
        const std::optional<QDateTime> start = LocalCalendar::startOfDay(LocalCalendar::addYears(yearStart, -1), zone);
        if (!start) return std::nullopt;
        return DateFilter{*start, startOfYear(ctx.now, zone), text};
    }
    return std::nullopt;
}

// The period that one written date covers, together with the unit it was written in: "2024-03"
// starts on 2024-03-01, ends before 2024-04-01 and has the unit month.
struct Edge {
    QDateTime start;
    std::optional<QDateTime> endExclusive;
    Unit unit;
};

// Reads a year, optionally followed by month and day, with a hyphen, slash or dot between them.
// The most exact part present decides how long the period is: "2024/3/5" covers a day, "2024/3" a
// month and "2024" a year.
std::optional<Edge> numericEdge(const Context& ctx, const QString& text)
{
    static const IcuRegex pattern(QStringLiteral(R"(^(\d{4})(?:[-/\.](\d{1,2}))?(?:[-/\.](\d{1,2}))?)"));
    const std::optional<QStringList> g = firstMatch(pattern, Text::trimmedWhitespaceAndNewlines(text));
    if (!g) return std::nullopt;
    const std::optional<qint64> year = parseCount(g->at(1));
    if (!year) return std::nullopt;
    std::optional<qint64> month;
    std::optional<qint64> day;
    if (!g->at(2).isEmpty()) {
        month = parseCount(g->at(2));
        if (!month) return std::nullopt;
    }
    if (!g->at(3).isEmpty()) {
        day = parseCount(g->at(3));
        if (!day) return std::nullopt;
    }
    // A missing month or day counts as 1, which is the first day of the period meant. Numbers for
    // which the calendar has no date end the reading.
    const std::optional<QDateTime> start =
        LocalCalendar::startOfDay(LocalCalendar::date(*year, month.value_or(1), day.value_or(1)), ctx.zone);
    if (!start) return std::nullopt;
    if (day) return Edge{*start, startOfNext(Unit::day, *start, ctx.zone), Unit::day};
    const QDate first = localDate(startOfMonth(*start, ctx.zone), ctx.zone);
    if (month) {
        return Edge{*start, orElse(LocalCalendar::startOfDay(LocalCalendar::addMonths(first, 1), ctx.zone), *start), Unit::month};
    }
    const QDate jan1 = localDate(startOfYear(*start, ctx.zone), ctx.zone);
    return Edge{*start, orElse(LocalCalendar::startOfDay(LocalCalendar::addYears(jan1, 1), ctx.zone), *start), Unit::year};
}

// Reads two dates joined by one separator. The end is that of the second date's own period, so
// "2023..2024" runs from 2023-01-01 to 2025-01-01 and includes all of 2024.
std::optional<DateFilter> rangeToken(const Context& ctx, const QString& word)
{
    static const QStringList separators{QStringLiteral(".."), QStringLiteral("~"), QStringLiteral("\u2014"),
                                        QStringLiteral("至"), QStringLiteral("到"), QStringLiteral("\u2192")};
    for (const QString& sep : separators) {
        if (!word.contains(sep)) continue;
        const QStringList parts = word.split(sep);
        // The separator must occur exactly once; otherwise the next one is tried, as it is when
        // either half is not a date.
        if (parts.size() != 2) continue;
        const std::optional<Edge> a = numericEdge(ctx, parts[0]);
        const std::optional<Edge> b = numericEdge(ctx, parts[1]);
        if (!a || !b) continue;
        const QDateTime end = b->endExclusive ? *b->endExclusive : startOfNext(b->unit, b->start, ctx.zone);
        // A range whose end does not lie after its start is not accepted, since it could contain
        // no date.
        if (a->start < end) return DateFilter{a->start, end, word};
    }
    return std::nullopt;
}

// Accepts "Q2", "2024Q2", "2024-q2" and "2024年Q2", in either letter case. Without a year it means
// the current one, even when that quarter still lies ahead.
std::optional<DateFilter> quarterToken(const Context& ctx, const QString& word)
{
    static const IcuRegex pattern(QStringLiteral(R"((?i)^(\d{4})?[年\-]?q([1-4])$)"));
    const std::optional<QStringList> g = firstMatch(pattern, word);
    if (!g) return std::nullopt;
    qint64 year = ctx.today.year();
    if (!g->at(1).isEmpty()) {
        const std::optional<qint64> y = parseCount(g->at(1));
        if (!y) return std::nullopt;
        year = *y;
    }
    const std::optional<qint64> q = parseCount(g->at(2));
    if (!q) return std::nullopt;
    const std::optional<QDateTime> start = quarterStart(year, *q, ctx.zone);
    if (!start) return std::nullopt;
    const QDate startDate = localDate(*start, ctx.zone);
    // The end is found through the quarter's third month: for Q2 of 2024 the start is 2024-04-01,
    // m is 2024-06-01 and the end is 2024-07-01.
    const QDateTime m = orElse(LocalCalendar::startOfDay(LocalCalendar::addMonths(startDate, 2), ctx.zone), *start);
    const QDate mMonth = localDate(startOfMonth(m, ctx.zone), ctx.zone);
    const QDateTime end = orElse(LocalCalendar::startOfDay(LocalCalendar::addMonths(mMonth, 1), ctx.zone), m);
    return DateFilter{*start, end, word};
}

// Handles counts written as one word, such as «近7天» or "past2w". A word of another shape is passed
// on to the fixed names.
std::optional<DateFilter> relativeToken(const Context& ctx, const QString& word)
{
    static const IcuRegex pattern(
        QStringLiteral(R"((?i)^(?:近|最近|过去|last|past)(\d+)\s*(天|日|周|个?月|年|d|w|m|y)$)"));
    const std::optional<QStringList> g = firstMatch(pattern, word);
    if (!g) return relativeOrNamed(ctx, word);
    const std::optional<qint64> n = parseCount(g->at(1));
    if (!n) return std::nullopt;
    const QString unit = Text::lowercased(g->at(2));
    // Years is the value left standing for 年 and y, the only units of the pattern not tested
    // below.
    Span span = Span::years;
    if (unit == u"天" || unit == u"日" || unit == u"d") span = Span::days;
    else if (unit == u"周" || unit == u"w") span = Span::weeks;
    else if (unit == u"月" || unit == u"个月" || unit == u"m") span = Span::months;
    return counted(ctx, *n, span, word);
}

std::optional<DateFilter> numericToken(const Context& ctx, const QString& word)
{
    const std::optional<Edge> edge = numericEdge(ctx, word);
    if (!edge || !edge->endExclusive) return std::nullopt;
    return DateFilter{edge->start, *edge->endExclusive, word};
}

std::optional<DateFilter> fromToken(const Context& ctx, const QString& raw)
{
    const QString word = Text::trimmedWhitespaceAndNewlines(raw);
    if (word.isEmpty()) return std::nullopt;
    // The order matters, because numericEdge only needs a date at the start of the word. Tried
    // first, it would read "2024-01..2024-03" as January alone and "2024Q2" as the whole year.
    if (auto f = rangeToken(ctx, word)) return f;
    if (auto f = quarterToken(ctx, word)) return f;
    if (auto f = relativeToken(ctx, word)) return f;
    if (auto f = relativeOrNamed(ctx, word)) return f;
    return numericToken(ctx, word);
}

}  // namespace

// The month is the one the instant falls in when seen in `zone`; near midnight on the first that
// can differ from the month in another zone.
QDateTime startOfMonth(const QDateTime& instant, const QTimeZone& zone)
{
    const QDate d = localDate(instant, zone);
    return orElse(LocalCalendar::startOfDay(QDate(d.year(), d.month(), 1), zone), instant);
}

QDateTime startOfYear(const QDateTime& instant, const QTimeZone& zone)
{
    const QDate d = localDate(instant, zone);
    return orElse(LocalCalendar::startOfDay(QDate(d.year(), 1, 1), zone), instant);
}

// Steps by calendar date and then takes the start of that day, instead of adding 24 hours, so the
// result stays on a day boundary when clocks change. Month and year first go back to their first
// day: from 2024-01-31 the next month starts on 2024-02-01.
QDateTime startOfNext(Unit unit, const QDateTime& from, const QTimeZone& zone)
{
    const QDate d = localDate(from, zone);
    switch (unit) {
    case Unit::day: return orElse(LocalCalendar::startOfDay(LocalCalendar::addDays(d, 1), zone), from);
    case Unit::month:
        return orElse(LocalCalendar::startOfDay(LocalCalendar::addMonths(QDate(d.year(), d.month(), 1), 1), zone), from);
    case Unit::year: return orElse(LocalCalendar::startOfDay(LocalCalendar::addYears(QDate(d.year(), 1, 1), 1), zone), from);
    }
    return from;
}

std::optional<QDateTime> quarterStart(qint64 year, qint64 quarter, const QTimeZone& zone)
{
    // The bound keeps the multiplication below from overflowing. Quarter 2 gives month 4.
    if (quarter < -1'000'000 || quarter > 1'000'000) return std::nullopt;
    return LocalCalendar::startOfDay(LocalCalendar::date(year, 3 * quarter - 2, 1), zone);
}

Result parse(const QString& input, const Clock& clock)
{
    Context ctx;
    ctx.zone = clock.timeZone();
    // The clock is read once and converted to its zone; today and its start are derived from this
    // one value.
    ctx.now = clock.now().toTimeZone(ctx.zone);
    ctx.today = ctx.now.date();
    ctx.startOfToday = orElse(LocalCalendar::startOfDay(ctx.today, ctx.zone), ctx.now);

    // Compiled once and kept for later calls. Phrases must be found before the text is split,
    // since they span several words, and counted ones are searched first and so take precedence
    // over "this week" or "last year".
    static const IcuRegex phrases[] = {
        IcuRegex(QStringLiteral(
            R"((?i)\b(?:last|past|previous)\s+(\d+)\s+(day|days|week|weeks|month|months|year|years)\b)")),
        IcuRegex(QStringLiteral(R"((?i)\b(this|last)\s+(month|year|week)\b)")),
    };

    Result result;
    QString text = input;
    for (const IcuRegex& pattern : phrases) {
        if (!pattern.isValid()) continue;
        const QList<IcuRegex::Match> matches = pattern.allMatches(text);
        // Going from the last match to the first keeps the positions of the remaining matches
        // valid while the text changes. It also means the later phrase wins within one pattern:
        // "last 2 days last 3 weeks" gives three weeks.
        for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
            const QString phrase = it->group(0);
            std::optional<DateFilter> candidate = relativeFromPhrase(ctx, phrase);
            if (!candidate) candidate = relativeOrNamed(ctx, phrase);
            if (!result.range && candidate) result.range = candidate;
            // A blank is left in place so that the words on either side do not run together. The
            // phrase goes even when its number is too large to give a period.
            text.replace(it->start, it->length, QStringLiteral(" "));
        }
    }

    QStringList kept;
    for (const QString& word : SearchParser::tokenize(text)) {
        // Words that name a further period are dropped too and do not end up in the text to search
        // for.
        if (std::optional<DateFilter> f = fromToken(ctx, word)) {
            if (!result.range) result.range = f;
        } else {
            kept.append(word);
        }
    }
    result.cleaned = kept.join(u' ');
    return result;
}

}  // namespace DateFilterParser
