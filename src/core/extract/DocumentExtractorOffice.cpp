#include "extract/DocumentExtractor.h"

#include "extract/TextPool.h"
#include "extract/XmlGrabber.h"
#include "foundation/Text.h"
#include "tagging/AutoTaggerText.h"

#include <algorithm>

// Office Open XML is read in process: the archive is listed, the parts that carry text are read
// by their exact names (each within the markup cap) and streamed through XmlGrabber. Pooled texts
// stop once the text cap is certainly exceeded, so an archive of endless parts costs no more than
// the text it can contribute. Everything else is converted by the legacy converters.
namespace DocumentExtractor {

namespace {

enum class Route { workbook, word, presentation, conversion };

constexpr qsizetype kMaxSlides = 40;
constexpr qsizetype kHeadingLines = 80;  // headings look at no more lines than these

Route routeFor(const QString& path, const QString& ext)
{
    static const QStringList workbook{QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("xltx"), QStringLiteral("xlsb")};
    static const QStringList word{QStringLiteral("docx"), QStringLiteral("docm"), QStringLiteral("dotx")};
    static const QStringList presentation{QStringLiteral("pptx"), QStringLiteral("pptm"), QStringLiteral("ppsx"),
                                          QStringLiteral("potx")};
    Route route = Route::conversion;
    if (workbook.contains(ext)) route = Route::workbook;
    else if (word.contains(ext)) route = Route::word;
    else if (presentation.contains(ext)) route = Route::presentation;
    if (route != Route::conversion && !isZip(path)) return Route::conversion;
    return route;
}

// One member through a fresh grabber; a member that cannot be read contributes nothing.
XmlGrabber grab(const QString& archive, const QString& member, bool sheetNames = false,
                const std::function<bool()>& stop = {})
{
    XmlGrabber grabber;
    grabber.collectSheetNames = sheetNames;
    if (const auto bytes = extractMarkupMember(archive, member)) grabber.parse(*bytes, stop);
    return grabber;
}

// Every member's texts into one pool, until it is full.
void pool(const QString& archive, const QStringList& members, TextPool& into)
{
    for (const QString& member : members) {
        if (into.isFull()) return;
        into.add(grab(archive, member, false, [&] { return into.isFull(); }).texts);
    }
}

bool isWordTextPart(const QString& member)
{
    static const QStringList parts{QStringLiteral("document"), QStringLiteral("header"),   QStringLiteral("footer"),
                                   QStringLiteral("footnote"), QStringLiteral("endnote"), QStringLiteral("comment")};
    const QString name = member.toLower();
    if (!name.startsWith(QLatin1String("word/")) || !name.endsWith(QLatin1String(".xml"))) return false;
    if (name.contains(QLatin1String("_rels"))) return false;
    return std::any_of(parts.cbegin(), parts.cend(), [&](const QString& part) { return name.contains(part); });
}

Result conversion(const QString& path)
{
    const QString text = textutil(path);
    if (Text::isBlank(text)) return {{}, spotlightText(path)};
    return {headings(lines(text)), capped(text)};
}

Result word(const QString& path)
{
    QStringList parts;
    for (const QString& member : zipMembers(path))
        if (isWordTextPart(member)) parts.append(member);
    // Each text element is one line, also where Word splits a paragraph into several runs.
    TextPool texts(QStringLiteral("\n"), kHeadingLines);
    pool(path, parts, texts);
    return {headings(texts.texts()), capped(texts.joined())};
}

Result presentation(const QString& path)
{
    QStringList slides;
    QStringList notes;
    for (const QString& member : zipMembers(path)) {
        if (member.startsWith(QLatin1String("ppt/slides/slide")) && member.endsWith(QLatin1String(".xml")) &&
            !member.contains(QLatin1String("_rels")))
            slides.append(member);
        if (member.startsWith(QLatin1String("ppt/notesSlides/")) && member.endsWith(QLatin1String(".xml")))
            notes.append(member);
    }
    // Plain code-point order: slide10 comes before slide2.
    std::sort(slides.begin(), slides.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
    if (slides.size() > kMaxSlides) slides.resize(kMaxSlides);

    QStringList candidates;
    QStringList blocks;
    // Characters of the blocks joined as the cap will see them: blank blocks at the start are
    // trimmed away with their separators.
    qsizetype characters = 0;
    qsizetype separators = 0;  // since the last block with text
    bool started = false;
    for (const QString& slide : slides) {
        const bool enough = characters > kTextCap;
        // Past the cap only the heading candidate, the slide's first text, still matters.
        const XmlGrabber grabber = grab(path, slide, false, [&] { return enough; });
        if (!grabber.texts.isEmpty()) {
            const qsizetype length = Text::graphemeCount(grabber.texts.first());
            if (length >= 2 && length <= 40) candidates.append(grabber.texts.first());
        }
        if (enough) continue;
        // A slide that yields nothing still counts, as an empty block. Its texts are separate
        // boxes (names, captions), one to a line.
        const QString block = grabber.texts.join(QLatin1Char('\n'));
        if (!blocks.isEmpty()) ++separators;
        blocks.append(block);
        if (block.isEmpty()) continue;
        if (started) characters += 2 * separators;
        characters += Text::graphemeCount(block);
        separators = 0;
        started = true;
    }
    if (characters <= kTextCap) {
        TextPool pooledNotes(QStringLiteral("\n"));
        pool(path, notes, pooledNotes);
        if (!pooledNotes.isEmpty()) blocks.append(pooledNotes.joined());
    }
    return {uniqued(candidates), capped(blocks.join(QStringLiteral("\n\n")))};
}

}  // namespace

Result office(const QString& path, const QString& ext)
{
    switch (routeFor(path, ext)) {
    case Route::conversion: return conversion(path);
    case Route::word: return word(path);
    case Route::presentation: return presentation(path);
    case Route::workbook: {
        const Workbook book = excel(path);
        return {book.sheets, capped(book.body)};
    }
    }
    return {};
}

QStringList sheetNames(const QString& path)
{
    return grab(path, QStringLiteral("xl/workbook.xml"), true).sheetNames;
}

Workbook excel(const QString& path)
{
    Workbook book;
    for (const QString& name : sheetNames(path))
        if (!Text::isBlank(name) && !AutoTagger::isGenericSheetName(name)) book.sheets.append(name);

    TextPool cells(QStringLiteral(" "));
    pool(path, {QStringLiteral("xl/sharedStrings.xml")}, cells);
    if (cells.isEmpty()) {
        QStringList sheets;
        for (const QString& member : zipMembers(path))
            if (member.startsWith(QLatin1String("xl/worksheets/sheet")) && member.endsWith(QLatin1String(".xml")))
                sheets.append(member);
        pool(path, sheets, cells);
    }

    QStringList parts;
    if (!book.sheets.isEmpty()) parts.append(book.sheets.join(QStringLiteral(" \u00B7 ")));
    if (!cells.isEmpty()) parts.append(cells.joined());
    book.body = parts.join(QStringLiteral("\n\n"));
    return book;
}

}  // namespace DocumentExtractor
