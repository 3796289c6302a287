#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// A compiled ICU regular expression. Patterns keep ICU syntax (\p{Han}, (?i), \b with Unicode
// word boundaries …). Offsets are UTF-16 indices into the QString, as ICU and Qt share that unit.
// The pattern is immutable and can be shared between threads; each call makes its own matcher.
class IcuRegex {
public:
    enum Option : unsigned {
        NoOption = 0,
        CaseInsensitive = 1u << 0,
        Multiline = 1u << 1,
        DotAll = 1u << 2,
        Comments = 1u << 3,
    };

    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
        QStringList groups;                 // groups[0] is the whole match; "" for an unmatched group
        QList<qsizetype> groupStarts;       // -1 for an unmatched group
        QString group(int i) const { return i < groups.size() ? groups[i] : QString(); }
        bool matched(int i) const { return i < groupStarts.size() && groupStarts[i] >= 0; }
        qsizetype end() const { return start + length; }
    };

    explicit IcuRegex(const QString& pattern, unsigned options = NoOption);
    ~IcuRegex();
    IcuRegex(const IcuRegex&);
    IcuRegex& operator=(const IcuRegex&);

    bool isValid() const { return m_pattern != nullptr; }
    QString errorString() const { return m_error; }
    QString pattern() const { return m_source; }

    std::optional<Match> firstMatch(const QString& text, qsizetype from = 0) const;
    // The first match, telling a search that ICU abandoned (its time limit, in steps of the match
    // engine of roughly a millisecond each, or its stack limit, or memory) apart from no match.
    // A time limit of 0 sets none.
    struct Search {
        std::optional<Match> match;
        bool failed = false;
    };
    Search search(const QString& text, int timeLimit = 0) const;
    QList<Match> allMatches(const QString& text) const;
    bool contains(const QString& text) const { return firstMatch(text).has_value(); }
    bool matchesWhole(const QString& text) const;
    // Replacement text in ICU syntax ("$1", "\\$" for a dollar).
    QString replaceAll(const QString& text, const QString& replacement) const;

    // `literal` as a pattern that matches exactly that text: every ASCII character other than a
    // letter or digit gets a backslash, so no part of it is read as syntax.
    static QString escaped(const QString& literal);

private:
    QString m_source;
    QString m_error;
    std::shared_ptr<const icu::RegexPattern> m_pattern;
};
