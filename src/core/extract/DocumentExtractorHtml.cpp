#include "extract/DocumentExtractor.h"

#include "extract/HtmlEntities.h"
#include "extract/TextFileReader.h"
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "foundation/TextDecoding.h"

#include <iterator>

// The markup reduction is a set of forward scans, each equal to a lazy regular expression of the
// form "(?is)<script[^>]*>.*?</script>", but linear: once an opening has no end after it, no later
// opening can have one either, so a scan stops at its first miss instead of trying every later
// start (which makes the expression quadratic on pages full of unclosed elements).
namespace DocumentExtractor {

namespace {

qsizetype findNoCase(const QString& s, QLatin1String needle, qsizetype from)
{
    return s.indexOf(needle, from, Qt::CaseInsensitive);
}

// Every "<name…>…</name>" element, with its content, becomes one blank.
QString removeElements(const QString& s, QLatin1String open, QLatin1String close)
{
    QString out;
    qsizetype kept = 0;  // s[kept…] is not yet copied
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = findNoCase(s, open, from);
        if (start < 0) break;
        const qsizetype tagEnd = s.indexOf(QLatin1Char('>'), start + open.size());
        if (tagEnd < 0) break;
        const qsizetype closeStart = findNoCase(s, close, tagEnd + 1);
        if (closeStart < 0) break;
        out += QStringView(s).mid(kept, start - kept);
        out += QLatin1Char(' ');
        kept = from = closeStart + close.size();
    }
    if (kept == 0) return s;
    out += QStringView(s).mid(kept);
    return out;
}

// Every "<!--…-->" becomes one blank.
QString removeComments(const QString& s)
{
    QString out;
    qsizetype kept = 0;
    for (;;) {
        const qsizetype start = s.indexOf(QLatin1String("<!--"), kept);
        if (start < 0) break;
        const qsizetype end = s.indexOf(QLatin1String("-->"), start + 4);
        if (end < 0) break;
        out += QStringView(s).mid(kept, start - kept);
        out += QLatin1Char(' ');
        kept = end + 3;
    }
    if (kept == 0) return s;
    out += QStringView(s).mid(kept);
    return out;
}

// Every "<…>" with at least one character inside becomes one blank.
QString removeTags(const QString& s)
{
    QString out;
    qsizetype kept = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = s.indexOf(QLatin1Char('<'), from);
        if (start < 0 || start + 1 >= s.size()) break;
        if (s.at(start + 1) == QLatin1Char('>')) {  // "<>" is no tag; its ">" may still close a later one
            from = start + 1;
            continue;
        }
        const qsizetype end = s.indexOf(QLatin1Char('>'), start + 1);
        if (end < 0) break;
        out += QStringView(s).mid(kept, start - kept);
        out += QLatin1Char(' ');
        kept = from = end + 1;
    }
    if (kept == 0) return s;
    out += QStringView(s).mid(kept);
    return out;
}

// The seven literal replacements, case-insensitive, in the order they run. "&amp;" runs second,
// so the "&" it gives still begins any of the five after it ("&amp;lt;" ends as "<") and any
// reference decoded after all seven, but never "&nbsp;" or a second "&amp;".
struct Literal {
    QLatin1String entity;
    QLatin1String replacement;
};
const Literal kLiterals[] = {
    {QLatin1String("&nbsp;"), QLatin1String(" ")},  {QLatin1String("&amp;"), QLatin1String("&")},
    {QLatin1String("&lt;"), QLatin1String("<")},    {QLatin1String("&gt;"), QLatin1String(">")},
    {QLatin1String("&quot;"), QLatin1String("\"")}, {QLatin1String("&#39;"), QLatin1String("'")},
    {QLatin1String("&apos;"), QLatin1String("'")},
};
constexpr int kAmp = 1;

// The literal among kLiterals[from…] that `rest` (the text after an "&") begins with, or -1.
int literalAfter(QStringView rest, int from)
{
    for (int k = from; k < int(std::size(kLiterals)); ++k)
        if (rest.startsWith(kLiterals[k].entity.sliced(1), Qt::CaseInsensitive)) return k;
    return -1;
}

// A reference decoded after the seven, which leaves theirs to them.
std::optional<HtmlEntities::Reference> laterReference(QStringView rest)
{
    auto reference = HtmlEntities::after(rest);
    if (reference && reference->named && literalAfter(rest.first(reference->length), 0) >= 0) return std::nullopt;
    return reference;
}

// The seven literals, then every other reference, in one pass that equals running them one
// after another over the whole text: no reference holds an "&" after its first character, so
// only the "&" that "&amp;" gives can start a reference the original text did not.
QString decodeReferences(const QString& s)
{
    qsizetype at = s.indexOf(QLatin1Char('&'));
    if (at < 0) return s;
    QString out;
    out.reserve(s.size());
    qsizetype kept = 0;
    const QStringView view(s);
    while (at >= 0) {
        out += view.mid(kept, at - kept);
        qsizetype next = at + 1;
        const int k = literalAfter(view.sliced(at + 1), 0);
        if (k >= 0) {
            next = at + kLiterals[k].entity.size();
            if (k != kAmp) {
                out += kLiterals[k].replacement;
            } else if (const int j = literalAfter(view.sliced(next), kAmp + 1); j >= 0) {
                out += kLiterals[j].replacement;
                next += kLiterals[j].entity.size() - 1;
            } else if (const auto reference = laterReference(view.sliced(next))) {
                out += reference->text;
                next += reference->length;
            } else {
                out += QLatin1Char('&');
            }
        } else if (const auto reference = laterReference(view.sliced(at + 1))) {
            out += reference->text;
            next += reference->length;
        } else {
            out += QLatin1Char('&');
        }
        kept = next;
        at = s.indexOf(QLatin1Char('&'), next);
    }
    out += view.sliced(kept);
    return out;
}

QString readSource(const QString& path)
{
    const auto file = TextFileReader::read(path, kReadCap);
    if (!file) return {};
    // A page that is not Unicode is read like any text of unknown encoding; Latin-1 only when no
    // code page accepts it.
    if (auto text = TextDecoding::unknownText(file->bytes, file->truncated)) return *text;
    return QString::fromLatin1(file->bytes);
}

}  // namespace

Result html(const QString& path)
{
    const QString source = readSource(path);
    Result result;
    const auto title = htmlTitle(source);
    if (title && Text::graphemeCount(*title) >= 2) result.headings.append(*title);
    result.text = capped(htmlToText(source));
    return result;
}

std::optional<QString> htmlTitle(const QString& source)
{
    const qsizetype start = findNoCase(source, QLatin1String("<title"), 0);
    if (start < 0) return std::nullopt;
    const qsizetype tagEnd = source.indexOf(QLatin1Char('>'), start + 6);
    if (tagEnd < 0) return std::nullopt;
    const qsizetype close = findNoCase(source, QLatin1String("</title>"), tagEnd + 1);
    if (close < 0) return std::nullopt;
    const QString title = Text::trimmedWhitespaceAndNewlines(htmlToText(source.mid(tagEnd + 1, close - tagEnd - 1)));
    if (title.isEmpty()) return std::nullopt;
    return Text::graphemePrefix(title, 80);
}

QString htmlToText(const QString& source)
{
    QString text = removeElements(source, QLatin1String("<script"), QLatin1String("</script>"));
    text = removeElements(text, QLatin1String("<style"), QLatin1String("</style>"));
    text = removeElements(text, QLatin1String("<noscript"), QLatin1String("</noscript>"));
    text = removeComments(text);
    text = removeTags(text);

    text = decodeReferences(text);

    static const IcuRegex whitespaceRuns(QStringLiteral("\\s+"));
    text = whitespaceRuns.replaceAll(text, QStringLiteral(" "));
    return Text::trimmedWhitespaceAndNewlines(text);
}

}  // namespace DocumentExtractor
