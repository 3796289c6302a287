/*
 * Finds a time in a free-text reminder in several languages and keeps the remaining words as the
 * message. matchRelative() reads spans counted from now, while matchAbsolute() combines a day
 * word, a clock time and a part of the day. Both read numbers through numberValue() and pass the
 * ranges they used to stripped(), which cuts them out of the text. The caller supplies now, which
 * is both the starting instant and the source of the time zone, and an empty result means that no
 * usable future time was found.
 */
#include "agent/AgentReminder.h"

#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "vault/LocalCalendar.h"

#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace AgentReminder {

namespace {

// Drops the first entry of the regex groups, the whole match, so that the size of `groups` counts
// only the captures; the callers' size tests depend on this.
std::optional<Match> search(const IcuRegex& regex, const QString& text)
{
    const std::optional<IcuRegex::Match> m = regex.firstMatch(text);
    if (!m) return std::nullopt;
    Match out{{m->start, m->length}, m->groups.mid(1)};
    return out;
}

IcuRegex pattern(const char* source) { return IcuRegex(QString::fromUtf8(source), IcuRegex::CaseInsensitive); }

struct RelativeRow {
    IcuRegex regex;
    // Adds half a unit to the number, for wordings such as "两个半小时后".
    bool halfPlus;
};

const std::array<RelativeRow, 6>& relativePatterns()
{
    // Tried in order, and the first row that yields a usable span wins. The row with 半 after the
    // number must precede the general one: for "两个半小时后" it gives 2 × 3600 + 1800 = 9000 seconds,
    // while the general row would find only "半小时后", 1800 seconds.
    static const std::array<RelativeRow, 6> rows{{
        {pattern(R"((?:in|within|after|nach|en)\s+(\d+)\s*(minutes?|minutos?|mins?|seconds?|secs?|hours?|hrs?|horas?|days?|d[íi]as?|weeks?|sekunden?|minuten?|stunden?|tagen|tage))"),
         false},
        {pattern(R"(dans\s+(\d+)\s*(secondes?|minutes?|heures?|jours?|semaines?))"), false},
        {pattern(R"(([一二两三四五六七八九十]+)\s*个?\s*半\s*(秒钟?|秒|分钟|分鐘|分|小時|小时|時|天|日|週|周|星期)\s*(?:之後|之后|以後|以后|後|后))"),
         true},
        {pattern(R"((\d+|[一二两三四五六七八九十]+|半)\s*(?:個|个)?\s*(秒钟?|秒|分钟|分鐘|分|小時|小时|時|天|日|週|周|星期)\s*(?:之後|之后|以後|以后|後|后))"),
         false},
        {pattern(R"((\d+)\s*(秒|分|時間|日)後)"), false},
        {pattern(R"((\d+)\s*(초|분|시간|일)\s*(?:후|뒤))"), false},
    }};
    return rows;
}

// The keys are lowercase and mostly singular. matchRelative() lowercases the word and, when it is
// not found, tries again without its last character, so "hours" needs no entry.
std::optional<double> unitSeconds(const QString& unit)
{
    static const QHash<QString, double> table = [] {
        QHash<QString, double> out;
        const auto add = [&out](double seconds, std::initializer_list<const char*> words) {
            for (const char* w : words) out.insert(QString::fromUtf8(w), seconds);
        };
        add(1, {"秒", "秒钟", "초", "second", "sec", "seconde", "segundo", "sekunde"});
        add(60, {"分", "分钟", "分鐘", "분", "minute", "min", "minuto", "minuten"});
        add(3600, {"时", "時", "小时", "小時", "時間", "시간", "hour", "hr", "heure", "hora", "stunde"});
        add(86400, {"天", "日", "일", "day", "jour", "día", "dia", "tag", "tage"});
        add(604800, {"周", "週", "星期", "week", "semaine"});
        return out;
    }();
    const auto it = table.constFind(unit);
    if (it == table.cend()) return std::nullopt;
    return *it;
}

struct DayWord {
    const char* word;
    int offset;
    int defaultHour;  // -1: none
    // Applied to a stated hour as well: "明晚8点" takes pm from the day word and becomes 20:00.
    std::optional<Period> period;
};

const IcuRegex& dayPattern()
{
    // Alternatives are tried from left to right, so "tomorrow morning" has to stand before
    // "tomorrow" or it would never be found. Each word here needs a row in dayWord(); without one
    // the match is ignored.
    static const IcuRegex regex = pattern(
        "(大後天|大后天|後天|后天|明早|明晨|明晚|明日|明天|今晚|今夜|今晩|今天|今日|tonight|tomorrow morning|tomorrow|"
        "today|あした|あす|今夜|今晩|내일 모레|모레|내일|오늘)");
    return regex;
}

// Expects the whole word already lowercased and compares for equality, so the order of the rows
// does not matter. The pointer refers to a static table and stays valid.
const DayWord* dayWord(const QString& lowered)
{
    static const std::array<DayWord, 24> table{{
        {"大后天", 3, -1, {}}, {"大後天", 3, -1, {}}, {"내일 모레", 3, -1, {}},
        {"모레", 2, -1, {}}, {"后天", 2, -1, {}}, {"後天", 2, -1, {}},
        {"明早", 1, 8, Period::am}, {"明晨", 1, 8, Period::am}, {"tomorrow morning", 1, 8, Period::am},
        {"明晚", 1, 20, Period::pm},
        {"明日", 1, -1, {}}, {"明天", 1, -1, {}}, {"tomorrow", 1, -1, {}}, {"あした", 1, -1, {}},
        {"あす", 1, -1, {}}, {"내일", 1, -1, {}},
        {"今晚", 0, 20, Period::pm}, {"今夜", 0, 20, Period::pm}, {"今晩", 0, 20, Period::pm},
        {"tonight", 0, 20, Period::pm},
        {"今天", 0, -1, {}}, {"今日", 0, -1, {}}, {"today", 0, -1, {}}, {"오늘", 0, -1, {}},
    }};
    for (const DayWord& d : table)
        if (lowered == QString::fromUtf8(d.word)) return &d;
    return nullptr;
}

const std::array<IcuRegex, 5>& timePatterns()
{
    // matchAbsolute() takes the first pattern with a valid hour. The am/pm form leads because it
    // alone captures a third group: tried later, "3:30 pm" would match as plain 3:30 and lose its
    // marker. The bare "at 5" form comes last, since it would also match the start of more exact
    // times.
    static const std::array<IcuRegex, 5> patterns{{
        pattern(R"((\d{1,2})(?::(\d{1,2}))?\s*(a\.?m\.?|p\.?m\.?))"),
        pattern(R"((\d{1,2})\s*[:：]\s*(\d{1,2}))"),
        pattern(R"((\d{1,2})\s*[点點時时]\s*(半|\d{1,2})?\s*分?)"),
        pattern(R"(([一二两三四五六七八九十]{1,3})\s*[点點時时]\s*(半|[一二三四五]?十[一二三四五六七八九]?)?\s*分?)"),
        pattern(R"((?:at|à|a las)\s+(\d{1,2})(?::(\d{1,2}))?)"),
    }};
    return patterns;
}

const IcuRegex& periodPattern()
{
    static const IcuRegex regex = pattern(
        "(凌晨|清晨|早上|早晨|上午|中午|正午|下午|午後|午后|傍晚|晚上|夜晚|夜里|夜裡|晚間|晚间|夜間|夜间)");
    return regex;
}

Period periodOf(const QString& word)
{
    static const QStringList am{QStringLiteral("凌晨"), QStringLiteral("清晨"), QStringLiteral("早上"),
                                QStringLiteral("早晨"), QStringLiteral("上午")};
    if (am.contains(word)) return Period::am;
    if (word == QStringLiteral("中午") || word == QStringLiteral("正午")) return Period::noon;
    // Everything not listed above counts as pm, so a new morning word in periodPattern() must be
    // added to the list here too.
    return Period::pm;
}

std::optional<int> chineseDigit(QChar c)
{
    static const QString digits = QStringLiteral("一二两三四五六七八九");
    // Parallel to `digits`, position by position; 二 and 两 both stand for 2.
    static constexpr std::array<int, 10> values{1, 2, 2, 3, 4, 5, 6, 7, 8, 9};
    const qsizetype i = digits.indexOf(c);
    if (i < 0) return std::nullopt;
    return values[static_cast<std::size_t>(i)];
}

std::optional<qint64> decimal(const QString& text)
{
    bool ok = false;
    // Only ASCII digits after one optional sign; toLongLong alone would take blanks around them.
    static const IcuRegex plain(QStringLiteral("[+-]?[0-9]+"));
    if (!plain.matchesWhole(text)) return std::nullopt;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;  // does not fit
    return value;
}

// Instants before the limit of the calendar helpers; later fire dates are no plan.
bool representable(double msecs)
{
    static const double limit = static_cast<double>(
        QDateTime(QDate(static_cast<int>(LocalCalendar::maxAbsYear), 1, 1), QTime(0, 0), Qt::UTC)
            .toMSecsSinceEpoch());
    return std::isfinite(msecs) && std::abs(msecs) < limit;
}

// The instant of a wall time on a date: the earlier of two repeated times, and the first moment
// after a gap that skips it.
std::optional<QDateTime> instantOf(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    if (!zone.isValid() || !date.isValid()) return std::nullopt;
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const auto at = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); };
    // The offsets two days before and after the wall time are the candidates, which brackets a
    // clock change near that date. On ordinary days both are the same.
    const int before = zone.offsetFromUtc(at(wall - 2 * 86400));
    const int after = zone.offsetFromUtc(at(wall + 2 * 86400));
    std::optional<qint64> best;
    for (const int offset : {before, after}) {
        const qint64 candidate = wall - offset;
        // A candidate counts only if the zone really has that offset at that instant. In a
        // repeated hour both pass and the smaller one wins; in a skipped hour neither does.
        if (zone.offsetFromUtc(at(candidate)) != offset) continue;
        if (!best || candidate < *best) best = candidate;
    }
    if (best) return at(*best).toTimeZone(zone);
    // The larger offset gives an instant shortly before the change, so the next transition is the
    // end of the gap. If clocks jump from 02:00 to 03:00, a wall time of 02:30 becomes 03:00.
    const QTimeZone::OffsetData gapEnd = zone.nextTransition(at(wall - std::max(before, after) - 1));
    if (!gapEnd.atUtc.isValid()) return std::nullopt;
    return gapEnd.atUtc.toTimeZone(zone);
}

// Besides blanks and punctuation, the set holds single filler characters. trimmedOfSet() removes
// them one at a time from both ends, so a leading "记得" disappears without being matched as a word.
bool inTrimSet(QChar c)
{
    static const QString set = QStringLiteral(" \t\n，。,、：:；;！!？?~～·的再记得要就");
    return set.contains(c);
}

QString trimmedOfSet(const QString& s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && inTrimSet(s[start])) ++start;
    while (end > start && inTrimSet(s[end - 1])) --end;
    return s.mid(start, end - start);
}

}  // namespace

std::optional<Match> firstMatch(const QString& source, const QString& text)
{
    const IcuRegex regex(source, IcuRegex::CaseInsensitive);
    // A source that does not compile gives no match, the same answer as a text without one.
    if (!regex.isValid()) return std::nullopt;
    return search(regex, text);
}

std::optional<qint64> numberValue(const QString& text)
{
    // ASCII digits go first; what follows reads Chinese numerals up to 99.
    if (const std::optional<qint64> d = decimal(text)) return d;
    static const QChar ten(u'十');
    // The forms are told apart by length and the place of 十: "十五" is 10 + 5, "三十" is 3 × 10, and
    // "二十三" is 2 × 10 + 3. Anything else, such as two digits without 十, is no number.
    if (text.size() == 1) {
        if (text[0] == ten) return 10;
        if (const auto digit = chineseDigit(text[0])) return *digit;
        return std::nullopt;
    }
    if (text.size() == 2 && text[0] == ten) {
        if (const auto ones = chineseDigit(text[1])) return 10 + *ones;
        return std::nullopt;
    }
    if (text.size() == 2 && text[1] == ten) {
        if (const auto tens = chineseDigit(text[0])) return *tens * 10;
        return std::nullopt;
    }
    if (text.size() == 3 && text[1] == ten) {
        const auto tens = chineseDigit(text[0]);
        const auto ones = chineseDigit(text[2]);
        if (tens && ones) return *tens * 10 + *ones;
    }
    return std::nullopt;
}

QString stripped(const QString& text, const QList<Range>& keepAway)
{
    // Marks characters first and deletes afterwards, so the ranges may overlap or come in any
    // order, and their positions keep referring to the original text. The clamping keeps ranges
    // that reach past the text within it.
    QList<bool> removed(text.size(), false);
    for (const Range& r : keepAway) {
        const qsizetype from = std::clamp<qsizetype>(r.start, 0, text.size());
        const qsizetype to = std::clamp<qsizetype>(r.start + r.length, from, text.size());
        std::fill(removed.begin() + from, removed.begin() + to, true);
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!removed[i]) out.append(text[i]);
    out = trimmedOfSet(out);

    static const QStringList leadWords{QStringLiteral("记得"), QStringLiteral("记得要"), QStringLiteral("在"),
                                       QStringLiteral("at "), QStringLiteral("on "), QStringLiteral("the ")};
    for (const QString& lead : leadWords) {
        const qsizetype characters = Text::graphemeCount(lead);
        // Removes leftovers of the time phrase. "tomorrow at 9:00 call Ana" without its day and
        // time is "at  call Ana" after trimming, and this leaves "call Ana". Each turn shortens
        // the text, so the loop ends.
        while (!out.isEmpty() && Text::lowercased(out).startsWith(lead)) {
            // The comparison uses the lowercased copy, but the cut is made in the original by
            // grapheme count, because lowercasing can change the length of a string.
            out = trimmedOfSet(out.mid(Text::graphemePrefix(out, characters).size()));
        }
    }
    return out;
}

std::optional<Plan> matchRelative(const QString& text, const QDateTime& now)
{
    for (const RelativeRow& row : relativePatterns()) {
        const std::optional<Match> m = search(row.regex, text);
        if (!m || m->groups.size() < 2) continue;
        const QString unitWord = Text::lowercased(m->group(2));
        std::optional<double> unit = unitSeconds(unitWord);
        // Handles plurals: "minutes" is not in the table, but "minute" is.
        if (!unit && !unitWord.isEmpty()) unit = unitSeconds(Text::graphemePrefix(unitWord, Text::graphemeCount(unitWord) - 1));
        if (!unit) continue;

        double seconds = 0;
        if (m->group(1) == QStringLiteral("半")) {
            seconds = *unit * 0.5;
        } else {
            // A number that cannot be read or does not fit becomes 0, and the row is passed over
            // like a stated zero.
            const qint64 n = numberValue(m->group(1)).value_or(0);
            if (n < 1) continue;
            seconds = *unit * static_cast<double>(n) + (row.halfPlus ? *unit * 0.5 : 0);
        }
        // Half a second, as in "半秒后", is too short and gives no plan from this row.
        if (seconds < 1) continue;
        const double fire = static_cast<double>(now.toMSecsSinceEpoch()) + seconds * 1000;
        // Must come before the conversion below: the product of a huge count and a week may not
        // fit in the integer that addMSecs() takes.
        if (!representable(fire)) continue;
        return Plan{now.addMSecs(static_cast<qint64>(std::llround(seconds * 1000))), stripped(text, {m->range})};
    }
    return std::nullopt;
}

std::optional<Plan> matchAbsolute(const QString& text, const QDateTime& now)
{
    QList<Range> removal;

    // Day word.
    int dayOffset = 0;
    // Stays -1 unless the day word brings its own hour, such as 20 for "今晚".
    int defaultHour = -1;
    std::optional<Period> period;
    bool hasDayWord = false;
    if (const std::optional<Match> m = search(dayPattern(), text)) {
        if (const DayWord* day = dayWord(Text::lowercased(m->group(1)))) {
            dayOffset = day->offset;
            defaultHour = day->defaultHour;
            period = day->period;
            removal.append(m->range);
            hasDayWord = true;
        }
    }

    // Clock time.
    int hour = -1;
    // Kept apart from the hour because a time may have none; it then counts as 0 when the wall
    // time is built.
    std::optional<int> minute;
    std::optional<QString> marker;
    for (const IcuRegex& regex : timePatterns()) {
        const std::optional<Match> m = search(regex, text);
        if (!m) continue;
        const qint64 h = numberValue(m->group(1)).value_or(-1);
        // An hour outside 0 to 23 does not end the search: the next pattern may still find a time.
        // Nothing is added to `removal` for the rejected match.
        if (h < 0 || h > 23) continue;
        hour = static_cast<int>(h);
        const QString minuteText = m->group(2);
        if (m->groups.size() >= 2 && !minuteText.isEmpty()) {
            if (minuteText == QStringLiteral("半")) {
                minute = 30;
            } else if (const auto d = decimal(minuteText); d && *d >= 0 && *d <= 59) {
                minute = static_cast<int>(*d);
            } else if (const auto n = numberValue(minuteText); n && *n >= 0) {
                // Chinese numerals such as "十五" are read here. A minute above 59 also arrives here
                // and counts as 0, so the stated hour is kept.
                minute = *n < 60 ? static_cast<int>(*n) : 0;
            }
        }
        if (m->groups.size() >= 3 && !m->group(3).isEmpty()) marker = Text::lowercased(m->group(3));
        removal.append(m->range);
        break;
    }

    // An am/pm marker or a period word replaces the period that came with the day word. With
    // neither, the day word's period stays, which is how "今晚8点" becomes 20:00.
    if (marker) {
        period = marker->startsWith(QLatin1Char('p')) ? Period::pm : Period::am;
    } else if (const std::optional<Match> m = search(periodPattern(), text)) {
        removal.append(m->range);
        period = periodOf(m->group(1));
    }

    if (hour < 0) {
        // A text with no hour, no part of the day and no day word names no time at all.
        if (!period && !hasDayWord) return std::nullopt;
        // The day word's own hour goes before the general ones: "明早" gives 8:00, whereas "明天上午"
        // gives 9:00 and "明天" alone also gives 9:00.
        if (defaultHour >= 0) {
            hour = defaultHour;
        } else if (!period) {
            hour = 9;
        } else {
            switch (*period) {
            case Period::pm: hour = 20; break;
            case Period::noon: hour = 12; break;
            case Period::am: hour = 9; break;
            }
        }
        minute = 0;
    } else if (period) {
        switch (*period) {
        case Period::pm:
            // Adds 12 only below 12, so "下午3点" becomes 15:00, while "下午15点" stays as it is and the
            // hour never exceeds 23.
            if (hour < 12) hour += 12;
            break;
        case Period::noon:
            // Around noon, small hours belong to the early afternoon: "中午1点" becomes 13:00, while
            // 11 and 12 remain.
            if (hour < 6) hour += 12;
            break;
        case Period::am:
            // 12 am is midnight, hour 0.
            if (hour == 12) hour = 0;
            break;
        }
    }

    // The wall time on the day of now, then shifted by whole days, each day resolved anew.
    const QTimeZone zone = now.timeZone();
    const QDate today = LocalCalendar::localDate(now, zone);
    const QTime wall(hour, minute.value_or(0));
    // Days are added to the date and the wall time is resolved again, instead of adding 86400
    // seconds, so 9:00 stays 9:00 across a clock change.
    const auto onDay = [&](qint64 days) -> std::optional<QDateTime> {
        const std::optional<QDate> day = LocalCalendar::addDays(today, days);
        if (!day) return std::nullopt;
        return instantOf(*day, wall, zone);
    };
    // If today cannot be resolved, now stands in. It counts as already past, so the steps below
    // look for a later day or give up.
    QDateTime date = onDay(0).value_or(now);
    qint64 shift = 0;
    const auto addDays = [&](qint64 days) {
        // The shift and the date change together and only on success, so a day that cannot be
        // resolved leaves the last valid result.
        if (const std::optional<QDateTime> shifted = onDay(shift + days)) {
            shift += days;
            date = *shifted;
        }
    };
    if (!hasDayWord) {
        // A time without a day means its next occurrence: "8:00" said at 10:00 becomes tomorrow at
        // 8:00.
        if (date <= now) addDays(1);
    } else {
        if (dayOffset > 0) addDays(dayOffset);
        // A stated day that is already past moves on too: "今天8点" said at 10:00 becomes tomorrow at
        // 8:00.
        if (date <= now) addDays(dayOffset <= 1 ? 1 : dayOffset);
    }
    // Last guard of the rule that a plan lies strictly after now; the caller turns the distance
    // into a delay.
    if (date <= now) return std::nullopt;
    return Plan{date, stripped(text, removal)};
}

}  // namespace AgentReminder
