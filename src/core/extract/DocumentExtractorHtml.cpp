#include "extract/DocumentExtractor.h"

#include "extract/TextFileReader.h"
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"

#include <utility>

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

// One pass that builds a new string; QString::replace moves the tail once per batch of matches,
// which is quadratic on pages full of entities.
QString replacedNoCase(const QString& s, QLatin1String needle, QLatin1String replacement)
{
    qsizetype at = findNoCase(s, needle, 0);
    if (at < 0) return s;
    QString out;
    out.reserve(s.size());
    qsizetype kept = 0;
    while (at >= 0) {
        out += QStringView(s).mid(kept, at - kept);
        out += replacement;
        kept = at + needle.size();
        at = findNoCase(s, needle, kept);
    }
    out += QStringView(s).mid(kept);
    return out;
}

char32_t codePointAt(const QString& s, qsizetype i, qsizetype* units)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

// "&#digits;" (any decimal digits match, as "\d" does) becomes its character when the digits are
// ASCII and name a scalar value; otherwise it stays as written.
QString decodeDecimalReferences(const QString& s)
{
    QString out;
    qsizetype kept = 0;
    qsizetype start = s.indexOf(QLatin1String("&#"));
    while (start >= 0) {
        qsizetype i = start + 2;
        qsizetype digits = 0;
        bool ascii = true;
        quint32 value = 0;
        bool tooLarge = false;
        while (i < s.size()) {
            qsizetype units = 1;
            const char32_t c = codePointAt(s, i, &units);
            if (!QChar::isDigit(c)) break;
            if (c < U'0' || c > U'9') {
                ascii = false;
            } else if (!tooLarge) {
                value = value * 10 + static_cast<quint32>(c - U'0');
                tooLarge = value > 0x10FFFF;
            }
            i += units;
            ++digits;
        }
        qsizetype next = start + 1;
        if (digits > 0 && i < s.size() && s.at(i) == QLatin1Char(';')) {
            next = i + 1;
            const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
            if (ascii && !tooLarge && !surrogate) {
                out += QStringView(s).mid(kept, start - kept);
                const char32_t scalar = value;
                out += QString::fromUcs4(&scalar, 1);
                kept = next;
            }
        }
        start = s.indexOf(QLatin1String("&#"), next);
    }
    if (kept == 0) return s;
    out += QStringView(s).mid(kept);
    return out;
}

QString readSource(const QString& path)
{
    const auto file = TextFileReader::read(path, kReadCap);
    if (!file) return {};
    if (auto text = decodeUtf8(TextFileReader::utf8Prefix(*file))) return *text;
    if (auto text = decodeUtf16(TextFileReader::utf16Prefix(*file))) return *text;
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

    // "&amp;" goes before the others, so a doubly escaped "&amp;lt;" ends as "<".
    static const std::pair<QLatin1String, QLatin1String> entities[] = {
        {QLatin1String("&nbsp;"), QLatin1String(" ")}, {QLatin1String("&amp;"), QLatin1String("&")},
        {QLatin1String("&lt;"), QLatin1String("<")},   {QLatin1String("&gt;"), QLatin1String(">")},
        {QLatin1String("&quot;"), QLatin1String("\"")}, {QLatin1String("&#39;"), QLatin1String("'")},
        {QLatin1String("&apos;"), QLatin1String("'")},
    };
    for (const auto& [entity, replacement] : entities) text = replacedNoCase(text, entity, replacement);
    text = decodeDecimalReferences(text);

    static const IcuRegex whitespaceRuns(QStringLiteral("\\s+"));
    text = whitespaceRuns.replaceAll(text, QStringLiteral(" "));
    return Text::trimmedWhitespaceAndNewlines(text);
}

}  // namespace DocumentExtractor
