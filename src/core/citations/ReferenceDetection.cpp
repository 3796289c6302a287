/*
 * Guesses a bibliographic record for a stored file from its Markdown note, its PDF metadata, its
 * name and its archive date. Detector::detect settles DOI, title, authors, volume and pages,
 * venue, year and publisher in that order, trying the sources of a field one after another until
 * one passes. The order matters: the venue search needs the title and authors already found, and
 * the year is sought in the venue first. A Detector works in literal mode, which applies the rules
 * plainly and compiles a pattern at each use, or else by shortcuts over patterns compiled once.
 * The free functions make a Detector for each call.
 */
#include "citations/ReferenceDetection.h"

#include "citations/AuthorNames.h"
#include "citations/ReferenceKit.h"
#include "foundation/AtomicFile.h"
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "extract/DocumentExtractor.h"
#include "platform/PdfDocument.h"
#include "tagging/AutoTagger.h"
#include "vault/LocalCalendar.h"
#include "vault/VaultFile.h"
#include "vault/VaultPaths.h"
#include "vault/VaultWalk.h"

#include <QFileInfo>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <vector>

namespace ReferenceDetection {

namespace {

// Each value is the index of its expression in kPatterns, so both lists must keep the same order.
// patternCount stays last because it sizes the array; an enumerator added without an expression
// would leave a null pointer at the array's end instead of failing to compile.
enum Pattern : int {
    doiPattern,
    whitespaceRun,
    volumeIssuePages,
    volNoPages,
    volumeColonPages,
    anyYear,
    yearAfterCue,
    hashRunPrefix,
    authorLineStart,
    digitRun,
    footnoteMark,
    etAl,
    runningHeadLine,
    volumeIssueColon,
    standaloneYear,
    patternCount
};

// In ICU syntax, without options: case folding and line anchors only where a pattern asks.
constexpr std::array<const char16_t*, patternCount> kPatterns = {
    uR"re(10\.\d{4,9}/[^\s"'<>）)，,;]+)re",
    uR"re(\s+)re",
    uR"re((\d{1,3})\s*\((\d{1,2})\)\s*:\s*([A-Za-z0-9][^\s,;.]{0,20}))re",
    uR"re((?i)\bvol\.?\s*(\d{1,3}).{0,40}?\bno\.?\s*(\d{1,2}).{0,60}?\bpp?\.?\s*(\d{1,5})\s*[–—-]\s*(\d{1,5}))re",
    uR"re(\b(\d{1,3})\s*:\s*(\d{1,5})\s*[–—-]\s*(\d{1,5})\b)re",
    uR"re(((?:19|20)\d{2}))re",
    uR"re((?i)(?:published|received|accepted|©|copyright|published online)\D{0,20}((?:19|20)\d{2}))re",
    uR"re(^[0-9a-f]{6,}_)re",
    uR"re(^[A-Z][a-zA-Z'-]+\s+[A-Z][a-zA-Z'-]*[0-9*†]?)re",
    uR"re([0-9]+)re",
    uR"re([*†‡§])re",
    uR"re((?i)\b(et al\.?|等)\b)re",
    uR"re((?m)^\s*([A-Za-z][A-Za-z .&'\u2019/-]{2,60}?)\s*\|\s*\((\d{4})\)\s*(\d{1,3}):([A-Za-z0-9][A-Za-z0-9-]{0,12}))re",
    uR"re(\d{1,3}\s*\(\d{1,2}\)\s*:)re",
    uR"re(\b((?:19|20)\d{2})\b)re",
};

QString patternText(Pattern p) { return QString::fromUtf16(kPatterns[p]); }

// Compiles the whole table on first use. The language makes that initialisation of a local static
// run once even when several threads arrive together, and afterwards the vector is only read.
const IcuRegex& compiled(Pattern p)
{
    static const std::vector<IcuRegex> all = [] {
        std::vector<IcuRegex> v;
        v.reserve(patternCount);
        for (int i = 0; i < patternCount; ++i) v.emplace_back(patternText(static_cast<Pattern>(i)));
        return v;
    }();
    return all[static_cast<std::size_t>(p)];
}

// Word lists, matched as plain substrings of the lower-cased text (and of its compact form,
// spaces removed, where a step says so).
constexpr QStringView kPdfTitleRejects[] = {u"microsoft", u"unnamed", u"untitled", u"document", u"pdf",
                                            u".pdf",      u"acrobat", u"word",     u"pages"};
constexpr QStringView kTitleStopWords[] = {
    u"abstract",  u"摘要",     u"关键词",    u"keywords",      u"doi",      u"http",     u"www.",     u"university",
    u"college",   u"department", u"laboratory", u"institute",  u"school",   u"hospital", u"大学",     u"学院",
    u"医院",      u"中心",     u"实验室",    u"©",             u"received", u"accepted", u"published", u"corresponding",
    u"通讯作者",  u"作者简介", u"基金",      u"author",        u"editor",   u"citation", u"open access", u"copyright",
    u"vol.",      u"vol ",     u"pp.",       u"email",         u"收稿",     u"修回",     u"中图分类", u"文章编号",
    u"文献标识"};
// Pins the length of the list, so adding or dropping a word also means changing this number.
static_assert(std::size(kTitleStopWords) == 41);
constexpr QStringView kAuthorStopWords[] = {
    u"abstract", u"摘要",     u"http",     u"www.",      u"university", u"college",   u"department", u"institute",
    u"hospital", u"center",   u"laboratory", u"co., ltd", u"korea",     u"china",     u"大学",       u"学院",
    u"医院",     u"中心",     u"实验室",   u"编辑部",    u"收稿",       u"修回",      u"基金",       u"citation",
    u"editor",   u"received", u"accepted", u"published", u"copyright",  u"data availability", u"correspond", u"@",
    u"keywords", u"key words", u"关键词",  u"abbreviations", u"abbreviation", u"缩略语"};
static_assert(std::size(kAuthorStopWords) == 38);
// Words that may follow the names on the same Chinese line. firstAuthorLine cuts at them and keeps
// what stands before.
constexpr QStringView kAuthorMarkers[] = {u"收稿", u"修回", u"作者简介", u"基金"};
constexpr QStringView kVenueCues[] = {u"journal of", u"proceedings", u"transactions", u"ieee",    u"acm",  u"springer",
                                      u"elsevier",   u"plos",        u"mdpi",         u"arxiv",   u"biorxiv", u"annals",
                                      u"bulletin",   u"学报",        u"杂志",         u"期刊",    u"会议论文", u"出版社"};
static_assert(std::size(kVenueCues) == 18);
constexpr QStringView kVenueExclusions[] = {u"编辑部", u"收稿", u"修回", u"大学", u"学院", u"医院",
                                            u"中心",   u"市",   u"省",   u"室",   u"作者", u"基金",
                                            u"http",   u"www.", u"摘要", u"关键词", u"abstract"};
static_assert(std::size(kVenueExclusions) == 17);
constexpr QStringView kVenueRejectMarks[] = {u")", u"(", u"）", u"（", u"，", u",",    u";",
                                             u"；", u":", u"：", u"|", u"http", u"www."};
constexpr QStringView kVenueLeadWords[] = {u"by", u"in", u"and", u"of", u"the", u"from", u"at", u"on"};
// The order is a ranking: when a note holds several of these, firstPublisher returns the one
// listed first, not the one met first. The list must stay below 32 entries, because that function
// keeps one bit per entry in a 32-bit word and shifts by the list's length.
constexpr QStringView kPublishers[] = {u"elsevier", u"springer", u"wiley", u"ieee", u"acm", u"plos", u"mdpi",
                                       u"oxford", u"cambridge", u"taylor", u"francis", u"sage", u"nature publishing",
                                       u"科学出版社", u"人民出版社", u"清华大学", u"electronic", u"b.v.", u"ltd", u"inc."};
static_assert(std::size(kPublishers) == 20);

constexpr QStringView kDoiTail = u".,;:)]}。，；：）】";
constexpr QStringView kNameTrim = u" ,，.。;；";

namespace Label {
constexpr QStringView doi = u"DOI";
constexpr QStringView pdfTitle = u"PDF 元数据";
constexpr QStringView firstLine = u"正文首行";
constexpr QStringView fileName = u"文件名";
constexpr QStringView authorLine = u"正文作者行";
constexpr QStringView pdfAuthor = u"PDF 作者";
constexpr QStringView bodyVenue = u"正文出处";
constexpr QStringView headVenue = u"页眉出处";
constexpr QStringView pdfSubject = u"PDF 主题";
constexpr QStringView archiveYear = u"年份取自归档年（未确认发表年）";
}  // namespace Label

// Both limits count characters as the reader sees them, not code units. This one applies after the
// front matter is gone, so a long header does not use up the allowance.
constexpr qsizetype kNoteCharacters = 8000;
constexpr qsizetype kPublisherCharacters = 4000;

// A case-sensitive substring test: the lists are in lower case, so callers that want to ignore
// case pass text already lower-cased.
bool containsAny(QStringView text, const auto& words)
{
    return std::any_of(std::begin(words), std::end(words), [&](QStringView w) { return text.contains(w); });
}

// Gives 0 for an empty string, which has neither a numeric type nor a letter case, so callers need
// no test of their own. An unpaired surrogate comes back as its own value.
char32_t firstCodePoint(QStringView s)
{
    if (s.isEmpty()) return 0;
    if (s.size() > 1 && s[0].isHighSurrogate() && s[1].isLowSurrogate()) return QChar::surrogateToUcs4(s[0], s[1]);
    return s[0].unicode();
}

bool isNumeric(char32_t c) { return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

// Code units that always form a character of their own, whatever stands around them: no part of
// a combining sequence, a line-break pair, a Hangul syllable block, an emoji sequence or a
// surrogate pair. Text made only of them counts one character per unit.
bool standsAlone(char16_t c)
{
    // A carriage return is left out because "\r\n" is one character in two units; a line feed
    // without one before it stands alone.
    if (c < 0x80) return c != u'\r';
    // The gaps between the ranges matter. U+302A to U+302F, U+3099, U+309A, U+FF9E and U+FF9F
    // attach to the character before them, as do the combining accents from U+0300 on; letting
    // them in would make count() too high and let prefix() cut inside a character.
    return (c >= 0xA0 && c <= 0x2FF) || (c >= 0x2010 && c <= 0x205E) || (c >= 0x3000 && c <= 0x3029) ||
           (c >= 0x3030 && c <= 0x303F) || (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A0 && c <= 0x30FF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF9D);
}

bool allStandAlone(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return standsAlone(c.unicode()); });
}

// Unicode White_Space; every such character lies in the basic plane.
bool isSpace(char32_t c)
{
    if (c < 0x80) return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return Text::isWhitespaceOrNewline(c);
}

// u_ispunct covers the Unicode punctuation categories but not symbols, so "|", "+" and "<" stay in
// place when text is trimmed with this.
bool isPunctuationOrWhitespace(char32_t c) { return isSpace(c) || u_ispunct(static_cast<UChar32>(c)); }

// Characters whose case folding holds an ASCII letter (ß, İ, ŉ, ſ, ǰ, ẖ…ẚ, ẞ, the Kelvin sign,
// the Latin ligatures). Without them in a text, a case-insensitive pattern's ASCII word can
// only match where the word stands in ASCII letters of either case; with them, the cheap path
// is not taken.
bool foldsToAscii(char16_t c)
{
    // Settles common text in one test: plain ASCII lies below the first bound, and the Han block
    // lies between the Kelvin sign and the ligatures.
    if (c < 0xDF || (c > 0x212A && c < 0xFB00) || c > 0xFB06) return false;
    return c == 0xDF || c == 0x130 || c == 0x149 || c == 0x17F || c == 0x1F0 || (c >= 0x1E96 && c <= 0x1E9A) ||
           c == 0x1E9E || c == 0x212A || (c >= 0xFB00 && c <= 0xFB06);
}

// Where the first of the words (lower-case ASCII) stands in ASCII letters of either case, or the
// character `also`; -1 when none does.
qsizetype firstAsciiWord(QStringView text, std::initializer_list<QLatin1StringView> words, char16_t also = 0)
{
    // No word boundary is checked, so "revolution" yields the position of its "vol". That is
    // enough for earliestStart: a bound that is too early costs time, while one that is too late
    // would lose a match. The words must not be empty, since their first character is read.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (also && c == also) return i;
        if (c >= 0x80) continue;
        const char16_t first = (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
        for (const QLatin1StringView word : words) {
            if (word.front() != QLatin1Char(first) || text.size() - i < word.size()) continue;
            if (text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0) return i;
        }
    }
    return -1;
}

// The earliest a match can start that holds `anchor` after at most three digits (of up to two
// code units each) and a run of white space; none when the text lacks the anchor.
std::optional<qsizetype> boundBefore(const QString& text, QChar anchor)
{
    // The first anchor is enough, because a match holds an anchor at or after it. In "Nature 12
    // (3): 45" the "(" is at 10, the space before it moves the position to 9, and taking off 6
    // gives 3; the match itself starts at 7.
    qsizetype at = text.indexOf(anchor);
    if (at < 0) return std::nullopt;
    while (at > 0 && isSpace(text[at - 1].unicode())) --at;
    return std::max<qsizetype>(0, at - 6);
}

// Trims code points that `drop` accepts from both ends.
template <class Pred>
QString trimmedBy(const QString& s, Pred drop)
{
    // Works on code points so that a surrogate pair is dropped or kept as a whole. Text with
    // nothing to trim is returned as it came, and text made only of dropped characters becomes
    // empty.
    const QList<uint> ucs = s.toUcs4();
    qsizetype begin = 0;
    qsizetype end = ucs.size();
    while (begin < end && drop(ucs[begin])) ++begin;
    while (end > begin && drop(ucs[end - 1])) --end;
    if (begin == 0 && end == ucs.size()) return s;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()) + begin, end - begin);
}

// Splits at U+0020 alone, unlike splitOnWhitespace below: a tab or an ideographic space stays
// inside a word and does not add to the word counts taken from this.
QStringList splitOnSpaces(const QString& s) { return s.split(u' ', Qt::SkipEmptyParts); }

// The last `n` words of a text split at runs of white space, in their order.
QStringList lastWords(QStringView s, qsizetype n)
{
    // Walks back from the end, so a long text before the wanted words is not split at all. A text
    // with fewer than n words gives those it has.
    QStringList out;
    qsizetype end = s.size();
    while (out.size() < n) {
        while (end > 0 && isSpace(s[end - 1].unicode())) --end;
        if (end == 0) break;
        qsizetype start = end;
        while (start > 0 && !isSpace(s[start - 1].unicode())) --start;
        out.prepend(s.mid(start, end - start).toString());
        end = start;
    }
    return out;
}

// Split at every run of white space, empty pieces dropped.
QStringList splitOnWhitespace(const QString& s)
{
    QStringList out;
    qsizetype start = -1;
    // Runs one step past the last unit and treats that position as white space, which closes a
    // word that reaches the end of the text.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        const bool space = i == s.size() || isSpace(s[i].unicode());
        if (space && start >= 0) {
            out.append(s.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

// A line of nothing but white space becomes an empty string, which is what firstTitleLine tests
// for when it steps over blank lines inside a title.
QStringList trimmedLines(const QString& text)
{
    QStringList lines = DocumentExtractor::lines(text);
    for (QString& line : lines) line = Text::trimmedWhitespaceAndNewlines(line);
    return lines;
}

// The case-insensitive containment test of the rules; an empty needle is never contained.
bool caseInsensitiveContains(const QString& text, const QString& needle)
{
    // Qt finds an empty string in every text, so without this test an empty needle would count as
    // contained.
    if (needle.isEmpty()) return false;
    return Text::folded(text).contains(Text::folded(needle));
}

// Word by word: a letter after a non-letter upper-cased, every other letter lower-cased.
QString capitalizedWords(QStringView s)
{
    QString out;
    out.reserve(s.size());
    // Decides the case of the next letter. Any non-letter resets it, so "b.v." becomes "B.V." and
    // "nature publishing" becomes "Nature Publishing", while "ieee" becomes "Ieee".
    bool afterLetter = false;
    for (const QChar c : s) {
        out.append(c.isLetter() ? (afterLetter ? c.toLower() : c.toUpper()) : c);
        afterLetter = c.isLetter();
    }
    return out;
}

// The parts of a page header such as "Journal of Testing | (2021) 17:45": venue, year 2021, volume
// 17 and article 45. The members follow the order of the pattern's groups, since runningHead fills
// them by position.
struct RunningHead {
    QString venue;
    QString year;
    QString volume;
    QString article;
};

// Holds the detection rules and one flag, the mode, which is set at construction and not changed
// by the methods. Where a method has two branches on m_literal, the literal branch spells out the
// rule and the other is a faster way to the same answer; a change to a rule has to be made in
// both.
class Detector {
public:
    explicit Detector(Mode mode) : m_literal(mode == Mode::literal) {}

    Reference detect(const VaultFile& file, const QString& root, const Clock& clock) const;
    QStringList splitAuthors(const QString& input) const;

private:
    // Patterns: compiled once, or anew at each use in the literal form.
    std::optional<IcuRegex::Match> firstMatch(Pattern p, const QString& text) const
    {
        if (m_literal) return IcuRegex(patternText(p)).firstMatch(text);
        // No start position means that the text lacks something the pattern requires, so the
        // expression is not run at all. Otherwise the search begins at the bound.
        const auto from = earliestStart(p, text);
        if (!from) return std::nullopt;
        return compiled(p).firstMatch(text, *from);
    }
    // Where the first match can start at the earliest, read off the text without the expression
    // (none: there is no match); the search then skips what cannot start one. ICU would otherwise
    // try these patterns, led by a word boundary or a case-insensitive word, at every position.
    static std::optional<qsizetype> earliestStart(Pattern p, const QString& text)
    {
        const auto plainFolding = [&] { return std::none_of(text.begin(), text.end(), [](QChar c) { return foldsToAscii(c.unicode()); }); };
        const auto at = [](qsizetype i) { return i < 0 ? std::nullopt : std::optional<qsizetype>(i); };
        switch (p) {
        case volumeIssuePages:
        case volumeIssueColon: return boundBefore(text, u'(');
        case volumeColonPages: return boundBefore(text, u':');
        case volNoPages:
            if (!plainFolding()) return 0;
            return at(firstAsciiWord(text, {QLatin1StringView("vol")}));
        case yearAfterCue:
            // A long s, as in "publiſhed", matches "s" when case is ignored, but firstAsciiWord
            // would pass over it. A text holding such a character is therefore searched from its
            // beginning.
            if (!plainFolding()) return 0;
            // These are the pattern's cues without "published online", which begins with
            // "published" and is found through it. A cue added to the pattern must be added here
            // too, or its matches would be skipped.
            return at(firstAsciiWord(text,
                                     {QLatin1StringView("published"), QLatin1StringView("received"),
                                      QLatin1StringView("accepted"), QLatin1StringView("copyright")},
                                     u'©'));
        case runningHeadLine:
            // The match holds a "|"; where its line starts is not worth working out.
            if (!text.contains(u'|')) return std::nullopt;
            return 0;
        // No bound is known for the other patterns, so they are searched from the start of the
        // text.
        default: return 0;
        }
    }
    QList<IcuRegex::Match> allMatches(Pattern p, const QString& text) const
    {
        if (m_literal) return IcuRegex(patternText(p)).allMatches(text);
        return compiled(p).allMatches(text);
    }
    QString replaceAll(Pattern p, const QString& text, const QString& replacement) const
    {
        if (m_literal) return IcuRegex(patternText(p)).replaceAll(text, replacement);
        return compiled(p).replaceAll(text, replacement);
    }
    // The capture groups 1…n of the first match; nothing without a match, without groups, or
    // when a group took no part.
    std::optional<QStringList> firstGroups(Pattern p, const QString& text) const
    {
        const auto m = firstMatch(p, text);
        if (!m || m->groups.size() < 2) return std::nullopt;
        for (qsizetype g = 1; g < m->groups.size(); ++g) {
            if (!m->matched(static_cast<int>(g))) return std::nullopt;
        }
        // Drops the whole match, so index 0 of the result is group 1: for volumeIssuePages, at(0)
        // is the volume, at(1) the issue and at(2) the pages.
        return m->groups.mid(1);
    }

    qsizetype count(const QString& s) const
    {
        // When each unit is a character of its own, the length in units is the answer and the
        // costlier segmentation is not needed. Empty text passes the test and gives 0.
        if (!m_literal && allStandAlone(s)) return s.size();
        return Text::graphemeCount(s);
    }
    QString prefix(const QString& s, qsizetype n) const
    {
        // Looks at n + 1 units, not n, because the unit after the cut could be a combining mark
        // belonging to the last character kept. A text of at most n units has at most n characters
        // and is kept whole.
        if (!m_literal && (s.size() <= n || allStandAlone(QStringView(s).left(n + 1)))) return s.left(n);
        return Text::graphemePrefix(s, n);
    }
    // Characters whose first code point has a numeric type (digits, fractions, CJK numerals).
    qsizetype numericCount(const QString& s) const
    {
        if (!m_literal && allStandAlone(s))
            return std::count_if(s.begin(), s.end(), [](QChar c) { return isNumeric(c.unicode()); });
        const QStringList characters = Text::graphemes(s);
        return std::count_if(characters.begin(), characters.end(),
                             [](const QString& c) { return isNumeric(firstCodePoint(c)); });
    }
    // Whether the lower-cased text or its compact form holds one of the words. A word without a
    // space that the lower-cased text holds, the compact form holds as well, and the compact form
    // holds no word with a space: the cheap path looks each word up once.
    template <class Words>
    bool hasWord(const QString& text, const Words& words) const
    {
        const QString lower = Text::lowercased(text);
        QString compact = lower;
        // Finds words set with spaces between their letters: "A B S T R A C T" becomes "abstract"
        // and "摘 要" becomes "摘要". Only U+0020 is taken out.
        compact.remove(u' ');
        if (m_literal) return containsAny(lower, words) || containsAny(compact, words);
        return std::any_of(std::begin(words), std::end(words), [&](QStringView w) {
            return (w.contains(u' ') ? lower : compact).contains(w);
        });
    }
    // Runs of white space as one space.
    QString collapsedWhitespace(const QString& s) const
    {
        if (m_literal) return replaceAll(whitespaceRun, s, QStringLiteral(" "));
        // The result cannot be longer than the input, so one buffer of that length is filled
        // through a pointer and cut at the end. White space at either end is not dropped but
        // becomes one space.
        QString out(s.size(), Qt::Uninitialized);
        QChar* to = out.data();
        bool inRun = false;
        for (const QChar c : s) {
            const bool space = isSpace(c.unicode());
            if (!space || !inRun) *to++ = space ? QChar(u' ') : c;
            inRun = space;
        }
        out.truncate(to - out.constData());
        return out;
    }

    QString noteText(const VaultFile& file, const QString& root) const;
    bool plausibleTitle(const QString& title) const;
    // These take the note's lines, each trimmed.
    std::optional<QString> firstTitleLine(const QStringList& lines) const;
    QString cleanTitle(const QString& name) const;
    std::optional<QString> firstAuthorLine(const QStringList& lines) const;
    bool looksLikeVenue(const QString& s) const;
    std::optional<RunningHead> runningHead(const QString& text) const;
    std::optional<QString> venueBeforeVolume(const QString& flat, const QString& title, const QStringList& authors) const;
    std::optional<QString> firstVenueLine(const QStringList& lines, const QString& title) const;
    std::optional<QString> plausibleYear(const QString& text, int upperBound) const;
    std::optional<QString> firstPublisher(const QString& text) const;

    bool m_literal;
};

// A word compared with a name's words: without the punctuation around it.
QString bareWord(const QString& word) { return trimmedBy(word, isPunctuationOrWhitespace); }

// The words without those at their start that end a detected author's name: the words before a
// volume run back into the author line when the venue follows it ("…, Chen Li Journal of …").
QStringList withoutAuthorLead(QStringList words, const QStringList& authors)
{
    // Drops at most one name tail per pass and starts again, so two authors in front of the venue
    // go one after the other. With author "Maria Chen Li", the words "Chen Li Journal of Testing"
    // lose two words, and "Li Journal of Testing" loses one. Each drop shortens the list, so the
    // loop ends.
    for (bool dropped = true; dropped && !words.isEmpty();) {
        dropped = false;
        for (const QString& author : authors) {
            QStringList name;
            for (const QString& w : splitOnSpaces(author)) name.append(bareWord(w));
            // The longest tail of the name that the words begin with.
            for (qsizetype k = name.size(); k >= 1 && !dropped; --k) {
                // A tail longer than the remaining words cannot match, and comparing it would read
                // past the end of the list.
                if (k > words.size()) continue;
                bool same = true;
                for (qsizetype j = 0; j < k && same; ++j) same = bareWord(words[j]) == name[name.size() - k + j];
                if (same) {
                    words = words.mid(k);
                    dropped = true;
                }
            }
        }
    }
    return words;
}

// Whether the text is a detected author's name: a venue is never one.
bool isAuthor(const QString& text, const QStringList& authors)
{
    // Compares whole names, ignoring case and the punctuation around the text; a venue that merely
    // contains an author's name is still accepted.
    const QString bare = Text::lowercased(trimmedBy(text, isPunctuationOrWhitespace));
    return std::any_of(authors.begin(), authors.end(), [&](const QString& a) { return Text::lowercased(a) == bare; });
}

bool overlapsTitle(const QString& a, const QString& b)
{
    // An empty string is contained in every other, so without this test a missing title would rule
    // out each venue.
    if (a.isEmpty() || b.isEmpty()) return false;
    return b.contains(a) || a.contains(b);
}

// The stored name without its eight hash digits and "_" (either case, full-width digits too).
QString nameWithoutHashPrefix(const QString& filename)
{
    const QString last = VaultPaths::lastPathComponent(filename);
    const qsizetype underscore = last.indexOf(u'_');
    // The underscore must be the first one and stand right after eight characters:
    // "0a1B2c3D_report.pdf" gives "report.pdf", while "report_1.pdf" has it at 6 and stays as it
    // is.
    if (underscore != 8) return last;
    const auto isHex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || (u >= 0xFF10 && u <= 0xFF19) ||
               (u >= 0xFF21 && u <= 0xFF26) || (u >= 0xFF41 && u <= 0xFF46);
    };
    const QStringView head = QStringView(last).left(8);
    return std::all_of(head.begin(), head.end(), isHex) ? last.mid(9) : last;
}

// Reads the start of the note's body. Each failure, be it a path outside the workspace, an
// unreadable file or bytes that do not decode, gives empty text, and detect() then goes on with
// the PDF metadata, the file name and the archive date.
QString Detector::noteText(const VaultFile& file, const QString& root) const
{
    const QString path = VaultPaths::join(root, file.markdownPath);
    // Only a regular file inside the workspace, links resolved: a note that is a link leading
    // out of it is not read.
    const QString resolved = VaultWalk::resolved(path);
    if (!VaultWalk::isInside(resolved, VaultWalk::resolved(root)) || !QFileInfo(resolved).isFile()) return {};
    const auto bytes = AtomicFile::read(resolved);
    if (!bytes) return {};
    const auto decoded = DocumentExtractor::decodeUtf8(*bytes);
    if (!decoded) return {};
    QString text = Text::trimmedWhitespaceAndNewlines(*decoded);
    if (text.startsWith(QLatin1String("---"))) {
        // Starting at 3 steps past the opening dashes yet still finds the close of an empty block,
        // "---\n---". The 4 below is the length of "\n---". When no closing line follows, the text
        // is kept whole.
        const qsizetype close = text.indexOf(QLatin1String("\n---"), 3);
        if (close >= 0) text = Text::trimmedWhitespaceAndNewlines(text.mid(close + 4));
    }
    return prefix(text, kNoteCharacters);
}

// Tells a real title from what programs leave in PDF metadata. "Microsoft Word - draft.doc" falls
// to the word list, and "manuscript_final_v2" to the last test, which asks for a space or a Han
// character.
bool Detector::plausibleTitle(const QString& title) const
{
    const QString t = Text::trimmedWhitespaceAndNewlines(title);
    const qsizetype n = count(t);
    if (n < 10 || n > 260) return false;
    if (containsAny(Text::lowercased(t), kPdfTitleRejects)) return false;
    return t.contains(u' ') || containsCJK(t);
}

std::optional<QString> Detector::firstTitleLine(const QStringList& lines) const
{
    const qsizetype limit = std::min<qsizetype>(40, lines.size());
    for (qsizetype i = 0; i < limit; ++i) {
        const QString& line = lines[i];
        const qsizetype n = count(line);
        // Besides lines that are too short or too long, Markdown headings and lines opening with a
        // parenthesis are passed over, so a title marked with "#" is not found here.
        if (n < 12 || n > 220 || line.startsWith(u'#') || line.startsWith(u'(')) continue;
        if (hasWord(line, kTitleStopWords)) continue;
        if (!line.contains(u' ') && !containsCJK(line)) continue;
        if (line.count(u',') > 2) continue;
        // Integer division sets the allowance: a line of 30 characters may hold 5 numeric ones, a
        // line of 12 only 2. This keeps out lines made largely of dates, page numbers or codes.
        if (numericCount(line) > n / 6) continue;

        QString title = line;
        if (n == 220) return title;
        qsizetype last = i;
        // Joins up to three further lines, since a long title is often broken. A Chinese line
        // continues it when under 41 characters; another must start with a lower-case letter and
        // stay under 61. A line ending in a full stop or comma is taken as body text or a list and
        // ends the title.
        for (int step = 0; step < 3; ++step) {
            qsizetype next = last + 1;
            while (next < lines.size() && lines[next].isEmpty()) ++next;
            if (next >= lines.size()) break;
            const QString& more = lines[next];
            if (hasWord(more, kTitleStopWords)) break;
            const qsizetype m = count(more);
            if (containsCJK(more)) {
                if (m >= 41) break;
            } else if (!u_hasBinaryProperty(static_cast<UChar32>(firstCodePoint(more)), UCHAR_LOWERCASE) || m >= 61) {
                break;
            }
            if (more.endsWith(u'.') || more.endsWith(u',')) break;
            title += u' ' + more;
            // Ends the joining but does not cut: adding a line of 60 characters to a title of 210
            // gives 271 with the space between them.
            if (count(title) >= 220) return title;
            last = next;
        }
        return title;
    }
    return std::nullopt;
}

QString Detector::cleanTitle(const QString& name) const
{
    QString t = VaultPaths::deletingPathExtension(name);
    // Must come before the underscores are replaced, since the pattern needs the "_" after the
    // hexadecimal run. It also strips a run of six or more lower-case digits that
    // nameWithoutHashPrefix, which wants exactly eight, leaves in place.
    if (const auto m = firstMatch(hashRunPrefix, t)) t.remove(m->start, m->length);
    t.replace(u'_', u' ');
    t.replace(u'-', u' ');
    t.replace(QLatin1String("  "), QLatin1String(" "));
    return Text::trimmedWhitespaceAndNewlines(t);
}

std::optional<QString> Detector::firstAuthorLine(const QStringList& lines) const
{
    const qsizetype limit = std::min<qsizetype>(60, lines.size());
    for (qsizetype i = 0; i < limit; ++i) {
        const QString& line = lines[i];
        const qsizetype n = count(line);
        if (n < 3 || n > 200) continue;
        const bool cjk = containsCJK(line);
        if (cjk) {
            // Comes before the stop words because several of these markers are stop words too and
            // would reject the line. From "张三，李四 收稿日期" the five characters before the marker are
            // returned. When the part before is under 2 or over 40 characters, the next marker is
            // tried, and then the line goes through the tests below.
            for (const QStringView marker : kAuthorMarkers) {
                const qsizetype at = line.indexOf(marker);
                if (at < 0) continue;
                const QString before = Text::trimmedWhitespaceAndNewlines(line.left(at));
                const qsizetype b = count(before);
                if (b >= 2 && b <= 40) return before;
            }
        }
        if (hasWord(line, kAuthorStopWords)) continue;
        // Such a line is accepted in any script without a look at its separators; splitAuthors
        // later cuts it at "et al".
        if (Text::lowercased(line).contains(QLatin1String("et al"))) return line;
        if (cjk) {
            // A Chinese author line needs a full-width comma or "、" and at most six
            // space-separated words, which keeps out longer mixed text. A line with Han characters
            // that fails this is not tried against the Latin pattern.
            if ((line.contains(u'，') || line.contains(u'、')) && splitOnSpaces(line).size() <= 6) return line;
            continue;
        }
        if (firstMatch(authorLineStart, line) &&
            (line.contains(u',') || line.contains(QLatin1String(" and ")) || line.contains(u'&')))
            return line;
    }
    return std::nullopt;
}

QStringList Detector::splitAuthors(const QString& input) const
{
    QString s = input;
    s.replace(u'\n', u' ');
    s = Text::trimmedWhitespaceAndNewlines(s);
    if (s.isEmpty()) return {};
    // Affiliation numbers and footnote marks become spaces, not nothing, so the words around them
    // do not run together. "John Smith1,2, Jane Doe*" turns into "John Smith , , Jane Doe"; the
    // empty part between the commas is dropped later, leaving two names.
    s = replaceAll(digitRun, s, QStringLiteral(" "));
    s = replaceAll(footnoteMark, s, QStringLiteral(" "));
    // Cuts before the split, so that neither "et al" nor what follows it can become a name.
    if (const auto m = firstMatch(etAl, s)) s = s.left(m->start);

    const QStringList pieces = AuthorNames::split(s);

    QStringList names;
    for (const QString& piece : std::as_const(pieces)) {
        // The test against 0x10000 comes first because a QChar holds one code unit; a larger code
        // point would be shortened and might look like one of the characters to trim.
        const QString name = trimmedBy(piece, [](char32_t c) { return c < 0x10000 && kNameTrim.contains(QChar(c)); });
        const qsizetype n = count(name);
        if (n >= 2 && n <= 60) names.append(name);
    }
    return names;
}

bool Detector::looksLikeVenue(const QString& s) const
{
    // Brackets, commas, semicolons, colons and "|" mean that the text is still part of a citation
    // or a sentence rather than a bare name. Empty text fails here too.
    if (s.isEmpty() || containsAny(s, kVenueRejectMarks)) return false;
    // Up to two numeric characters are allowed, so a venue that passes cannot hold a four-digit
    // year. With Han characters, at most three space-separated words are accepted.
    if (numericCount(s) >= 3) return false;
    if (containsCJK(s)) return splitOnSpaces(s).size() < 4;
    return true;
}

std::optional<RunningHead> Detector::runningHead(const QString& text) const
{
    const auto groups = firstGroups(runningHeadLine, text);
    if (!groups) return std::nullopt;
    RunningHead head{Text::trimmedWhitespaceAndNewlines(groups->at(0)), groups->at(1), groups->at(2), groups->at(3)};
    if (!looksLikeVenue(head.venue)) return std::nullopt;
    return head;
}

// Takes the words just before a volume and issue as the venue. In "Thanks to all. In the Journal
// of Testing 12(3): 45" the match starts at "12", the text after the last ". " is "In the Journal
// of Testing", and dropping the lead words leaves "Journal of Testing". At most six words are
// looked at, and an unsuitable result gives none rather than trying a later match.
std::optional<QString> Detector::venueBeforeVolume(const QString& flat, const QString& title, const QStringList& authors) const
{
    const auto m = firstMatch(volumeIssueColon, flat);
    if (!m) return std::nullopt;
    QStringList words;
    if (m_literal) {
        words = splitOnWhitespace(flat.left(m->start).split(QLatin1String(". ")).constLast());
        if (words.size() > 6) words = words.mid(words.size() - 6);
    } else {
        // ". " cannot overlap itself: the last piece of the split follows its last occurrence.
        const QStringView before = QStringView(flat).left(m->start);
        const qsizetype dot = before.lastIndexOf(QLatin1String(". "));
        words = lastWords(before.mid(dot < 0 ? 0 : dot + 2), 6);
    }
    words = withoutAuthorLead(words, authors);
    QString candidate = trimmedBy(words.join(u' '), isPunctuationOrWhitespace);
    // Strips lead words one at a time, and stops at a single word so that the candidate is not
    // emptied.
    while (candidate.contains(u' ')) {
        const QStringList parts = splitOnSpaces(candidate);
        const QString lead = Text::lowercased(parts.constFirst());
        if (std::none_of(std::begin(kVenueLeadWords), std::end(kVenueLeadWords), [&](QStringView w) { return lead == w; }))
            break;
        candidate = parts.mid(1).join(u' ');
    }
    const qsizetype n = count(candidate);
    if (n < 3 || n > 60) return std::nullopt;
    // A lower-case start suggests the middle of a sentence. Han characters have no case, so text
    // holding one is let through.
    const bool upperFirst = u_hasBinaryProperty(static_cast<UChar32>(firstCodePoint(candidate)), UCHAR_UPPERCASE);
    if (!upperFirst && !containsCJK(candidate)) return std::nullopt;
    if (!looksLikeVenue(candidate) || overlapsTitle(candidate, title)) return std::nullopt;
    return candidate;
}

std::optional<QString> Detector::firstVenueLine(const QStringList& lines, const QString& title) const
{
    const qsizetype limit = std::min<qsizetype>(60, lines.size());
    for (qsizetype i = 0; i < limit; ++i) {
        const QString& line = lines[i];
        const qsizetype n = count(line);
        // Han text says more in fewer characters, so its limit is 20 against 60. The limit keeps
        // out sentences that merely mention a journal or a publisher.
        if (n < 3 || n > (containsCJK(line) ? 20 : 60)) continue;
        if (!containsAny(Text::lowercased(line), kVenueCues)) continue;
        if (hasWord(line, kVenueExclusions)) continue;
        if (looksLikeVenue(line) && !overlapsTitle(line, title)) return line;
    }
    return std::nullopt;
}

std::optional<QString> Detector::plausibleYear(const QString& text, int upperBound) const
{
    // Returns the first year in text order that lies in the range, not the latest: with "1890,
    // 2015 and 2019" the result is 2015, as 1890 falls below 1950.
    for (const IcuRegex::Match& m : allMatches(standaloneYear, text)) {
        const QString year = m.group(0);
        bool ok = false;
        const int value = year.toInt(&ok);
        if (ok && value >= 1950 && value <= upperBound) return year;
    }
    return std::nullopt;
}

std::optional<QString> Detector::firstPublisher(const QString& text) const
{
    const QString lower = Text::lowercased(prefix(text, kPublisherCharacters));
    if (m_literal) {
        for (const QStringView keyword : kPublishers) {
            if (lower.contains(keyword)) return capitalizedWords(keyword);
        }
        return std::nullopt;
    }
    // One pass that notes which keywords occur, trying at each place only those that start with
    // its character; the first keyword in list order wins.
    // For every ASCII character the keywords that start with it, as bits, and the same for the
    // few other first characters.
    static const std::array<quint32, 128> asciiFirst = [] {
        std::array<quint32, 128> table{};
        for (std::size_t k = 0; k < std::size(kPublishers); ++k) {
            const char16_t c = kPublishers[k].front().unicode();
            // Bit k stands for entry k of the list. For "s" the bits 1 and 11 are set, for
            // "springer" and "sage", so a place starting with "s" costs two comparisons.
            if (c < 128) table[c] |= 1u << k;
        }
        return table;
    }();
    static const QList<std::pair<char16_t, quint32>> otherFirst = [] {
        QList<std::pair<char16_t, quint32>> list;
        for (std::size_t k = 0; k < std::size(kPublishers); ++k) {
            const char16_t c = kPublishers[k].front().unicode();
            if (c >= 128) list.append({c, 1u << k});
        }
        return list;
    }();
    constexpr int none = int(std::size(kPublishers));
    // Starts at the list's length, one past the last index, which stands for nothing found. It
    // only goes down, and the loop stops early at 0 because no entry ranks higher.
    int best = none;
    const QStringView view(lower);
    for (qsizetype i = 0; i < view.size() && best > 0; ++i) {
        const char16_t c = view[i].unicode();
        quint32 candidates = 0;
        if (c < 128) {
            candidates = asciiFirst[c];
        } else {
            for (const auto& [first, bits] : otherFirst)
                if (first == c) candidates |= bits;
        }
        // Keeps the bits below best, as a keyword of equal or lower rank cannot change the result.
        // With nothing found all 20 remain; once "springer" at 1 is found, only bit 0 is left.
        candidates &= (1u << best) - 1;
        // Goes through the set bits from the lowest up; candidates & (candidates - 1) clears the
        // one just tried.
        for (; candidates; candidates &= candidates - 1) {
            const int k = std::countr_zero(candidates);
            if (view.mid(i).startsWith(kPublishers[k])) best = std::min(best, k);
        }
    }
    if (best == none) return std::nullopt;
    return capitalizedWords(kPublishers[best]);
}

Reference Detector::detect(const VaultFile& file, const QString& root, const Clock& clock) const
{
    Reference r;
    QStringList provenance;
    const QString note = noteText(file, root);

    std::optional<QString> pdfTitle;
    std::optional<QString> pdfAuthor;
    std::optional<QString> pdfSubject;
    if (AutoTagger::isPDF(file.physicalURL)) {
        // A PDF that does not open leaves the three values unset, and the rules below then rely on
        // the note and the file name.
        if (const auto pdf = PdfDocument::open(file.physicalURL)) {
            pdfTitle = pdf->info(QStringLiteral("Title"));
            pdfAuthor = pdf->info(QStringLiteral("Author"));
            pdfSubject = pdf->info(QStringLiteral("Subject"));
        }
    }

    if (const auto m = firstMatch(doiPattern, note)) {
        // The pattern runs on through full stops, colons and closing brackets, which may belong to
        // the sentence around the DOI. Only the end is trimmed: "10.1234/abc.5." becomes
        // "10.1234/abc.5" with its inner dot kept.
        QString doi = m->group(0);
        while (!doi.isEmpty() && kDoiTail.contains(doi.back())) doi.chop(1);
        r.doi = doi;
        provenance << Label::doi.toString();
    }

    // The note's lines, trimmed: split once, or anew for each rule in the literal form.
    const QStringList lines = trimmedLines(note);
    const auto noteLines = [&] { return m_literal ? trimmedLines(note) : lines; };

    // Puts the note on one line so that a citation broken across lines can match. The object
    // replacement characters are turned into spaces first, so they merge with the white space
    // beside them. The running head and the line rules still use the note itself, since they
    // depend on its line breaks.
    QString flat = note;
    flat.replace(QChar(0xFFFC), u' ');
    flat = collapsedWhitespace(flat);

    const QString bareName = nameWithoutHashPrefix(file.filename);
    if (pdfTitle && plausibleTitle(*pdfTitle)) {
        r.title = Text::trimmedWhitespaceAndNewlines(*pdfTitle);
        provenance << Label::pdfTitle.toString();
    } else if (const auto line = firstTitleLine(noteLines())) {
        r.title = *line;
        provenance << Label::firstLine.toString();
    } else {
        // The last resort, used when neither the metadata nor the note gives a title; it works on
        // the name with its hash prefix already removed.
        r.title = cleanTitle(bareName);
        provenance << Label::fileName.toString();
    }

    const auto authorLine = firstAuthorLine(noteLines());
    const QStringList bodyNames = authorLine ? splitAuthors(*authorLine) : QStringList();
    const QStringList pdfNames = pdfAuthor ? splitAuthors(*pdfAuthor) : QStringList();
    // The author line of the note wins only with strictly more names, so a tie goes to the PDF
    // metadata. Metadata with one name against three in the note gives the three; when both are
    // empty, no authors and no label are recorded.
    if (pdfNames.size() < bodyNames.size()) {
        r.authors = bodyNames;
        provenance << Label::authorLine.toString();
    } else if (!pdfNames.isEmpty()) {
        r.authors = pdfNames;
        provenance << Label::pdfAuthor.toString();
    }

    if (const auto g = firstGroups(volumeIssuePages, flat)) {
        r.volume = g->at(0);
        r.issue = g->at(1);
        r.pages = g->at(2);
    } else if (const auto g = firstGroups(volNoPages, flat)) {
        r.volume = g->at(0);
        r.issue = g->at(1);
        // Joins the two page numbers with an en dash whatever dash the note used: "Vol. 12, No. 3,
        // pp. 45-50" gives volume 12, issue 3 and pages "45–50".
        r.pages = g->at(2) + u'–' + g->at(3);
    } else if (const auto g = firstGroups(volumeColonPages, flat)) {
        r.volume = g->at(0);
        r.pages = g->at(1) + u'–' + g->at(2);
    }

    const auto head = runningHead(note);
    // Fills only what the citation patterns left empty. A header ending in "(2021) 17:45" has no
    // page range for volumeColonPages to match, so the volume and the article number come from
    // here.
    if (head) {
        if (r.volume.isEmpty()) r.volume = head->volume;
        if (r.pages.isEmpty()) r.pages = head->article;
    }

    if (const auto venue = venueBeforeVolume(flat, r.title, r.authors)) {
        r.venue = *venue;
        provenance << Label::bodyVenue.toString();
    } else if (const auto line = firstVenueLine(noteLines(), r.title); line && !isAuthor(*line, r.authors)) {
        r.venue = *line;
        provenance << Label::bodyVenue.toString();
    } else if (head && looksLikeVenue(head->venue) && !isAuthor(head->venue, r.authors)) {
        r.venue = head->venue;
        provenance << Label::headVenue.toString();
    } else if (pdfSubject && !Text::isBlank(*pdfSubject) && count(*pdfSubject) <= 120 &&
               !caseInsensitiveContains(*pdfSubject, bareName) && !isAuthor(*pdfSubject, r.authors)) {
        // Comes last because a PDF's subject can hold anything. It must be at most 120 characters
        // long, must not repeat the file name and must not be an author.
        r.venue = Text::trimmedWhitespaceAndNewlines(*pdfSubject);
        provenance << Label::pdfSubject.toString();
    }

    // The clock's time zone is looked up only when a rule needs the date: it is not cheap.
    if (const auto g = firstGroups(anyYear, r.venue)) {
        // looksLikeVenue turns down text with three or more numeric characters, so a venue that
        // holds a year can only have come from the PDF subject.
        r.year = g->at(0);
    } else if (const auto g = firstGroups(yearAfterCue, note)) {
        r.year = g->at(0);
    } else if (head) {
        r.year = head->year;
    } else if (const auto y = plausibleYear(note, LocalCalendar::localDate(clock.now(), clock.timeZone()).year() + 1)) {
        // A bare year is weaker evidence than one after a cue such as "received", so it is
        // bounded: the limit is next year, which admits work dated ahead.
        r.year = *y;
    } else {
        // Keeps the year from staying empty by using the date of archiving, and the label tells
        // the user that this is not a confirmed year of publication. The other year sources add no
        // label.
        r.year = QString::number(LocalCalendar::localDate(file.archiveDate(clock), clock.timeZone()).year());
        provenance << Label::archiveYear.toString();
    }

    // The publisher comes from the note alone; none found leaves the field empty, and no label is
    // recorded either way.
    r.publisher = firstPublisher(note).value_or(QString());
    r.provenance = provenance.join(QStringLiteral(" · "));
    return r;
}

}  // namespace

Reference detect(const VaultFile& file, const QString& workspaceRoot, Mode mode, const Clock& clock)
{
    return Detector(mode).detect(file, workspaceRoot, clock);
}

QStringList splitAuthors(const QString& text, Mode mode) { return Detector(mode).splitAuthors(text); }

// Covers only U+4E00 to U+9FFF. Text purely in kana or Hangul gives false and is handled by the
// rules for other scripts, here and in AuthorNames::split.
bool containsCJK(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

}  // namespace ReferenceDetection

Reference ReferenceKit::detect(const VaultFile& file, const QString& workspaceRoot, const Clock& clock)
{
    return ReferenceDetection::detect(file, workspaceRoot, ReferenceDetection::Mode::shared, clock);
}

QStringList ReferenceKit::splitAuthors(const QString& text)
{
    return ReferenceDetection::splitAuthors(text, ReferenceDetection::Mode::shared);
}
