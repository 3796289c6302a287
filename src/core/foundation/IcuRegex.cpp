/*
 * Runs ICU regular expressions over QString. The constructor compiles the pattern once, or keeps
 * ICU's error name; each matching call then converts its text, makes a matcher of its own and
 * reports offsets that index the original QString. An invalid pattern or an ICU error reads as no
 * match, false or unchanged text, except in search(), which flags it.
 */
#include "foundation/IcuRegex.h"

#include <unicode/regex.h>

namespace {

icu::UnicodeString toIcu(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString fromIcu(const icu::UnicodeString& s) { return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length()); }

uint32_t icuFlags(unsigned options)
{
    uint32_t f = 0;
    if (options & IcuRegex::CaseInsensitive) f |= UREGEX_CASE_INSENSITIVE;
    if (options & IcuRegex::Multiline) f |= UREGEX_MULTILINE;
    if (options & IcuRegex::DotAll) f |= UREGEX_DOTALL;
    if (options & IcuRegex::Comments) f |= UREGEX_COMMENTS;
    return f;
}

IcuRegex::Match capture(icu::RegexMatcher& m, const QString& text)
{
    IcuRegex::Match out;
    UErrorCode st = U_ZERO_ERROR;
    // Valid only right after a successful find on this matcher, as ICU has no position to give
    // otherwise.
    out.start = m.start(st);
    out.length = m.end(st) - out.start;
    const int32_t n = m.groupCount();
    // Inclusive bound: groupCount() leaves out group 0, the whole match.
    for (int32_t g = 0; g <= n; ++g) {
        UErrorCode gs = U_ZERO_ERROR;
        const int32_t s = m.start(g, gs);
        const int32_t e = m.end(g, gs);
        // ICU gives -1 for a group that took no part. With (a)|(b) on "b", group 1 gets an empty
        // string and -1, group 2 gets "b" and 0; both lists grow together, so group numbers stay
        // valid indices.
        if (U_FAILURE(gs) || s < 0) {
            out.groups.append(QString());
            out.groupStarts.append(-1);
        } else {
            out.groups.append(text.mid(s, e - s));
            out.groupStarts.append(s);
        }
    }
    return out;
}

}  // namespace

IcuRegex::IcuRegex(const QString& pattern, unsigned options) : m_source(pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    icu::RegexPattern* p = icu::RegexPattern::compile(toIcu(pattern), icuFlags(options), parseError, status);
    if (U_FAILURE(status) || !p) {
        delete p;
        m_error = QString::fromLatin1(u_errorName(status));
        return;
    }
    m_pattern.reset(p);
}

IcuRegex::~IcuRegex() = default;
// Copies share the compiled pattern, so copying does not compile again.
IcuRegex::IcuRegex(const IcuRegex&) = default;
IcuRegex& IcuRegex::operator=(const IcuRegex&) = default;

std::optional<IcuRegex::Match> IcuRegex::firstMatch(const QString& text, qsizetype from) const
{
    // A start equal to the length is allowed, since an empty match can still be found at the very
    // end.
    if (!m_pattern || from > text.size()) return std::nullopt;
    // The matcher refers to this string without copying it, so it has to be a named local declared
    // before the matcher and destroyed after it.
    const icu::UnicodeString input = toIcu(text);
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(m_pattern->matcher(input, st));
    if (U_FAILURE(st)) return std::nullopt;
    if (!m->find(static_cast<int64_t>(from), st) || U_FAILURE(st)) return std::nullopt;
    return capture(*m, text);
}

IcuRegex::Search IcuRegex::search(const QString& text, int timeLimit) const
{
    Search out;
    if (!m_pattern) {
        out.failed = true;
        return out;
    }
    const icu::UnicodeString input = toIcu(text);
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(m_pattern->matcher(input, st));
    // Set before the search starts; when the limit runs out, find() sets an error status, which
    // becomes `failed` below.
    if (U_SUCCESS(st) && timeLimit > 0) m->setTimeLimit(timeLimit, st);
    if (U_FAILURE(st)) {
        out.failed = true;
        return out;
    }
    const bool found = m->find(0, st);
    if (U_FAILURE(st))
        out.failed = true;
    else if (found)
        out.match = capture(*m, text);
    return out;
}

QList<IcuRegex::Match> IcuRegex::allMatches(const QString& text) const
{
    QList<Match> out;
    if (!m_pattern) return out;
    const icu::UnicodeString input = toIcu(text);
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(m_pattern->matcher(input, st));
    if (U_FAILURE(st)) return out;
    while (m->find(st) && U_SUCCESS(st)) out.append(capture(*m, text));
    // An error midway ends the loop, and the matches found before it are still returned.
    return out;
}

bool IcuRegex::matchesWhole(const QString& text) const
{
    if (!m_pattern) return false;
    const icu::UnicodeString input = toIcu(text);
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(m_pattern->matcher(input, st));
    if (U_FAILURE(st)) return false;
    const bool ok = m->matches(st);
    return U_SUCCESS(st) && ok;
}

QString IcuRegex::replaceAll(const QString& text, const QString& replacement) const
{
    if (!m_pattern) return text;
    const icu::UnicodeString input = toIcu(text);
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(m_pattern->matcher(input, st));
    if (U_FAILURE(st)) return text;
    const icu::UnicodeString result = m->replaceAll(toIcu(replacement), st);
    // A replacement that refers to a group the pattern lacks ends here, with the text unchanged.
    if (U_FAILURE(st)) return text;
    return fromIcu(result);
}

QString IcuRegex::escaped(const QString& literal)
{
    QString out;
    out.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        const char16_t u = c.unicode();
        // Letters and digits must stay bare, because a backslash would give them a meaning, as in
        // \d or \1. So "a.1" becomes "a\.1".
        const bool alnum = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        // Controls and the space included: quoted, they stay literal in the comments mode too.
        if (u < 0x80 && !alnum) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}
