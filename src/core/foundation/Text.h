#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// Text semantics shared by the whole program. "White space" is Unicode White_Space, "characters"
// are grapheme clusters, and case mapping is full Unicode, so results match what users see.
namespace Text {

// Unicode White_Space (tab, line breaks, NBSP, U+3000, U+2028 …).
bool isWhitespaceOrNewline(char32_t c);
// White space without the line breaks: general category Zs plus tab.
bool isWhitespace(char32_t c);
bool isNewline(char32_t c);

QString trimmedWhitespaceAndNewlines(const QString& s);
QString trimmedWhitespace(const QString& s);
// The same span of `s`, without a copy.
QStringView trimmedWhitespace(QStringView s);
bool isBlank(const QString& s);  // empty after trimming white space and newlines

qsizetype graphemeCount(const QString& s);
QStringList graphemes(const QString& s);
QString graphemePrefix(const QString& s, qsizetype count);
QString graphemeSuffix(const QString& s, qsizetype count);

QString lowercased(const QString& s);
QString uppercased(const QString& s);

// Case- and diacritic-insensitive folding (NFD, nonspacing marks removed, case folded, composed
// again), as the POSIX English locale folds.
QString folded(const QString& s);
// The key tags are compared by: trimmed, lower-cased, folded, trimmed again.
QString foldedKey(const QString& s);

// Finder-like ordering: numeric runs by value, case-insensitive, by the collation of `locale`
// (the system's unless given; the POSIX "C" locale collates as en_US).
int localizedStandardCompare(const QString& a, const QString& b, const QLocale& locale = QLocale::system());
// Order by Unicode code point (UTF-16 order differs above the surrogates).
int compareCodePoints(const QString& a, const QString& b);
// localizedStandardCompare with ties broken by code point, so sorts are deterministic.
bool standardLess(const QString& a, const QString& b);

}  // namespace Text
