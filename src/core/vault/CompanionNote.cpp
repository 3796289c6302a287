/*
 * Composes, writes and reads back the markdown note kept for a vault file: front matter between
 * two "---" lines, then a title and a body. noteText lays out the text and writeMarkdown puts it
 * on disk, while bodyOf, readFrontMatter, readBinding and tagsFromText take such text apart again
 * and patchedHostedPath changes one value in place. quoted and unquoted are the pair that keeps
 * each stored name, path and tag on one line, which the line-by-line readers and the search for
 * the closing fence depend on. The readers also accept looser forms, such as unquoted values and
 * inline tag lists.
 */
#include "vault/CompanionNote.h"

#include "extract/DocumentExtractor.h"
#include "foundation/AtomicFile.h"
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "tagging/AutoTagger.h"
#include "vault/VaultPaths.h"

#include <QDir>
#include <QFileInfo>

namespace CompanionNote {

namespace {

// isPlaceholderBody() takes a body that opens with this text for a generated one. The colon is the
// full-width character, so an ASCII colon does not match.
const QString kTagLinePrefix = QStringLiteral("标签：");

// ASCII digits and letters only, so the four characters that unquoted() passes to toUInt() in base
// 16 do convert.
bool isHex(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Trims `ch` from both ends.
QString trimmedChars(const QString& s, QChar ch)
{
    // A string made of nothing but `ch` gives an empty one: the first loop runs to the end and the
    // second has nothing left to do.
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == ch) ++b;
    while (e > b && s[e - 1] == ch) --e;
    return s.mid(b, e - b);
}

// A title is one line: a line break inside the stored name would otherwise leak the rest of the
// name into the body that later rewrites read back.
QString titleOf(const QString& filename)
{
    // Each line break character becomes one space, so the title keeps its length.
    QString title = VaultPaths::deletingPathExtension(filename);
    for (QChar& c : title) {
        if (Text::isNewline(c.unicode())) c = u' ';
    }
    return title;
}

// A tag item: a quoted value as written here, else (older notes) the text with enclosing
// quotes trimmed.
QString itemValue(QStringView rest)
{
    const QStringView trimmed = Text::trimmedWhitespace(rest);
    if (trimmed.startsWith(u'"')) {
        // Text after the closing quote is ignored. Without a closing quote the trimming below
        // applies, so "abc with only its opening quote gives abc.
        if (const auto value = unquoted(trimmed)) return value->first;
    }
    qsizetype b = 0;
    qsizetype e = trimmed.size();
    while (b < e && trimmed[b] == u'"') ++b;
    while (e > b && trimmed[e - 1] == u'"') --e;
    return trimmed.mid(b, e - b).toString();
}

// Calls `each` with every line of `text` as split at "\n" (a "\r" before it stays), until it
// returns false.
template <typename Each>
void forEachLine(QStringView text, Each each)
{
    // Text that ends in "\n" yields a last empty line, and empty text yields one empty line.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (!each(text.mid(start, (end < 0 ? text.size() : end) - start))) return;
        if (end < 0) return;
        start = end + 1;
    }
}

// Finds the tags in either layout: an inline [a, "b"] on the "tags:" line, or "  - " items on the
// lines after it. An empty list means the note says it has no tags; nullopt means no tags were
// found.
std::optional<QStringList> tagsFromView(QStringView noteText)
{
    bool inList = false;
    bool inlineFound = false;
    QStringList items;
    QStringList inlineTags;
    forEachLine(noteText, [&](QStringView line) {
        if (line.startsWith(QLatin1String("tags:"))) {
            const QStringView rest = Text::trimmedWhitespace(line.mid(5));
            // This is the form noteText() writes for no tags, and it is reported as an empty list.
            if (rest == QLatin1String("[]")) {
                inlineFound = true;
                return false;
            }
            if (rest.startsWith(u'[')) {
                // The pieces are split at each comma, quoted or not, and empty ones are dropped:
                // [a, "b",] gives a and b.
                for (const QString& piece : trimmedChars(trimmedChars(rest.toString(), u'['), u']').split(u',')) {
                    const QString value = trimmedChars(Text::trimmedWhitespaceAndNewlines(piece), u'"');
                    if (!value.isEmpty()) inlineTags.append(value);
                }
                inlineFound = true;
                return false;
            }
            if (inList) return false;  // a second "tags:" line ends the first list
            inList = true;
            return true;
        }
        if (!inList) return true;
        // The marker is four characters long, hence mid(4) for the value.
        if (line.startsWith(QLatin1String("  - "))) {
            items.append(itemValue(line.mid(4)));
            return true;
        }
        // An indented line that is no item is passed over; any other line, an empty one included,
        // ends the list.
        return line.startsWith(u' ');
    });
    // An inline list wins over items collected before it. A bare "tags:" with no items falls
    // through to nullopt.
    if (inlineFound) return inlineTags;
    if (items.isEmpty()) return std::nullopt;
    return items;
}

// Where the front matter ends: the offset just after its closing "---" line's dashes, when the
// text opens with a "---" line and a later line is exactly "---". Lines inside the front matter
// never are, since their values are quoted.
std::optional<qsizetype> frontMatterEnd(const QString& text)
{
    // A "\r" before the line feed is tolerated, so notes with Windows line ends are recognised
    // too.
    auto isFence = [&](qsizetype start, qsizetype end) {
        QStringView line = QStringView(text).mid(start, end - start);
        if (line.endsWith(u'\r')) line.chop(1);
        return line == u"---";
    };
    qsizetype lineEnd = text.indexOf(u'\n');
    if (lineEnd < 0 || !isFence(0, lineEnd)) return std::nullopt;
    qsizetype start = lineEnd + 1;
    // The bound includes text.size(), so a text ending in "\n" has its empty last line looked at
    // before the loop stops.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        // The offset stops before the line break. In "---\na: 1\n---\nX" the closing line starts
        // at 9 and the result is 12.
        if (isFence(start, end)) return start + 3;
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

QString WriteError::localizedDescription(AppLanguage) const
{
    // Gives "detail: path", or the path alone when there is no detail. The language makes no
    // difference.
    return m_detail.isEmpty() ? m_path : m_detail + QStringLiteral(": ") + m_path;
}

// Puts a value in double quotes on a single line, with backslashes, quotes and line breaks escaped
// so that unquoted() gives the same value back.
QString quoted(const QString& value)
{
    QString out;
    out.reserve(value.size() + 2);
    out.append(u'"');
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        switch (c) {
        // Without this, a name holding a backslash followed by n would be read back as a line
        // break.
        case u'\\': out.append(QLatin1String("\\\\")); break;
        case u'"': out.append(QLatin1String("\\\"")); break;
        case u'\n': out.append(QLatin1String("\\n")); break;
        case u'\r': out.append(QLatin1String("\\r")); break;
        default:
            if (Text::isNewline(c)) {
                out.append(QLatin1String("\\u") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
            } else {
                out.append(value[i]);
            }
        }
    }
    out.append(u'"');
    return out;
}

// Returns the value and the offset just after its closing quote, so "ab" followed by other text
// gives ab and 4. Text that does not open with a quote, or has no closing one, gives nullopt.
std::optional<std::pair<QString, qsizetype>> unquoted(QStringView text)
{
    if (text.isEmpty() || text[0] != u'"') return std::nullopt;
    // Most values hold no escape: taken whole.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u'\\') break;
        if (text[i] == u'"') return std::make_pair(text.mid(1, i - 1).toString(), i + 1);
    }
    // An escape was met, or no closing quote was found: start again from the first character and
    // decode one at a time.
    QString out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') return std::make_pair(out, i + 1);
        // A backslash that is the last character has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        const QChar next = text[i + 1];
        if (next == u'\\' || next == u'"') {
            out.append(next);
            ++i;
        } else if (next == u'n') {
            out.append(u'\n');
            ++i;
        } else if (next == u'r') {
            out.append(u'\r');
            ++i;
        } else if (next == u'u' && i + 5 < text.size() && isHex(text[i + 2]) && isHex(text[i + 3]) &&
                   isHex(text[i + 4]) && isHex(text[i + 5])) {
            // One escape is one UTF-16 unit. It spans six characters; the loop's own step covers
            // the sixth.
            out.append(QChar(char16_t(text.mid(i + 2, 4).toUInt(nullptr, 16))));
            i += 5;
        } else {
            // Just the backslash is added, and the next character is read on its own: "C:\temp"
            // stays C:\temp.
            out.append(c);  // a lone backslash, as older notes wrote it
        }
    }
    return std::nullopt;
}

// Lays out the whole note. The key names, the "---" lines and the "  - " markers are what the
// readers here look for, so a change to one of them has to be made on both sides.
QString noteText(qint64 fileId, const QString& filename, const QString& hostedRelative, const QStringList& tags,
                 const QString& body)
{
    QString out;
    out += QStringLiteral("---\n");
    out += QStringLiteral("source_file_id: ") + QString::number(fileId) + u'\n';
    out += QStringLiteral("source_filename: ") + quoted(filename) + u'\n';
    // patchedHostedPath() passes its path through the same function, so the two texts can be
    // compared directly.
    out += QStringLiteral("hosted_path: ") + quoted(VaultPaths::storedAssetRelative(hostedRelative)) + u'\n';
    if (tags.isEmpty()) {
        out += QStringLiteral("tags: []\n");
    } else {
        out += QStringLiteral("tags: \n");
        for (const QString& tag : tags) out += QStringLiteral("  - ") + quoted(tag) + u'\n';
    }
    out += QStringLiteral("converted_from: original\n");
    out += QStringLiteral("---\n");
    out += u'\n';
    // bodyOf() drops this heading again, so a body read from a note can be passed back in without
    // the title piling up.
    out += QStringLiteral("# ") + titleOf(filename) + u'\n';
    out += u'\n';
    out += body;
    return out;
}

// Writes the note below `root` and returns its path relative to it. A failure throws WriteError,
// so a returned path means the write was reported as done.
QString writeMarkdown(const QString& root, qint64 fileId, const QString& filename, const QString& hostedRelative,
                      const QStringList& tags, const QString& summary)
{
    const QString relative = VaultPaths::markdownRelative(fileId, filename);
    const QString path = VaultPaths::join(root, relative);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) throw WriteError(folder, QStringLiteral("Cannot create folder"));
    // A given summary becomes the body as it is; only an empty one is replaced by a generated
    // body.
    const QString body = summary.isEmpty()
                             ? AutoTagger::markdownBody(VaultPaths::deletingPathExtension(filename), tags, QString())
                             : summary;
    QString error;
    if (!AtomicFile::writeIfChanged(path, noteText(fileId, filename, hostedRelative, tags, body).toUtf8(), &error, false)) {
        throw WriteError(path, error);
    }
    return relative;
}

// Gives the note's present body, so that it can be kept when the note is written anew. A file that
// cannot be read or is not valid UTF-8 gives an empty string, the same as a note without a body.
QString markdownSummaryPreservingBody(const QString& root, const QString& markdownPath)
{
    const std::optional<QByteArray> bytes = AtomicFile::read(VaultPaths::join(root, markdownPath));
    if (!bytes) return {};
    const std::optional<QString> text = DocumentExtractor::decodeUtf8(*bytes);
    if (!text) return {};
    return bodyOf(*text);
}

// Cuts off the front matter and one leading "# " title, then trims what is left.
QString bodyOf(const QString& noteText)
{
    QString rest;
    if (const std::optional<qsizetype> end = frontMatterEnd(noteText)) {
        rest = noteText.mid(*end);
    } else {
        // For text without proper fence lines, whatever follows the second "---" counts as body.
        // Joining the pieces again keeps later dashes: x---y---z---w gives z---w. With fewer than
        // two separators there is no body.
        const QStringList pieces = noteText.split(QStringLiteral("---"));
        if (pieces.size() < 3) return {};
        rest = pieces.mid(2).join(QStringLiteral("---"));
    }
    rest = Text::trimmedWhitespaceAndNewlines(rest);
    if (!rest.startsWith(QLatin1String("# "))) return rest;
    const qsizetype lf = rest.indexOf(u'\n');
    // A title with nothing after it is an empty body.
    if (lf < 0) return {};
    return Text::trimmedWhitespaceAndNewlines(rest.mid(lf + 1));
}

// True for a body with nothing of its own in it: blank, or opening with the tag line prefix once
// surrounding white space is trimmed.
bool isPlaceholderBody(const QString& body)
{
    const QString t = Text::trimmedWhitespaceAndNewlines(body);
    return t.isEmpty() || t.startsWith(kTagLinePrefix);
}

// Searches the whole text, body included, whereas readFrontMatter() looks for tags in the front
// matter block alone.
std::optional<QStringList> tagsFromText(const QString& noteText) { return tagsFromView(noteText); }

namespace {

// Collects the known keys from the front matter. Without a closed block every field keeps its
// default, the tags included. The tags take a second pass over the block, which `withTags` can
// spare.
FrontMatter frontMatter(const QString& noteText, bool withTags)
{
    FrontMatter out;
    const std::optional<qsizetype> end = frontMatterEnd(noteText);
    if (!end) return out;
    const QStringView block = QStringView(noteText).left(*end);
    forEachLine(block, [&](QStringView line) {
        if (line.endsWith(u'\r')) line.chop(1);
        // Gives the decoded value when it is quoted, else the trimmed rest of the line, so
        // source_file_id: 12 yields "12".
        const auto valueOf = [&](QLatin1String key) -> std::optional<QString> {
            if (!line.startsWith(key)) return std::nullopt;
            const QStringView rest = Text::trimmedWhitespace(line.mid(key.size()));
            if (const auto value = unquoted(rest)) return value->first;
            return rest.toString();
        };
        // For each key the first line wins. An id that is no number leaves the field unset, so a
        // later line may still fill it.
        if (const auto id = valueOf(QLatin1String("source_file_id:")); id && !out.sourceFileId) {
            bool ok = false;
            const qint64 value = id->toLongLong(&ok);
            if (ok) out.sourceFileId = value;
        } else if (const auto name = valueOf(QLatin1String("source_filename:")); name && !out.sourceFilename) {
            out.sourceFilename = name;
        } else if (const auto hosted = valueOf(QLatin1String("hosted_path:")); hosted && !out.hostedPath) {
            out.hostedPath = hosted;
        }
        return true;
    });
    if (withTags) out.tags = tagsFromView(block);
    return out;
}

}  // namespace

FrontMatter readFrontMatter(const QString& noteText) { return frontMatter(noteText, true); }

// Gives the id, filename and hosted path without looking for tags; the tags field stays at its
// default.
FrontMatter readBinding(const QString& noteText) { return frontMatter(noteText, false); }

// Returns the note with its hosted path replaced, or nullopt when there is nothing to write: the
// path is empty, no quoted hosted_path is found, or it already reads the same.
std::optional<QString> patchedHostedPath(const QString& noteText, const QString& hostedRelative)
{
    const QString hosted = VaultPaths::storedAssetRelative(hostedRelative);
    if (hosted.isEmpty()) return std::nullopt;
    // The pattern steps over escaped characters, so a \" inside the value does not end the match
    // early. It is compiled once, on first use.
    static const IcuRegex pattern(QStringLiteral(R"(hosted_path:\s*"(?:[^"\\]|\\[\s\S])*")"));
    const std::optional<IcuRegex::Match> match = pattern.firstMatch(noteText);
    if (!match) return std::nullopt;
    const QString replacement = QStringLiteral("hosted_path: ") + quoted(hosted);
    // Compares the exact text, spacing included: a value written without the space after the colon
    // is rewritten even if the path is the same.
    if (match->group(0) == replacement) return std::nullopt;
    QString out = noteText;
    // Replaces by position, so the rest of the note stays as it was.
    out.replace(match->start, match->length, replacement);
    return out;
}

}  // namespace CompanionNote
