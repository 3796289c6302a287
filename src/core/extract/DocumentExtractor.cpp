#include "extract/DocumentExtractor.h"

#include "extract/TextFileReader.h"
#include "foundation/Text.h"
#include "foundation/TextDecoding.h"
#include "tagging/AutoTagger.h"
#include "tagging/AutoTaggerText.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace DocumentExtractor {

namespace {

// The extractor's own plain-text list, narrower than the tagger's plain-text kinds.
const QSet<QString>& plainTextExtensions()
{
    static const QSet<QString> set{QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("csv"),
                                   QStringLiteral("json"), QStringLiteral("xml"), QStringLiteral("log")};
    return set;
}

// Unicode where the bytes are, else the legacy code page most text files of that kind were
// written in; empty only when the file cannot be read.
QString plainText(const QString& path)
{
    const auto file = TextFileReader::read(path, kReadCap);
    if (!file) return {};
    return TextFileReader::plainText(*file);
}

bool isHeadingPunctuation(QChar c)
{
    static const QString marks = QStringLiteral("。！？；，、…,.!?;:：");
    return marks.contains(c);
}

bool hasLetter(const QString& s)
{
    const auto ucs4 = s.toUcs4();
    return std::any_of(ucs4.cbegin(), ucs4.cend(), [](char32_t c) { return QChar::isLetter(c); });
}

}  // namespace

Result extract(const QString& path)
{
    const QString ext = AutoTagger::pathExtension(path);
    if (ext == QLatin1String("pdf")) return {{}, pdfText(path)};
    if (AutoTagger::htmlExtensions().contains(ext)) return html(path);
    if (plainTextExtensions().contains(ext)) return {{}, capped(plainText(path))};
    // Numbers and Keynote documents declare themselves spreadsheets and presentations, so the
    // Office test would claim them by content type; no converter reads them, their previews do.
    if (AutoTagger::iWorkExtensions().contains(ext)) return iWork(path, ext);
    if (AutoTagger::isOffice(path)) return office(path, ext);
    if (AutoTagger::isIWork(path)) return iWork(path, ext);
    if (AutoTagger::isEPUB(path)) return epub(path);
    return {};
}

QString capped(const QString& text)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(text);
    if (trimmed.size() <= kTextCap) return trimmed;  // fewer code units than the cap: fewer characters too
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count < kTextCap) continue;
        const qsizetype end = finder.position();
        if (end >= trimmed.size()) return trimmed;
        return trimmed.left(end) + QStringLiteral("\n\u2026");
    }
    return trimmed;
}

QStringList headings(const QStringList& lines, const WordTagger& tagger)
{
    QStringList accepted;
    const qsizetype looked = std::min<qsizetype>(lines.size(), 80);
    for (qsizetype i = 0; i < looked && accepted.size() < 8; ++i) {
        const QString line = Text::trimmedWhitespaceAndNewlines(lines[i]);
        const qsizetype length = Text::graphemeCount(line);
        if (length < 2 || length > 16) continue;
        if (std::any_of(line.cbegin(), line.cend(), isHeadingPunctuation)) continue;
        if (!hasLetter(line)) continue;
        if (!AutoTagger::isNounishLine(line, tagger)) continue;
        accepted.append(line);
    }
    return uniqued(accepted);
}

QStringList uniqued(const QStringList& items)
{
    QSet<QString> seen;
    QStringList kept;
    for (const QString& item : items) {
        const QString key = Text::lowercased(item);
        if (seen.contains(key)) continue;
        seen.insert(key);
        kept.append(item);
    }
    return kept;
}

QStringList lines(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!Text::isNewline(c)) continue;
        out.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    out.append(text.mid(start));
    return out;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) { return TextDecoding::utf8(bytes); }

QString decode(const QByteArray& bytes)
{
    if (auto text = TextDecoding::unicode(bytes)) return *text;
    return QString::fromUtf8(bytes);  // invalid sequences become U+FFFD
}

}  // namespace DocumentExtractor
