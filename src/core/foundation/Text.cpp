/*
 * Trims, splits, case-maps, folds and orders strings held as UTF-16. Trimming goes through one
 * template that takes the character test as an argument, so the variants differ only in that test.
 * Splitting and counting graphemes have a quick ASCII route beside the general one through
 * QTextBoundaryFinder, and both must give the same result. Folding converts to ICU strings and
 * back, and standardLess chains the two comparisons. Between calls, the functions here keep only a
 * per-thread map of collators.
 */
#include "foundation/Text.h"

#include "foundation/Shortcuts.h"

#include <QCollator>
#include <QTextBoundaryFinder>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <map>
#include <memory>

namespace Text {

namespace {

// ICU copies the units here, so the result does not depend on how long `s` lives.
icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString fromIcu(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// Whether every unit is below U+0080. There a grapheme is one character, or a CR with the LF after it.
bool isAscii(const QString& s)
{
    const ushort* p = s.utf16();
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        if (p[i] >= 0x80) return false;
    return true;
}

// `at` must be a valid index. For "a\r\nb" the successive ends are 1, 3 and 4: the CR takes the LF
// with it.
qsizetype asciiGraphemeEnd(const QString& s, qsizetype at)
{
    return s.at(at) == u'\r' && at + 1 < s.size() && s.at(at + 1) == u'\n' ? at + 2 : at + 1;
}

// When this is false, callers fall through to the general route, so a caller's ASCII branch may
// only be a faster way to the same answer.
bool plainAscii(const QString& s) { return Shortcuts::on(Shortcuts::textPaths) && isAscii(s); }

// Narrows [begin, end) from both sides while `pred` accepts the character, reading a surrogate
// pair as one code point. The result points into the caller's text and must not outlive it.
template <typename Pred>
QStringView trimmedViewBy(QStringView v, Pred pred)
{
    qsizetype begin = 0;
    qsizetype end = v.size();
    while (begin < end) {
        char32_t c = v[begin].unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(c) && begin + 1 < end && v[begin + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(v[begin], v[begin + 1]);
            len = 2;
        }
        if (!pred(c)) break;
        begin += len;
    }
    while (end > begin) {
        char32_t c = v[end - 1].unicode();
        qsizetype len = 1;
        // The `end - 2 >= begin` test keeps the pair within what the forward loop left over. A
        // lone surrogate is handed to `pred` as it is, one unit long.
        if (QChar::isLowSurrogate(c) && end - 2 >= begin && v[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(v[end - 2], v[end - 1]);
            len = 2;
        }
        if (!pred(c)) break;
        end -= len;
    }
    return v.mid(begin, end - begin);
}

template <typename Pred>
QString trimmedBy(const QString& s, Pred pred)
{
    const QStringView v = trimmedViewBy(QStringView(s), pred);
    // Equal size means nothing was trimmed, so the original is returned and shares its data
    // instead of being copied.
    if (v.size() == s.size()) return s;
    return v.toString();
}

}  // namespace

bool isWhitespaceOrNewline(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool isNewline(char32_t c)
{
    // The range 0x0A to 0x0D takes in vertical tab and form feed as well as LF and CR. The rest
    // are NEL and the line and paragraph separators.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(char32_t c) { return c == 0x09 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

QString trimmedWhitespaceAndNewlines(const QString& s) { return trimmedBy(s, isWhitespaceOrNewline); }

QString trimmedWhitespace(const QString& s) { return trimmedBy(s, isWhitespace); }

QStringView trimmedWhitespace(QStringView s) { return trimmedViewBy(s, isWhitespace); }

bool isBlank(const QString& s) { return trimmedWhitespaceAndNewlines(s).isEmpty(); }

QStringList graphemes(const QString& s)
{
    QStringList out;
    if (s.isEmpty()) return out;
    if (plainAscii(s)) {
        for (qsizetype at = 0; at < s.size();) {
            const qsizetype end = asciiGraphemeEnd(s, at);
            out.append(s.mid(at, end - at));
            at = end;
        }
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    // The finder starts at position 0, so the first call gives the end of the first grapheme. The
    // end of the text is itself a boundary, so the last grapheme is appended before -1 ends the
    // loop.
    while (finder.toNextBoundary() != -1) {
        const qsizetype pos = finder.position();
        out.append(s.mid(start, pos - start));
        start = pos;
    }
    return out;
}

qsizetype graphemeCount(const QString& s)
{
    if (s.isEmpty()) return 0;
    if (plainAscii(s)) {
        qsizetype n = 0;
        for (qsizetype at = 0; at < s.size(); at = asciiGraphemeEnd(s, at)) ++n;
        return n;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1) ++n;
    return n;
}

QString graphemePrefix(const QString& s, qsizetype count)
{
    if (count <= 0 || s.isEmpty()) return {};
    // A grapheme holds one unit or more: a text of no more units than asked for is whole.
    if (s.size() <= count && Shortcuts::on(Shortcuts::textPaths)) return s;
    if (plainAscii(s)) {
        qsizetype n = 0;
        for (qsizetype at = 0; at < s.size();) {
            at = asciiGraphemeEnd(s, at);
            // Cutting at a boundary keeps a cluster whole: two graphemes of "a\r\nb" are the three
            // units "a\r\n". If the text has fewer graphemes than asked for, the loop runs out and
            // the whole text is returned.
            if (++n == count) return s.left(at);
        }
        return s;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1) {
        if (++n == count) return s.left(finder.position());
    }
    return s;
}

QString graphemeSuffix(const QString& s, qsizetype count)
{
    if (count <= 0 || s.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toEnd();
    qsizetype n = 0;
    // Walks back from the end, so the cost depends on `count` and not on the length of the text.
    // Reaching position 0 first means there are fewer graphemes than asked for, and the whole text
    // is returned.
    while (finder.toPreviousBoundary() != -1) {
        if (++n == count) return s.mid(finder.position());
        if (finder.position() == 0) break;
    }
    return s;
}

QString lowercased(const QString& s)
{
    if (plainAscii(s)) {
        // Below U+0080 only A to Z have lower-case forms.
        const auto upper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
        if (std::none_of(s.cbegin(), s.cend(), upper)) return s;
        QString out = s;
        for (QChar& c : out)
            if (upper(c)) c = QChar(c.unicode() + (u'a' - u'A'));
        return out;
    }
    icu::UnicodeString u = toIcu(s);
    // The root locale keeps the result independent of the user's language. Under Turkish rules "I"
    // would become a dotless i, and keys made on two machines would differ.
    u.toLower(icu::Locale::getRoot());
    return fromIcu(u);
}

QString uppercased(const QString& s)
{
    icu::UnicodeString u = toIcu(s);
    u.toUpper(icu::Locale::getRoot());
    return fromIcu(u);
}

// Decomposes, drops the nonspacing marks, folds case and composes again. "É" becomes E plus
// U+0301, then "E", then "e". If a normalizer is unavailable or decomposition fails, the result is
// only lower-cased and keeps its accents.
QString folded(const QString& s)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return lowercased(s);
    icu::UnicodeString decomposed = nfd->normalize(toIcu(s), status);
    if (U_FAILURE(status)) return lowercased(s);
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
        // Advances by one or two units, because char32At reads a whole surrogate pair at once.
        i += U16_LENGTH(c);
    }
    stripped.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString composed = nfc->normalize(stripped, status);
    if (U_FAILURE(status)) return fromIcu(stripped);
    return fromIcu(composed);
}

QString foldedKey(const QString& s)
{
    // The outer trim is not redundant: in "a" + space + U+0301 the mark shields the space from the
    // first trim, and folding then removes the mark and leaves "a " to be trimmed.
    return trimmedWhitespaceAndNewlines(folded(lowercased(trimmedWhitespaceAndNewlines(s))));
}

int localizedStandardCompare(const QString& a, const QString& b, const QLocale& locale)
{
    QLocale effective = locale;
    if (locale.language() == QLocale::C) effective = QLocale(QLocale::English, QLocale::UnitedStates);
    // QCollator is reentrant, not thread-safe: one per thread and locale.
    thread_local std::map<QString, std::unique_ptr<QCollator>> collators;
    // The map is keyed by locale name, so a collator is configured once per thread and locale and
    // then reused. Its options must stay the same for all callers.
    auto& slot = collators[effective.name()];
    if (!slot) {
        slot = std::make_unique<QCollator>(effective);
        slot->setNumericMode(true);
        slot->setCaseSensitivity(Qt::CaseInsensitive);
    }
    const int r = slot->compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int compareCodePoints(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y) continue;
        // Surrogates encode code points above U+FFFF: they sort after every BMP unit.
        const bool xs = QChar::isSurrogate(x);
        const bool ys = QChar::isSurrogate(y);
        // Example: U+FF5E against U+1F600, whose first unit is 0xD83D. By plain unit order the
        // second would come first; here the surrogate sorts after, giving -1. Two differing
        // surrogates can be compared directly, since higher lead units stand for higher code
        // points.
        if (xs != ys) return xs ? 1 : -1;
        return x < y ? -1 : 1;
    }
    // All shared units are equal, so the shorter text is a prefix of the other and sorts first.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool standardLess(const QString& a, const QString& b)
{
    // "a" and "A" tie in the case-insensitive collation; the code point comparison then puts "A"
    // (0x41) before "a" (0x61).
    const int r = localizedStandardCompare(a, b);
    if (r != 0) return r < 0;
    return compareCodePoints(a, b) < 0;
}

}  // namespace Text
