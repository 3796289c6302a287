/*
 * Keeps chat sessions as Markdown files and reads them back. startSession writes the title heading
 * and a stamp, append adds one rendered turn at a time, and parseTurns takes that layout apart
 * again, so render and the parsing helpers must change together. listSessions reads only the start
 * of each file, while loading, renaming and saving a copy read it whole. A file that cannot be
 * read gives an empty or absent result, or is passed over.
 */
#include "assistant/ChatStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/Text.h"
#include "extract/DocumentExtractor.h"
#include "l10n/L10n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace ChatStore {

namespace {

// Both written by stamp and parsed by parseTurns, so a change makes the stamps in existing files
// unreadable. No zone is stored; the time is local when written and when read.
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Has no colons, which file names may not hold everywhere, and runs from year to second so that
// names sort by time.
const QString kNameFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
// Parts the stamp, the role and the engine in a turn's heading.
const QString kSeparator = QStringLiteral(u" \u00B7 ");
const QString kCitationPrefix = QStringLiteral("- `");

QString subfolder(const QString& root, const QString& name) { return QDir(root).filePath(name); }

// "<base>.md" in `folder`, else the first free "<base>-2.md", "<base>-3.md" …
QString freeMarkdownPath(const QString& folder, const QString& base)
{
    const QDir dir(folder);
    QString path = dir.filePath(base + QStringLiteral(".md"));
    for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(QStringLiteral("%1-%2.md").arg(base).arg(n));
    return path;
}

// None both when the file cannot be read and when its bytes do not decode as UTF-8.
std::optional<QString> readText(const QString& path)
{
    const std::optional<QByteArray> bytes = AtomicFile::read(path);
    if (!bytes) return std::nullopt;
    return DocumentExtractor::decodeUtf8(*bytes);
}

// The first `maxBytes` of a regular file, ended before a character they would cut, and whether
// the file goes on past them.
struct Head {
    QByteArray bytes;
    bool more = false;
};
std::optional<Head> readHead(const QString& path, qint64 maxBytes)
{
    QFile file;
    if (!AtomicFile::openRegular(file, path)) return std::nullopt;
    Head head;
    // The one byte beyond the limit shows whether the file goes on: with a limit of 10, a file of
    // 10 bytes is complete and one of 11 has more.
    head.bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    head.more = head.bytes.size() > maxBytes;
    if (!head.more) return head;
    // maxBytes must be at least 1, or no byte would be left for the lookup of the lead byte.
    head.bytes.truncate(maxBytes);
    // Back to the lead byte of the last character; drop it when its continuation bytes are cut.
    qsizetype lead = head.bytes.size() - 1;
    while (lead > 0 && head.bytes.size() - lead < 4 && (uchar(head.bytes[lead]) & 0xC0) == 0x80) --lead;
    const uchar first = uchar(head.bytes.at(lead));
    // The lead byte tells how long the character should be. If the cut leaves E2 82 of the three
    // bytes E2 82 AC, lead is size - 2 and lead + 3 passes the end by one, so both bytes go.
    const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead + length > head.bytes.size()) head.bytes.truncate(lead);
    return head;
}

// The texts of one key in all nine languages: a file outlives a change of interface language.
QStringList textsInAllLanguages(const QString& key)
{
    QStringList out;
    for (AppLanguage lang : AppLanguages::allCases()) out.append(L10n::t(key, lang));
    return out;
}

// The label must match exactly. With no match loadSession picks the role by the turn's position.
std::optional<ChatRole> roleNamedBy(const QString& label)
{
    static const QStringList user = textsInAllLanguages(QStringLiteral("research.roleUser"));
    static const QStringList assistant = textsInAllLanguages(QStringLiteral("research.roleAssistant"));
    if (user.contains(label)) return ChatRole::user;
    if (assistant.contains(label)) return ChatRole::assistant;
    return std::nullopt;
}

bool isCitationsLabel(const QString& line)
{
    static const QStringList labels = textsInAllLanguages(QStringLiteral("research.citations"));
    return labels.contains(line);
}

// Where the citation block of a turn's body begins (its label line), or the body's size when
// it has none. The block is what the writer puts last: an empty line, the citations label in
// any language, and one "- `path`" line per citation. It is known by that label, so an answer's
// own lines that begin with "- `" stay its text.
qsizetype citationBlockStart(const QStringList& lines)
{
    // Example: the lines "", "Text", "", label, "- `a.md`", "" give end 5, first 4 and label 3.
    // The line before the label is blank, so 3 is returned.
    qsizetype end = lines.size();
    while (end > 0 && Text::trimmedWhitespace(lines[end - 1]).isEmpty()) --end;
    qsizetype first = end;
    while (first > 0 && Text::trimmedWhitespace(lines[first - 1]).startsWith(kCitationPrefix)) --first;
    const qsizetype label = first - 1;
    // Without a citation line, or without a known label right above the first one, everything
    // counts as the answer's text.
    if (first == end || label < 0 || !isCitationsLabel(Text::trimmedWhitespace(lines[label]))) return lines.size();
    if (label > 0 && !Text::trimmedWhitespace(lines[label - 1]).isEmpty()) return lines.size();
    return label;
}

// Drops trailing blank lines and short label lines ("Sources:", "参考：") from the content.
void dropTrailingLabels(QStringList& lines)
{
    while (!lines.isEmpty()) {
        const QString last = Text::trimmedWhitespace(lines.last());
        // The length limit keeps a real closing sentence that ends in a colon; only lines of up to
        // 30 characters count as labels.
        const bool label = Text::graphemeCount(last) <= 30
                           && (last.endsWith(u':') || last.endsWith(u'\uFF1A'));
        if (!last.isEmpty() && !label) return;
        lines.removeLast();
    }
}

bool hasLineBreak(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return Text::isNewline(c.unicode()); });
}

bool isFilenameBreaker(char32_t c)
{
    static const QString reserved = QStringLiteral("/\\:?%*|\"<>");
    // The range test comes before the cast, which would otherwise cut U+1002F down to 002F and
    // take it for a slash.
    if (c < 0x10000 && reserved.contains(QChar(static_cast<char16_t>(c)))) return true;
    if (Text::isNewline(c)) return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

}  // namespace

QString stamp(const QDateTime& date) { return QLocale::c().toString(date.toLocalTime(), kStampFormat); }

QString startSession(const QString& root, const QString& title, const Clock& clock)
{
    const QString folder = subfolder(root, QStringLiteral("research"));
    QDir().mkpath(folder);
    const QDateTime now = clock.now();
    // A second session started within the same second gets the suffix "-2" instead of overwriting
    // the first.
    const QString path = freeMarkdownPath(folder, QLocale::c().toString(now.toLocalTime(), kNameFormat));
    // parseTitle finds the title in the first line. The whole header stands before the first "\n##
    // ", so parseTurns does not take it for a turn.
    const QString header = QStringLiteral("# ") + title + QStringLiteral("\n\n> ") + stamp(now) + QLatin1Char('\n');
    AtomicFile::write(path, header.toUtf8(), nullptr, false);
    return path;
}

QString render(const ChatTurn& turn, AppLanguage language)
{
    const QString roleKey = turn.role == ChatRole::user ? QStringLiteral("research.roleUser")
                                                        : QStringLiteral("research.roleAssistant");
    QString out = QStringLiteral("\n## ") + stamp(turn.at) + kSeparator + L10n::t(roleKey, language);
    // An empty engine is left out, so the heading then has two parts and parseTurns leaves the
    // engine unset.
    if (turn.engine && !turn.engine->isEmpty()) out += kSeparator + *turn.engine;
    out += QStringLiteral("\n\n") + turn.content + QLatin1Char('\n');
    if (!turn.citations.isEmpty()) {
        out += QLatin1Char('\n') + L10n::t(QStringLiteral("research.citations"), language) + QLatin1Char('\n');
        // Only the path is written; a citation read back has no file id and an empty anchor.
        for (const AskCitation& citation : turn.citations) out += kCitationPrefix + citation.path + QStringLiteral("`\n");
    }
    out += QStringLiteral("\n---\n");
    return out;
}

void append(const ChatTurn& turn, const QString& file, AppLanguage language)
{
    const QByteArray bytes = render(turn, language).toUtf8();
    // A file that is gone is made anew with this turn alone and no title heading. The newline that
    // render puts first still lets parseTurns find the turn.
    if (QFileInfo::exists(file)) {
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Append)) out.write(bytes);
        return;
    }
    AtomicFile::write(file, bytes, nullptr, false);
}

// The first line that is not blank is the title, with or without "# " before it; a text of blank
// lines gives an empty title.
QString parseTitle(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = Text::trimmedWhitespace(line);
        if (trimmed.isEmpty()) continue;
        if (trimmed.startsWith(QStringLiteral("# "))) return Text::trimmedWhitespace(trimmed.mid(2));
        return trimmed;
    }
    return {};
}

QList<ParsedTurn> parseTurns(const QString& text, const Clock& clock)
{
    const QStringList pieces = text.split(QStringLiteral("\n## "));
    QList<ParsedTurn> turns;
    // Piece 0 is what stands before the first turn heading, so the turns start at 1.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        const qsizetype headingEnd = piece.indexOf(QLatin1Char('\n'));
        // A heading with no line end, as when readHead cuts the file within it, is not counted as
        // a turn.
        if (headingEnd < 0) continue;
        const QString rest = piece.mid(headingEnd + 1);
        // The last rule is taken, so a "---" line within the content stays in it. A turn cut short
        // has no closing rule and keeps all the rest as its body.
        const qsizetype closing = rest.lastIndexOf(QStringLiteral("\n---"));
        const QString body = closing < 0 ? rest : rest.left(closing);

        ParsedTurn turn;
        const QStringList parts = piece.left(headingEnd).split(kSeparator);
        turn.timestamp = QLocale::c().toDateTime(Text::trimmedWhitespace(parts[0]), kStampFormat);
        // A turn with an unreadable stamp is kept and given the current time.
        if (!turn.timestamp.isValid()) turn.timestamp = clock.now();
        if (parts.size() >= 2) turn.role = roleNamedBy(Text::trimmedWhitespace(parts[1]));
        if (parts.size() >= 3) turn.engine = Text::trimmedWhitespace(parts[2]);

        QStringList content = body.split(QLatin1Char('\n'));
        const qsizetype block = citationBlockStart(content);
        // Starts after the label line. Without a block the index equals the size, so this loop
        // does not run and the resize below changes nothing.
        for (qsizetype k = block + 1; k < content.size(); ++k) {
            const QString trimmed = Text::trimmedWhitespace(content[k]);
            // The search starts after the opening backtick: in "- `a.md`" the prefix takes 3
            // characters and the closing one is at 7, which leaves the 4 characters of "a.md".
            const qsizetype close = trimmed.indexOf(QLatin1Char('`'), kCitationPrefix.size());
            if (!trimmed.startsWith(kCitationPrefix) || close < 0) continue;
            turn.citations.append(
                AskCitation{std::nullopt, trimmed.mid(kCitationPrefix.size(), close - kCitationPrefix.size()), QString()});
        }
        content.resize(block);
        // Needed after the block is cut off, as the blank line before it is now the last one.
        dropTrailingLabels(content);
        turn.content = Text::trimmedWhitespaceAndNewlines(content.join(QLatin1Char('\n')));
        turns.append(std::move(turn));
    }
    return turns;
}

QList<ChatTurn> loadSession(const QString& file, AppLanguage language)
{
    const std::optional<QString> text = readText(file);
    if (!text) return {};
    const QList<ParsedTurn> parsed = parseTurns(*text);
    QList<ChatTurn> turns;
    turns.reserve(parsed.size());
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const ParsedTurn& p = parsed[i];
        // By position (question, answer, …) only when the label names no role: an executed action
        // is a second assistant turn in a row.
        const ChatRole role = p.role.value_or(i % 2 == 0 ? ChatRole::user : ChatRole::assistant);
        ChatTurn turn = ChatTurn::make(role, p.content, language, p.timestamp, p.engine);
        turn.citations = p.citations;
        turns.append(std::move(turn));
    }
    return turns;
}

QList<ChatSessionSummary> listSessions(const QString& root)
{
    static const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDir folder(subfolder(root, QStringLiteral("research")));
    QList<ChatSessionSummary> sessions;
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        // The suffix is compared in lower case, so "a.MD" is listed too.
        if (Text::lowercased(info.suffix()) != QLatin1String("md")) continue;
        // Reading a bounded start keeps the list quick however long the sessions grow; title,
        // preview and turn count all come from that part.
        const std::optional<Head> head = readHead(info.filePath(), kListedBytes);
        if (!head) continue;
        const std::optional<QString> text = DocumentExtractor::decodeUtf8(head->bytes);
        if (!text) continue;
        const QList<ParsedTurn> turns = parseTurns(*text);
        ChatSessionSummary summary;
        summary.url = info.filePath();
        summary.id = summary.url;
        summary.title = parseTitle(*text);
        const QDateTime modified = info.lastModified();
        // With the newest first, a file without a valid time sorts to the end.
        summary.updatedAt = modified.isValid() ? modified : distantPast;
        if (!turns.isEmpty())
            summary.preview = Text::trimmedWhitespaceAndNewlines(Text::graphemePrefix(turns.first().content, 80));
        summary.turnCount = static_cast<int>(turns.size());
        summary.readInPart = head->more;
        sessions.append(std::move(summary));
    }
    // The stable sort leaves files with the same time in the name order of the folder listing.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const ChatSessionSummary& a, const ChatSessionSummary& b) { return a.updatedAt > b.updatedAt; });
    return sessions;
}

void renameSession(const QString& file, const QString& newTitle)
{
    const QString title = Text::trimmedWhitespaceAndNewlines(newTitle);
    // A line break would split the heading and leave part of the title in the text, so such a
    // title changes nothing, and neither does an empty one.
    if (title.isEmpty() || hasLineBreak(title)) return;
    const std::optional<QString> text = readText(file);
    if (!text) return;
    QStringList lines = text->split(QLatin1Char('\n'));
    const QString heading = QStringLiteral("# ") + title;
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const QString& line) { return !Text::trimmedWhitespace(line).isEmpty(); });
    // Only a "# " heading is replaced; if the first line with text is anything else, the new
    // heading goes above it and no content is lost.
    if (first != lines.end() && Text::trimmedWhitespace(*first).startsWith(QStringLiteral("# ")))
        *first = heading;
    else
        lines.prepend(heading);
    AtomicFile::write(file, lines.join(QLatin1Char('\n')).toUtf8(), nullptr, false);
}

QString sanitizeFilename(const QString& name)
{
    // Working on code points keeps a character outside the basic plane whole, where UTF-16 units
    // would show it as two halves.
    QList<uint> codePoints = name.toUcs4();
    // Each breaker becomes one hyphen: "Q1: a/b" turns into "Q1- a-b".
    for (uint& c : codePoints)
        if (isFilenameBreaker(c)) c = '-';
    const QString cleaned = Text::trimmedWhitespace(QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                                                                     codePoints.size()));
    if (cleaned.isEmpty()) return QStringLiteral("session");
    // Counts whole visible characters, so a combined one is not cut in the middle.
    return Text::graphemePrefix(cleaned, 80);
}

std::optional<QString> saveToConversations(const QString& file, const QString& root)
{
    const std::optional<QString> text = readText(file);
    if (!text) return std::nullopt;
    QString title = parseTitle(*text);
    if (title.isEmpty()) title = QFileInfo(file).completeBaseName();
    const QString folder = subfolder(root, QStringLiteral("conversations"));
    QDir().mkpath(folder);
    // Saving the same session again makes a further copy, such as "Title-2.md". QFile::copy does
    // not overwrite, so a name taken in the meantime gives none.
    const QString destination = freeMarkdownPath(folder, sanitizeFilename(title));
    if (!QFile::copy(file, destination)) return std::nullopt;
    return destination;
}

}  // namespace ChatStore
