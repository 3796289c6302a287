/*
 * Turns a legacy office document into plain text by running an external converter and decoding
 * what it prints. A file's type selects a converter, the converter selects a fixed command, and
 * the command's output is decoded to a string; RTF output then takes one more step that strips its
 * markup. The steps share no state, and an unknown type, a failed run or a page without a body
 * ends in an empty string, so a caller cannot tell these cases apart.
 */
#include "extract/DocumentExtractor.h"

#include "extract/HtmlEntities.h"
#include "foundation/TextDecoding.h"
#include "platform/ContentType.h"
#include "tagging/AutoTagger.h"

#include <QFileInfo>

#include <utility>

// Legacy documents go to the converters of the catdoc and unrtf packages, each run with a fixed
// argument list and the file's absolute path as its last argument (so it can never read as an
// option). unrtf's text mode drops every character outside the document's code page, so RTF is
// converted to HTML, whose character references carry them, and reduced to lines here.
namespace DocumentExtractor {

namespace {

struct Command {
    QString executable;
    QStringList arguments;
};

// The value none means that no converter takes the file; commandFor maps it to no command, so
// nothing is run.
enum class Converter { none, word, excel, powerPoint, rtf };

// The extension decides first, and the content type is asked only when the extension is not in the
// lists, so a known extension wins even if the content type would say otherwise.
Converter converterFor(const QString& path)
{
    const QString ext = AutoTagger::pathExtension(path);
    if (ext == QLatin1String("doc") || ext == QLatin1String("dot")) return Converter::word;
    if (ext == QLatin1String("xls") || ext == QLatin1String("xlt")) return Converter::excel;
    if (ext == QLatin1String("ppt") || ext == QLatin1String("pps") || ext == QLatin1String("pot"))
        return Converter::powerPoint;
    if (ext == QLatin1String("rtf")) return Converter::rtf;
    const auto type = ContentType::ofFile(path);
    if (!type) return Converter::none;
    const QString mime = type->mimeName();
    if (mime == QLatin1String("application/msword")) return Converter::word;
    if (mime == QLatin1String("application/vnd.ms-excel")) return Converter::excel;
    if (mime == QLatin1String("application/vnd.ms-powerpoint")) return Converter::powerPoint;
    // RTF is matched by type conformance as well as by two MIME names, so it is found under either
    // spelling.
    if (type->conformsTo(ContentType::rtf) || mime == QLatin1String("application/rtf") ||
        mime == QLatin1String("text/rtf"))
        return Converter::rtf;
    return Converter::none;
}

std::optional<Command> commandFor(Converter converter, const QString& file)
{
    switch (converter) {
    case Converter::word:
        return Command{QStringLiteral("/usr/bin/catdoc"), {QStringLiteral("-w"), QStringLiteral("-d"), QStringLiteral("utf-8"), file}};
    case Converter::excel:
        return Command{QStringLiteral("/usr/bin/xls2csv"), {QStringLiteral("-d"), QStringLiteral("utf-8"), file}};
    case Converter::powerPoint:
        return Command{QStringLiteral("/usr/bin/catppt"), {QStringLiteral("-d"), QStringLiteral("utf-8"), file}};
    case Converter::rtf:
        return Command{QStringLiteral("/usr/bin/unrtf"), {QStringLiteral("--html"), QStringLiteral("--nopict"), file}};
    case Converter::none: break;
    }
    return std::nullopt;
}

// Takes the text between "<" and ">" and tells whether the tag starts or ends a line. Headings
// count only at their closing tag.
bool isLineTag(QStringView tag)
{
    static const QStringList names{QStringLiteral("br"), QStringLiteral("p"),  QStringLiteral("/p"),
                                   QStringLiteral("div"), QStringLiteral("/div"), QStringLiteral("tr"),
                                   QStringLiteral("/tr"), QStringLiteral("li"), QStringLiteral("/li"),
                                   QStringLiteral("/h1"), QStringLiteral("/h2"), QStringLiteral("/h3"),
                                   QStringLiteral("/h4"), QStringLiteral("/h5"), QStringLiteral("/h6")};
    // The name ends at a blank or a slash, so "br/" gives "br" and "p class=x" gives "p".
    qsizetype end = 0;
    while (end < tag.size() && !tag[end].isSpace() && tag[end] != QLatin1Char('/')) ++end;
    // A closing tag stops the first loop at once, with end at 0. The slash is then kept as part of
    // the name, so "/p" stays distinct from "p".
    if (end == 0 && tag.startsWith(QLatin1Char('/'))) {
        end = 1;
        while (end < tag.size() && tag[end].isLetterOrNumber()) ++end;
    }
    return names.contains(tag.left(end).toString().toLower());
}

// unrtf's HTML: the body's text with its line structure, tags removed and references decoded.
QString rtfHtmlToText(const QString& html)
{
    qsizetype begin = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    // A missing "<body" gives 0, and so does a "<body" without ">" (-1 + 1), so the one test below
    // catches both.
    begin = begin < 0 ? 0 : html.indexOf(QLatin1Char('>'), begin) + 1;
    if (begin <= 0) return {};
    qsizetype end = html.indexOf(QLatin1String("</body>"), begin, Qt::CaseInsensitive);
    if (end < 0) end = html.size();

    QString out;
    out.reserve(end - begin);
    for (qsizetype i = begin; i < end;) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            const qsizetype close = html.indexOf(QLatin1Char('>'), i + 1);
            // A tag left open, or closed only beyond the body's end, stops the scan; the text
            // gathered so far is still returned.
            if (close < 0 || close > end) break;
            const bool lineBreak = isLineTag(QStringView(html).mid(i + 1, close - i - 1));
            i = close + 1;
            // A newline right after the tag is copied as text on the next turn, so adding one here
            // would double it: "a<br>\nb" gives one line break, "a<br><br>b" gives two.
            if (lineBreak && !(i < end && html.at(i) == QLatin1Char('\n'))) out += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('&')) {
            // The view ends with the body, so a reference cannot reach past it. Decoded text goes
            // straight to the output, so a "<" from a reference is never taken for a tag. An "&"
            // that starts no reference is copied as it stands.
            if (const auto reference = HtmlEntities::after(QStringView(html).mid(i + 1, end - i - 1))) {
                out += reference->text;
                i += 1 + reference->length;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

QString textutil(const QString& path)
{
    const Converter converter = converterFor(path);
    const auto command = commandFor(converter, QFileInfo(path).absoluteFilePath());
    if (!command) return {};
    const auto output = run(command->executable, command->arguments);
    if (!output) return {};
    // Latin-1 decodes any bytes, so the later fallbacks of a full chain are never reached.
    auto decoded = TextDecoding::unicode(*output);
    const QString text = decoded ? *std::move(decoded) : QString::fromLatin1(*output);
    return converter == Converter::rtf ? rtfHtmlToText(text) : text;
}

}  // namespace DocumentExtractor
