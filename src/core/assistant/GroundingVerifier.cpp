#include "assistant/GroundingVerifier.h"

#include "foundation/IcuRegex.h"
#include "foundation/Text.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace GroundingVerifier {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kSnippetLimit = 8;
constexpr qsizetype kSnippetCharacters = 60;
constexpr qsizetype kMergeGap = 6;
constexpr qsizetype kPadding = 6;
constexpr qsizetype kReach = 14;
constexpr int kGarbageSymbols = 6;

const IcuRegex& numberRE()
{
    static const IcuRegex re(u"[0-9０-９][0-9０-９_,，]*(?:[.．][0-9０-９]+)?"_s);
    return re;
}

// A quantity whose number is missing: "共 篇".
const IcuRegex& holeRE()
{
    static const IcuRegex re(u"(?:第|共|约|达|仅|超过|不足|至少)[ 　]{0,2}[年种篇个页章条次倍元月日]"_s);
    return re;
}

// A raw glyph code left in extracted text.
const IcuRegex& glyphRE()
{
    static const IcuRegex re(u"/G[0-9A-Fa-f]{2,4}"_s);
    return re;
}

const QStringList& units()
{
    static const QStringList list = {u"%"_s,   u"％"_s,  u"元"_s, u"年"_s, u"月"_s, u"日"_s, u"号"_s, u"种"_s,
                                     u"篇"_s,  u"个"_s,  u"页"_s, u"章"_s, u"节"_s, u"条"_s, u"次"_s, u"倍"_s,
                                     u"万"_s,  u"亿"_s,  u"块"_s, u"人"_s, u"台"_s, u"件"_s, u"度"_s, u"岁"_s,
                                     u"版"_s,  u"kg"_s,  u"g"_s,  u"m"_s,  u"cm"_s, u"mm"_s, u"km"_s, u"USD"_s,
                                     u"CNY"_s, u"RMB"_s, u"¥"_s,  u"￥"_s, u"$"_s};
    return list;
}

const QStringList& quantifiers()
{
    static const QStringList list = {u"第"_s,   u"共"_s,   u"约"_s,   u"达"_s,   u"仅"_s,
                                     u"超过"_s, u"不足"_s, u"至少"_s, u"至多"_s, u"剩余"_s,
                                     u"总计"_s, u"合计"_s, u"top"_s,  u"Top"_s,  u"TOP"_s};
    return list;
}

// Where a snippet may end.
bool isBreakUnit(char16_t u)
{
    static constexpr char16_t kUnits[] = {
        u' ',   u'\t',  u'\n', u',',   0xFF0C, 0x3002, 0xFF1B, u';',   0xFF1A, u':',   0x3001,
        0xFF08, 0xFF09, u'(',  u')',   u'[',   u']',   0x3010, 0x3011, 0x300C, 0x300D, 0x201C,
        0x201D, u'"',   u'\'', 0x300A, 0x300B, 0x3008, 0x3009, 0x2014, 0x2026,
    };
    return std::find(std::begin(kUnits), std::end(kUnits), u) != std::end(kUnits);
}

// Skipped when reading what follows a number.
bool isKeyPunctuation(char16_t u)
{
    static constexpr char16_t kUnits[] = {0x3002, 0xFF0C, 0x3001, 0xFF1B, 0xFF1A, u',',
                                          u'.',   u'(',   u')',   0xFF08, 0xFF09};
    return std::find(std::begin(kUnits), std::end(kUnits), u) != std::end(kUnits);
}

// Spaces and ASCII commas go, full-width digits, percent sign, full stop and comma become ASCII
// (a comma that was full-width is kept, so "1，000" stays apart from "1000").
QString normalize(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u',' || u == u'_' || u == 0x3000) continue;
        if (u >= 0xFF10 && u <= 0xFF19)
            out += QChar(char16_t(u'0' + (u - 0xFF10)));
        else if (u == 0xFF05)
            out += u'%';
        else if (u == 0xFF0E)
            out += u'.';
        else if (u == 0xFF0C)
            out += u',';
        else
            out += c;
    }
    return out;
}

bool isLineTerminator(char16_t u) { return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029; }

// Drops lines that are mostly ASCII symbols (table rules, markup debris): six or more of them,
// not counting the comma, hyphen, full stop, percent sign and tilde.
QString stripGarbage(const QString& text)
{
    QStringList kept;
    const auto keep = [&](qsizetype from, qsizetype to) {
        int symbols = 0;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t u = text.at(i).unicode();
            const bool symbol = (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
                                (u >= 0x7B && u <= 0x7E);
            if (symbol && u != u',' && u != u'-' && u != u'.' && u != u'%' && u != u'~') ++symbols;
        }
        if (symbols < kGarbageSymbols) kept.append(text.mid(from, to - from));
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text.at(i).unicode();
        if (!isLineTerminator(u)) {
            ++i;
            continue;
        }
        keep(start, i);
        i += (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) keep(start, text.size());
    return kept.join(QLatin1Char('\n'));
}

bool containsAny(QStringView window, const QStringList& entries)
{
    return std::any_of(entries.begin(), entries.end(), [&](const QString& e) { return window.contains(e); });
}

QStringView window(const QString& text, qsizetype from, qsizetype length)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    return QStringView(text).sliced(from, std::min(length, text.size() - from));
}

// Numbers of three or more characters or with decimals always count; shorter ones only beside a
// unit or quantifier, and not when an example marker follows.
bool isFactual(const QString& token, const QString& answer, qsizetype start, qsizetype end)
{
    const QString n = normalize(token);
    if (n.contains(u'.') || Text::graphemeCount(n) >= 3) return true;
    if (containsAny(window(answer, end, 3), units())) return true;
    if (window(answer, end, 14).contains(u"示例"_s)) return false;
    const qsizetype before = std::max<qsizetype>(0, start - 3);
    return containsAny(window(answer, before, start - before), quantifiers());
}

char32_t firstCodePoint(const QString& s)
{
    if (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(s.at(0), s.at(1));
    return s.at(0).unicode();
}

// The number with the unit written after it ("5 kg" → "5kg"), else the number alone.
QString evidenceKey(const QString& token, const QString& answer, qsizetype end)
{
    QString suffix;
    int characters = 0;
    for (const QString& g : Text::graphemes(window(answer, end, 4).toString())) {
        const bool separator =
            Text::isWhitespaceOrNewline(firstCodePoint(g)) || (g.size() == 1 && isKeyPunctuation(g.at(0).unicode()));
        if (separator) {
            if (characters == 0) continue;
            break;
        }
        suffix += g;
        if (++characters == 2) break;
    }
    if (!suffix.isEmpty())
        for (const QString& unit : units())
            if (suffix.startsWith(unit)) return normalize(QString(token + suffix));
    return normalize(token);
}

bool foundIn(const QString& searchable, const QString& key)
{
    // Digits may not touch the key: "2023" is not confirmed by "12023".
    const IcuRegex exact(u"(?<![0-9])"_s + IcuRegex::escaped(key) + u"(?![0-9])"_s);
    if (!exact.isValid()) return searchable.contains(key);
    return exact.contains(searchable);
}

struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
    bool isEmpty() const { return end <= start; }
};

// Widens a span to nearby break units, then outward to whole characters: a cut between the
// halves of a surrogate pair or inside a cluster would put a broken character into the chat.
Span expandToBreak(const Span& span, const QString& answer, QTextBoundaryFinder& characters, qsizetype padding,
                   qsizetype reach)
{
    const qsizetype n = answer.size();
    Span out;
    const qsizetype near = span.start - padding;
    if (near > 0) {
        out.start = near;
        const qsizetype low = std::max<qsizetype>(span.start - reach, 0);
        for (qsizetype p = near; p > low; --p) {
            if (isBreakUnit(answer.at(p).unicode())) {
                out.start = p + 1;
                break;
            }
        }
    }
    const qsizetype nearEnd = std::min(span.end + padding, n);
    const qsizetype farEnd = std::min(span.end + reach, n);
    out.end = nearEnd;
    for (qsizetype p = nearEnd; p < farEnd; ++p) {
        if (isBreakUnit(answer.at(p).unicode())) {
            out.end = p;
            break;
        }
    }
    characters.setPosition(out.start);
    if (!characters.isAtBoundary()) out.start = std::max<qsizetype>(characters.toPreviousBoundary(), 0);
    characters.setPosition(out.end);
    if (!characters.isAtBoundary()) {
        const qsizetype next = characters.toNextBoundary();
        out.end = next < 0 ? n : next;
    }
    return out;
}

QStringList mergedSnippets(QList<Span> ranges, const QString& answer, qsizetype limit)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    QList<Span> merged;
    for (const Span& r : ranges) {
        if (r.isEmpty()) continue;
        if (!merged.isEmpty() && r.start - merged.last().end <= kMergeGap)
            merged.last().end = std::max(merged.last().end, r.end);
        else
            merged.append(r);
    }
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, answer);
    QList<Span> widened;
    for (const Span& r : merged) {
        const Span w = expandToBreak(r, answer, characters, kPadding, kReach);
        if (w.isEmpty()) continue;
        if (!widened.isEmpty() && w.start < widened.last().end)
            widened.last().end = std::max(widened.last().end, w.end);
        else
            widened.append(w);
    }
    QStringList snippets;
    for (const Span& r : widened.first(std::min(limit, widened.size()))) {
        QString snippet = Text::trimmedWhitespace(answer.mid(r.start, r.end - r.start).replace(u'\n', u' '));
        if (Text::graphemeCount(snippet) > kSnippetCharacters)
            snippet = Text::graphemePrefix(snippet, kSnippetCharacters) + u"…"_s;
        snippets.append(snippet);
    }
    return snippets;
}

bool hasDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; });
}

// Whether a word of the corpus is a file path ("vault/2024/05/…") or a file name ("scan-2024.pdf").
bool isPathOrName(QStringView word)
{
    if (word.contains(u'/') || word.contains(u'\\')) return true;
    const qsizetype dot = word.lastIndexOf(u'.');
    if (dot <= 0) return false;
    const QStringView extension = word.sliced(dot + 1);
    return !extension.isEmpty() && extension.size() <= 8 && extension.at(0).isLetter() &&
           std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

bool isWrapping(QChar c)
{
    static const QString wrapping = u"\"'`()[]{}<>「」『』《》【】（），。；：,;:!?"_s;
    return wrapping.contains(c);
}

// The paths and names with digits that the corpus holds, and the last part of each path.
QSet<QString> pathsAndNames(const QString& corpus)
{
    QSet<QString> out;
    qsizetype i = 0;
    const qsizetype n = corpus.size();
    while (i < n) {
        while (i < n && Text::isWhitespaceOrNewline(corpus.at(i).unicode())) ++i;
        qsizetype end = i;
        while (end < n && !Text::isWhitespaceOrNewline(corpus.at(end).unicode())) ++end;
        QStringView word = QStringView(corpus).sliced(i, end - i);
        i = end;
        while (!word.isEmpty() && isWrapping(word.front())) word = word.sliced(1);
        while (!word.isEmpty() && (isWrapping(word.back()) || word.back() == u'.')) word.chop(1);
        if (!hasDigit(word) || !isPathOrName(word)) continue;
        out.insert(word.toString());
        const qsizetype slash = std::max(word.lastIndexOf(u'/'), word.lastIndexOf(u'\\'));
        if (slash >= 0 && hasDigit(word.sliced(slash + 1)) && isPathOrName(word.sliced(slash + 1)))
            out.insert(word.sliced(slash + 1).toString());
    }
    return out;
}

// Where the answer's digits make no claim: inside its source markers, and inside the file paths
// and names the corpus holds. The corpus lines that carry paths are often dropped as symbol-heavy
// before the search, so their digits would read as unsupported.
QList<Span> unclaimedSpans(const QString& answer, const QString& corpus)
{
    static const IcuRegex marker(uR"(\[(?:来源|來源|source|出典)\s*:\s*[^\]]+\])"_s, IcuRegex::CaseInsensitive);
    QList<Span> out;
    for (const IcuRegex::Match& m : marker.allMatches(answer)) out.append(Span{m.start, m.end()});
    for (const QString& name : pathsAndNames(corpus)) {
        for (qsizetype at = answer.indexOf(name); at >= 0; at = answer.indexOf(name, at + 1))
            out.append(Span{at, at + name.size()});
    }
    return out;
}

// Quantities without numbers twice, or four glyph codes, mark a broken text layer.
bool hasHoles(const QString& corpus)
{
    if (holeRE().allMatches(corpus).size() >= 2) return true;
    return glyphRE().allMatches(corpus).size() >= 4;
}

}  // namespace

Report verify(const QString& answer, const QString& corpus)
{
    const QString searchable = normalize(stripGarbage(corpus));
    if (answer.isEmpty() || searchable.isEmpty()) return {};
    Report report;
    report.corpusHasHoles = hasHoles(corpus);

    QSet<QString> seen;
    QList<Span> ranges;
    std::optional<QList<Span>> unclaimed;  // found only once a number is missing
    bool inTitle = false;  // inside 《…》 or 〈…〉 on the current line
    qsizetype walked = 0;
    for (const IcuRegex::Match& m : numberRE().allMatches(answer)) {
        for (; walked < m.start; ++walked) {
            const char16_t u = answer.at(walked).unicode();
            if (u == 0x300A || u == 0x3008)
                inTitle = true;
            else if (u == 0x300B || u == 0x3009 || u == u'\n')
                inTitle = false;
        }
        if (inTitle) continue;
        const QString token = m.group(0);
        if (!isFactual(token, answer, m.start, m.end())) continue;
        const QString key = evidenceKey(token, answer, m.end());
        if (key.isEmpty() || foundIn(searchable, key)) continue;
        if (!unclaimed) unclaimed = unclaimedSpans(answer, corpus);
        if (std::any_of(unclaimed->cbegin(), unclaimed->cend(),
                        [&](const Span& s) { return s.start <= m.start && m.end() <= s.end; }))
            continue;
        if (seen.contains(token)) continue;
        seen.insert(token);
        ranges.append(Span{m.start, m.end()});
    }
    report.unverified = mergedSnippets(ranges, answer, kSnippetLimit);
    return report;
}

}  // namespace GroundingVerifier
