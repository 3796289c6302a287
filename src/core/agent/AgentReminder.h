#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Reads the time out of a reminder text ("10 分钟后喝水", "tomorrow at 9 standup"): an offset from
// now or a clock time with day and time-of-day words, in nine languages, with Chinese numerals.
// Dates are reckoned in the time zone of `now` (the system's for a local time); a wall time that a
// clock change skips fires at the first moment after the gap, a repeated one at its first
// occurrence. Ranges count UTF-16 units. No state; any thread.
namespace AgentReminder {

struct Plan {
    QDateTime fireDate;
    QString message;  // the text without its time words; may be empty
    bool operator==(const Plan&) const = default;
};

enum class Period { am, pm, noon };

struct Range {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Range&) const = default;
};

struct Match {
    Range range;         // the whole match
    QStringList groups;  // groups 1 … n; "" for a group that took no part
    QString group(int n) const { return n >= 1 && n <= groups.size() ? groups[n - 1] : QString(); }
};

// "in 5 minutes", "半小时后", "3日後", "10분 후" …
std::optional<Plan> matchRelative(const QString& text, const QDateTime& now);
// "明天下午3点", "tonight at 7", "7pm", "12:30" …
std::optional<Plan> matchAbsolute(const QString& text, const QDateTime& now);

// A decimal integer (nothing when it does not fit), or a Chinese numeral up to 99.
std::optional<qint64> numberValue(const QString& text);
// The text without the characters inside `keepAway`, trimmed of punctuation, blanks and filler
// characters, and without leading filler words.
QString stripped(const QString& text, const QList<Range>& keepAway);
// The leftmost match of an ICU pattern, case-insensitive; nothing when it does not compile.
std::optional<Match> firstMatch(const QString& pattern, const QString& text);

}  // namespace AgentReminder
