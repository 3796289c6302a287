#include "extract/DocumentExtractor.h"

#include "platform/ContentType.h"
#include "tagging/AutoTagger.h"

#include <QFileInfo>
#include <QHash>

#include <iterator>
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

enum class Converter { none, word, excel, powerPoint, rtf };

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

// The HTML 4 character entities, which are the names unrtf writes.
const QHash<QString, char32_t>& namedEntities()
{
    static const QHash<QString, char32_t> table = [] {
        static const std::pair<const char*, char32_t> rows[] = {
            {"AElig", 0xC6}, {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Agrave", 0xC0}, {"Alpha", 0x391}, {"Aring", 0xC5},
            {"Atilde", 0xC3}, {"Auml", 0xC4}, {"Beta", 0x392}, {"Ccedil", 0xC7}, {"Chi", 0x3A7}, {"Dagger", 0x2021},
            {"Delta", 0x394}, {"ETH", 0xD0}, {"Eacute", 0xC9}, {"Ecirc", 0xCA}, {"Egrave", 0xC8}, {"Epsilon", 0x395},
            {"Eta", 0x397}, {"Euml", 0xCB}, {"Gamma", 0x393}, {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Igrave", 0xCC},
            {"Iota", 0x399}, {"Iuml", 0xCF}, {"Kappa", 0x39A}, {"Lambda", 0x39B}, {"Mu", 0x39C}, {"Ntilde", 0xD1}, {"Nu",
    0x39D}, {"OElig", 0x152}, {"Oacute", 0xD3}, {"Ocirc", 0xD4}, {"Ograve", 0xD2}, {"Omega", 0x3A9}, {"Omicron",
    0x39F}, {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6}, {"Phi", 0x3A6}, {"Pi", 0x3A0}, {"Prime", 0x2033},
            {"Psi", 0x3A8}, {"Rho", 0x3A1}, {"Scaron", 0x160}, {"Sigma", 0x3A3}, {"THORN", 0xDE}, {"Tau", 0x3A4},
            {"Theta", 0x398}, {"Uacute", 0xDA}, {"Ucirc", 0xDB}, {"Ugrave", 0xD9}, {"Upsilon", 0x3A5}, {"Uuml", 0xDC},
            {"Xi", 0x39E}, {"Yacute", 0xDD}, {"Yuml", 0x178}, {"Zeta", 0x396}, {"aacute", 0xE1}, {"acirc", 0xE2},
            {"acute", 0xB4}, {"aelig", 0xE6}, {"agrave", 0xE0}, {"alefsym", 0x2135}, {"alpha", 0x3B1}, {"amp", 0x26},
            {"and", 0x2227}, {"ang", 0x2220}, {"aring", 0xE5}, {"asymp", 0x2248}, {"atilde", 0xE3}, {"auml", 0xE4},
            {"bdquo", 0x201E}, {"beta", 0x3B2}, {"brvbar", 0xA6}, {"bull", 0x2022}, {"cap", 0x2229}, {"ccedil", 0xE7},
            {"cedil", 0xB8}, {"cent", 0xA2}, {"chi", 0x3C7}, {"circ", 0x2C6}, {"clubs", 0x2663}, {"cong", 0x2245},
            {"copy", 0xA9}, {"crarr", 0x21B5}, {"cup", 0x222A}, {"curren", 0xA4}, {"dArr", 0x21D3}, {"dagger", 0x2020},
            {"darr", 0x2193}, {"deg", 0xB0}, {"delta", 0x3B4}, {"diams", 0x2666}, {"divide", 0xF7}, {"eacute", 0xE9},
            {"ecirc", 0xEA}, {"egrave", 0xE8}, {"empty", 0x2205}, {"emsp", 0x2003}, {"ensp", 0x2002}, {"epsilon", 0x3B5},
            {"equiv", 0x2261}, {"eta", 0x3B7}, {"eth", 0xF0}, {"euml", 0xEB}, {"euro", 0x20AC}, {"exist", 0x2203},
            {"fnof", 0x192}, {"forall", 0x2200}, {"frac12", 0xBD}, {"frac14", 0xBC}, {"frac34", 0xBE}, {"frasl", 0x2044},
            {"gamma", 0x3B3}, {"ge", 0x2265}, {"gt", 0x3E}, {"hArr", 0x21D4}, {"harr", 0x2194}, {"hearts", 0x2665},
            {"hellip", 0x2026}, {"iacute", 0xED}, {"icirc", 0xEE}, {"iexcl", 0xA1}, {"igrave", 0xEC}, {"image", 0x2111},
            {"infin", 0x221E}, {"int", 0x222B}, {"iota", 0x3B9}, {"iquest", 0xBF}, {"isin", 0x2208}, {"iuml", 0xEF},
            {"kappa", 0x3BA}, {"lArr", 0x21D0}, {"lambda", 0x3BB}, {"lang", 0x2329}, {"laquo", 0xAB}, {"larr", 0x2190},
            {"lceil", 0x2308}, {"ldquo", 0x201C}, {"le", 0x2264}, {"lfloor", 0x230A}, {"lowast", 0x2217}, {"loz", 0x25CA},
            {"lrm", 0x200E}, {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", 0x3C}, {"macr", 0xAF}, {"mdash", 0x2014},
            {"micro", 0xB5}, {"middot", 0xB7}, {"minus", 0x2212}, {"mu", 0x3BC}, {"nabla", 0x2207}, {"nbsp", 0xA0},
            {"ndash", 0x2013}, {"ne", 0x2260}, {"ni", 0x220B}, {"not", 0xAC}, {"notin", 0x2209}, {"nsub", 0x2284},
            {"ntilde", 0xF1}, {"nu", 0x3BD}, {"oacute", 0xF3}, {"ocirc", 0xF4}, {"oelig", 0x153}, {"ograve", 0xF2},
            {"oline", 0x203E}, {"omega", 0x3C9}, {"omicron", 0x3BF}, {"oplus", 0x2295}, {"or", 0x2228}, {"ordf", 0xAA},
            {"ordm", 0xBA}, {"oslash", 0xF8}, {"otilde", 0xF5}, {"otimes", 0x2297}, {"ouml", 0xF6}, {"para", 0xB6},
            {"part", 0x2202}, {"permil", 0x2030}, {"perp", 0x22A5}, {"phi", 0x3C6}, {"pi", 0x3C0}, {"piv", 0x3D6},
            {"plusmn", 0xB1}, {"pound", 0xA3}, {"prime", 0x2032}, {"prod", 0x220F}, {"prop", 0x221D}, {"psi", 0x3C8},
            {"quot", 0x22}, {"rArr", 0x21D2}, {"radic", 0x221A}, {"rang", 0x232A}, {"raquo", 0xBB}, {"rarr", 0x2192},
            {"rceil", 0x2309}, {"rdquo", 0x201D}, {"real", 0x211C}, {"reg", 0xAE}, {"rfloor", 0x230B}, {"rho", 0x3C1},
            {"rlm", 0x200F}, {"rsaquo", 0x203A}, {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"scaron", 0x161}, {"sdot",
    0x22C5}, {"sect", 0xA7}, {"shy", 0xAD}, {"sigma", 0x3C3}, {"sigmaf", 0x3C2}, {"sim", 0x223C}, {"spades",
    0x2660}, {"sub", 0x2282}, {"sube", 0x2286}, {"sum", 0x2211}, {"sup", 0x2283}, {"sup1", 0xB9}, {"sup2", 0xB2},
            {"sup3", 0xB3}, {"supe", 0x2287}, {"szlig", 0xDF}, {"tau", 0x3C4}, {"there4", 0x2234}, {"theta", 0x3B8},
            {"thetasym", 0x3D1}, {"thinsp", 0x2009}, {"thorn", 0xFE}, {"tilde", 0x2DC}, {"times", 0xD7}, {"trade",
    0x2122}, {"uArr", 0x21D1}, {"uacute", 0xFA}, {"uarr", 0x2191}, {"ucirc", 0xFB}, {"ugrave", 0xF9}, {"uml",
    0xA8}, {"upsih", 0x3D2}, {"upsilon", 0x3C5}, {"uuml", 0xFC}, {"weierp", 0x2118}, {"xi", 0x3BE}, {"yacute",
    0xFD}, {"yen", 0xA5}, {"yuml", 0xFF}, {"zeta", 0x3B6}, {"zwj", 0x200D}, {"zwnj", 0x200C}
        };
        QHash<QString, char32_t> map;
        map.reserve(static_cast<qsizetype>(std::size(rows)));
        for (const auto& [name, cp] : rows) map.insert(QString::fromLatin1(name), cp);
        return map;
    }();
    return table;
}

std::optional<char32_t> entityValue(QStringView name)
{
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
        const uint value = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value == 0) return std::nullopt;
        return static_cast<char32_t>(value);
    }
    const auto it = namedEntities().constFind(name.toString());
    if (it == namedEntities().cend()) return std::nullopt;
    return *it;
}

bool isLineTag(QStringView tag)
{
    static const QStringList names{QStringLiteral("br"), QStringLiteral("p"),  QStringLiteral("/p"),
                                   QStringLiteral("div"), QStringLiteral("/div"), QStringLiteral("tr"),
                                   QStringLiteral("/tr"), QStringLiteral("li"), QStringLiteral("/li"),
                                   QStringLiteral("/h1"), QStringLiteral("/h2"), QStringLiteral("/h3"),
                                   QStringLiteral("/h4"), QStringLiteral("/h5"), QStringLiteral("/h6")};
    qsizetype end = 0;
    while (end < tag.size() && !tag[end].isSpace() && tag[end] != QLatin1Char('/')) ++end;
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
            if (close < 0 || close > end) break;
            const bool lineBreak = isLineTag(QStringView(html).mid(i + 1, close - i - 1));
            i = close + 1;
            if (lineBreak && !(i < end && html.at(i) == QLatin1Char('\n'))) out += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('&')) {
            const qsizetype semicolon = html.indexOf(QLatin1Char(';'), i + 1);
            if (semicolon > i + 1 && semicolon < end && semicolon - i <= 12) {
                if (const auto value = entityValue(QStringView(html).mid(i + 1, semicolon - i - 1))) {
                    out += QString::fromUcs4(&*value, 1);
                    i = semicolon + 1;
                    continue;
                }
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
    QString text;
    if (auto utf8 = decodeUtf8(*output)) text = *utf8;
    else if (auto utf16 = decodeUtf16(*output)) text = *utf16;
    else text = QString::fromLatin1(*output);
    return converter == Converter::rtf ? rtfHtmlToText(text) : text;
}

}  // namespace DocumentExtractor
