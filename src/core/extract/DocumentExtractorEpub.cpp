/*
 * Reads an EPUB book into headings and body text. The container file names the package document,
 * whose text then feeds the metadata, manifest and spine lookups; manifest paths are relative to
 * that document, so they are resolved against its path before a member is read. If the archive,
 * container or package document cannot be read, the result is empty, while a chapter that cannot
 * be read is just skipped. Headings join the metadata values with the chapter titles, metadata
 * first.
 */
#include "extract/DocumentExtractor.h"

#include "extract/TextPool.h"
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "foundation/TextDecoding.h"

#include <QHash>

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>

// An EPUB book is followed from its container file to the package document (metadata, manifest,
// spine) and from there to its chapters and table of contents. The markup is searched with the
// expressions a regular-expression reader would use; the lazy ones ("<text>(.*?)</text>" and
// alike) are forward scans that stop at their first miss, since once an opening has no end after
// it no later opening can have one either, which keeps books full of unclosed elements linear.
namespace DocumentExtractor {

namespace {

const QString kContainer = QStringLiteral("META-INF/container.xml");
// Counted in graphemes, for each metadata value.
constexpr qsizetype kMetadataLength = 80;
constexpr qsizetype kMaxHeadings = 12;
// Applied to the list of chapters before any is read, so unreadable chapters use up places too.
constexpr qsizetype kMaxChapters = 60;
// The container file is a few lines; its expression may backtrack, so it is searched in a bounded
// prefix only.
constexpr qsizetype kContainerSearchLength = 64 * 1024;

qsizetype findNoCase(const QString& s, const QString& needle, qsizetype from)
{
    return s.indexOf(needle, from, Qt::CaseInsensitive);
}

// A character of "\w", for the word boundary of "<item\b" and "<a\b".
bool isWordCharacter(const QString& s, qsizetype i)
{
    if (i >= s.size()) return false;
    char32_t c = s.at(i).unicode();
    // A surrogate pair is joined first, since the properties below belong to the whole character
    // and not to its halves.
    if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    const int8_t type = u_charType(u);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION || c == 0x200C || c == 0x200D;
}

// Every "<name\b[^>]*>" in order.
QStringList tags(const QString& text, const QString& open)
{
    QStringList out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = findNoCase(text, open, from);
        if (start < 0) break;
        const qsizetype after = start + open.size();
        // Without this test "<item" would also match "<itemref", and spine entries would be read
        // as manifest items.
        if (isWordCharacter(text, after)) {
            from = start + 1;
            continue;
        }
        const qsizetype end = text.indexOf(QLatin1Char('>'), after);
        if (end < 0) break;
        out.append(text.mid(start, end - start + 1));
        from = end + 1;
    }
    return out;
}

// An element searched as "<name…>(.*?)</name>", case-insensitive and across lines.
struct Element {
    QString open;           // "<text>" or "<a"
    QString close;          // "</text>"
    bool boundary = false;  // a word boundary follows the name ("<a\b")
    bool bare = false;      // the opening is complete as written ("<text>"); else "[^>]*>" follows
};

// The content of every match in order, at most `limit` of them.
QStringList contents(const QString& text, const Element& element, qsizetype limit = -1)
{
    QStringList out;
    qsizetype from = 0;
    // A negative limit means no limit.
    while (limit < 0 || out.size() < limit) {
        const qsizetype start = findNoCase(text, element.open, from);
        if (start < 0) break;
        qsizetype bodyStart = start + element.open.size();
        if (!element.bare) {
            if (element.boundary && isWordCharacter(text, bodyStart)) {
                // Moves just one character on, since only this opening was ruled out.
                from = start + 1;
                continue;
            }
            const qsizetype tagEnd = text.indexOf(QLatin1Char('>'), bodyStart);
            if (tagEnd < 0) break;
            bodyStart = tagEnd + 1;
        }
        const qsizetype closeStart = findNoCase(text, element.close, bodyStart);
        // An opening without an end yields nothing, and the matches found before it are kept.
        if (closeStart < 0) break;
        out.append(text.mid(bodyStart, closeStart - bodyStart));
        // Resumes after the closing tag, so an opening nested inside a match is not reported on
        // its own.
        from = closeStart + element.close.size();
    }
    return out;
}

// The value of the first NAME="…" (or '…') in a tag; NAME need not start a word.
std::optional<QString> attribute(const QString& tag, const QString& name)
{
    // The expressions are built once, on the first call. A name outside these four gives no value,
    // so a new attribute has to be added to the list here.
    static const QHash<QString, IcuRegex> patterns = [] {
        QHash<QString, IcuRegex> map;
        for (const char* n : {"id", "href", "media-type", "idref"}) {
            const QString key = QString::fromLatin1(n);
            // At least one character must stand between the quotes, so an empty value counts as no
            // match.
            map.insert(key, IcuRegex(key + QStringLiteral("\\s*=\\s*[\"']([^\"']+)[\"']"), IcuRegex::CaseInsensitive));
        }
        return map;
    }();
    const auto it = patterns.constFind(name);
    if (it == patterns.cend()) return std::nullopt;
    const auto match = it->firstMatch(tag);
    if (!match) return std::nullopt;
    return match->group(1);
}

// Percent-decoded when every escape is two hex digits and the bytes are UTF-8; nothing otherwise.
std::optional<QString> percentDecoded(const QString& s)
{
    if (!s.contains(QLatin1Char('%'))) return s;
    // Works on UTF-8 bytes because one character may span several escapes: "%C3%A9" becomes the
    // two bytes of "é", which only decode together.
    const QByteArray utf8 = s.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        // Needs two more bytes after the "%": for "%4" at the end, i + 2 equals the size and the
        // whole string is refused. The casts matter because isxdigit is undefined for negative
        // values.
        if (i + 2 >= utf8.size() || !std::isxdigit(static_cast<unsigned char>(utf8[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(utf8[i + 2])))
            return std::nullopt;
        bytes.append(static_cast<char>(utf8.mid(i + 1, 2).toInt(nullptr, 16)));
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    return TextDecoding::utf8(bytes);
}

// Keeps a name that merely contains a percent sign: in "100%.xhtml" the "%" is followed by ".x",
// which is not hex, so the name is used as written.
QString decodedOrWritten(const QString& s) { return percentDecoded(s).value_or(s); }

std::optional<QString> memberText(const QString& book, const QString& member)
{
    const auto bytes = extractMarkupMember(book, member);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

// Tests whole code points, so letters outside the basic plane count too. Labels such as "12." have
// none and are dropped by titles.
bool hasLetter(const QString& s)
{
    const auto ucs4 = s.toUcs4();
    return std::any_of(ucs4.cbegin(), ucs4.cend(), [](char32_t c) { return QChar::isLetter(c); });
}

// Labels reduced to text, kept when they hold a letter.
QStringList titles(const QStringList& labels)
{
    QStringList out;
    for (const QString& label : labels) {
        const QString title = Text::trimmedWhitespaceAndNewlines(htmlToText(label));
        if (hasLetter(title)) out.append(title);
    }
    return out;
}

}  // namespace

// Takes the first rootfile that carries a full-path. The result is used as a member name from the
// archive's root, so unlike manifest paths it is not resolved against anything.
std::optional<QString> epubOPFPath(const QString& book)
{
    const auto container = memberText(book, kContainer);
    if (!container) return std::nullopt;
    static const IcuRegex rootfile(QStringLiteral("<rootfile[^>]*full-path\\s*=\\s*[\"']([^\"']+)[\"']"));
    const auto match = rootfile.firstMatch(container->left(kContainerSearchLength));
    if (!match) return std::nullopt;
    return decodedOrWritten(match->group(1));
}

// Looks at the first such element only; if that one is blank there is no value, even when a later
// one has text.
std::optional<QString> epubMetadata(const QString& opfText, const QString& tag)
{
    const QStringList found =
        contents(opfText, {QLatin1Char('<') + tag, QStringLiteral("</") + tag + QLatin1Char('>'), false, false}, 1);
    if (found.isEmpty()) return std::nullopt;
    const QString value = Text::trimmedWhitespaceAndNewlines(htmlToText(found.first()));
    if (value.isEmpty()) return std::nullopt;
    // Cut after the markup is gone, so tags and references do not use up the length.
    return Text::graphemePrefix(value, kMetadataLength);
}

// Keeps document order, which epubBody needs when the spine gives nothing and epubChapterTitles
// needs to find the first navigation page.
QList<QPair<QString, QString>> epubManifest(const QString& opfText)
{
    QList<QPair<QString, QString>> manifest;
    for (const QString& item : tags(opfText, QStringLiteral("<item"))) {
        const auto id = attribute(item, QStringLiteral("id"));
        const auto href = attribute(item, QStringLiteral("href"));
        const auto type = attribute(item, QStringLiteral("media-type"));
        // An item lacking any of the three attributes is skipped, as is one whose type does not
        // contain "html"; "application/xhtml+xml" passes, images and style sheets do not.
        if (!id || !href || !type || !type->contains(QLatin1String("html"))) continue;
        const QString path = decodedOrWritten(*href);
        const auto same = std::find_if(manifest.begin(), manifest.end(), [&](const auto& entry) { return entry.first == *id; });
        // With a repeated id the later path wins but stays at the first one's position.
        if (same != manifest.end()) same->second = path;
        else manifest.append({*id, path});
    }
    return manifest;
}

// Gives manifest ids in reading order, repeats included; ids unknown to the manifest are filtered
// out by epubBody.
QStringList epubSpine(const QString& opfText)
{
    QStringList spine;
    for (const QString& itemref : tags(opfText, QStringLiteral("<itemref")))
        if (const auto idref = attribute(itemref, QStringLiteral("idref"))) spine.append(*idref);
    return spine;
}

// Joins href to the folder of base and removes dot segments: "OEBPS/content.opf" with
// "../Text/a.xhtml" gives "Text/a.xhtml".
QString epubResolve(const QString& base, const QString& href)
{
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash < 0 ? QString() : base.left(slash);
    const QString joined = dir.isEmpty() ? href : dir + QLatin1Char('/') + href;
    QStringList stack;
    for (const QString& part : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            // A ".." at the root is ignored, so the result never begins with "..".
            if (!stack.isEmpty()) stack.removeLast();
            continue;
        }
        stack.append(part);
    }
    return stack.join(QLatin1Char('/'));
}

QString epubBody(const QString& book, const QString& opfText, const QString& opfPath)
{
    const auto manifest = epubManifest(opfText);
    QHash<QString, QString> byId;
    for (const auto& [id, href] : manifest) byId.insert(id, href);
    QStringList hrefs;
    // Also drops ids of items that epubManifest left out, such as images placed in the spine.
    for (const QString& id : epubSpine(opfText))
        if (const auto it = byId.constFind(id); it != byId.cend()) hrefs.append(*it);
    // A spine that leads to no known page falls back to every manifest page, in manifest order.
    if (hrefs.isEmpty())
        for (const auto& entry : manifest) hrefs.append(entry.second);
    if (hrefs.size() > kMaxChapters) hrefs.resize(kMaxChapters);

    TextPool chapters(QStringLiteral("\n\n"));
    for (const QString& href : hrefs) {
        // Checked before the read, so no further member is extracted once the pool is full.
        if (chapters.isFull()) break;
        const auto markup = memberText(book, epubResolve(opfPath, href));
        if (!markup) continue;
        const QString text = htmlToText(*markup);
        if (!text.isEmpty()) chapters.add(text);
    }
    return chapters.joined();
}

// Tries the "toc.ncx" member first, and the navigation page when that is absent, unreadable or
// without usable titles.
QStringList epubChapterTitles(const QString& book, const QString& opfText, const QString& opfPath)
{
    const QStringList members = zipMembers(book);
    const auto ncx = std::find_if(members.cbegin(), members.cend(),
                                  [](const QString& m) { return m.toLower().endsWith(QLatin1String("toc.ncx")); });
    if (ncx != members.cend()) {
        // The name comes from the archive's own listing, so it is already a full member path and
        // must not be resolved.
        if (const auto text = memberText(book, *ncx)) {
            const QStringList found =
                titles(contents(*text, {QStringLiteral("<text>"), QStringLiteral("</text>"), false, true}));
            if (!found.isEmpty()) return found;
        }
    }
    for (const auto& [id, href] : epubManifest(opfText)) {
        const QString lower = href.toLower();
        if (!lower.endsWith(QLatin1String("nav.xhtml")) && !lower.endsWith(QLatin1String("nav.html"))) continue;
        const auto text = memberText(book, epubResolve(opfPath, href));
        // The first navigation page found decides: if it cannot be read, no later one is tried.
        if (!text) return {};
        // The word boundary keeps "<abbr" and the like from being taken for links.
        return titles(contents(*text, {QStringLiteral("<a"), QStringLiteral("</a>"), true, false}));
    }
    return {};
}

Result epub(const QString& path)
{
    if (!isZip(path)) return {};
    const auto opfPath = epubOPFPath(path);
    if (!opfPath) return {};
    const auto opfText = memberText(path, *opfPath);
    if (!opfText) return {};

    QStringList metadata;
    for (const QString& tag : {QStringLiteral("dc:title"), QStringLiteral("dc:publisher"), QStringLiteral("dc:subject")}) {
        const auto value = epubMetadata(*opfText, tag);
        if (value && !metadata.contains(*value)) metadata.append(*value);
    }
    const QStringList chapterTitles = uniqued(epubChapterTitles(path, *opfText, *opfPath));

    QStringList trimmed;
    // Trimmed again because a metadata value cut to its length can end in a blank; only then can
    // uniqued see it as equal to a chapter title.
    for (const QString& heading : metadata + chapterTitles) trimmed.append(Text::trimmedWhitespaceAndNewlines(heading));
    QStringList headings;
    for (const QString& heading : uniqued(trimmed)) {
        // One-character headings are dropped before counting, so they take none of the places.
        if (Text::graphemeCount(heading) < 2) continue;
        headings.append(heading);
        if (headings.size() == kMaxHeadings) break;
    }
    return {headings, capped(epubBody(path, *opfText, *opfPath))};
}

}  // namespace DocumentExtractor
