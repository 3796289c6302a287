// The find-files road: a question that asks to locate files is answered by a ranked list of the
// matching files, without a model.
#include "assistant/PlivetSkills.h"

#include "assistant/EntryDigest.h"
#include "assistant/FeatureInterner.h"
#include "assistant/TagAliases.h"
#include "assistant/TextFeatures.h"
#include "foundation/Text.h"
#include "vault/VaultPaths.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace PlivetSkills {

using namespace Qt::StringLiterals;

namespace {

// Pieces between characters that are neither letters nor numbers, empty ones dropped. With
// `latin`, CJK and other wide scripts (from U+2E80 on) separate too, so "帮我find files" still
// holds the words "find files".
QStringList words(const QString& text, bool latin = false)
{
    // Text is walked by whole scalars, so a letter outside the basic plane is tested as one
    // character and not as two surrogate halves. "foo-bar 2024" gives "foo", "bar" and "2024": a
    // hyphen separates like a space does.
    QStringList out;
    QString current;
    const QList<uint> scalars = text.toUcs4();
    for (uint c : scalars) {
        if (QChar::isLetterOrNumber(char32_t(c)) && !(latin && c >= 0x2E80)) {
            current += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        } else if (!current.isEmpty()) {
            // In a run of separators only the first finds a piece to close, so no empty strings
            // are added.
            out.append(current);
            current.clear();
        }
    }
    // The last piece has no separator after it and would be lost without this.
    if (!current.isEmpty()) out.append(current);
    return out;
}

// Whether the words hold the phrase's words one after the other.
bool holdsPhrase(const QStringList& words, const QStringList& phrase)
{
    // The bound also keeps std::equal inside the list, as that call does not check the length of
    // its second range. A phrase longer than the list never enters the loop.
    for (qsizetype i = 0; i + phrase.size() <= words.size(); ++i) {
        if (std::equal(phrase.cbegin(), phrase.cend(), words.cbegin() + i)) return true;
    }
    return false;
}

// Expects text already in lower case: one capital or accented letter makes the answer false. An
// empty word passes, so findFilesTerms tests the length before it asks.
bool isLatinWord(const QString& word)
{
    return std::all_of(word.cbegin(), word.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
    });
}

// The characters of the text that are not ASCII (a character is ASCII when all its scalars are).
QString withoutAscii(const QString& text)
{
    // Going by graphemes keeps an "e" followed by a combining accent whole, since one of its units
    // is not ASCII. ASCII spaces are dropped too, so what stood on either side of one is joined.
    QString out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QStringView character = QStringView(text).mid(start, end - start);
        if (std::any_of(character.cbegin(), character.cend(), [](QChar c) { return c.unicode() >= 0x80; }))
            out += character;
        start = end;
    }
    return out;
}

// The window's ends moved outward to character boundaries, so no character is cut in two.
qsizetype characterStartAtOrBefore(const QString& text, qsizetype pos)
{
    // Positions count UTF-16 units, so one may fall inside a surrogate pair or an emoji sequence.
    // A position already on a boundary comes back unchanged.
    if (pos <= 0) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    if (finder.isAtBoundary()) return pos;
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}
qsizetype characterEndAtOrAfter(const QString& text, qsizetype pos)
{
    // The mirror of characterStartAtOrBefore: past the end it gives the text's size, and inside a
    // character it moves forward.
    if (pos >= text.size()) return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    if (finder.isAtBoundary()) return pos;
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : next;
}

}  // namespace

// Gives nullopt both when no trigger phrase is present and when nothing is left to look for, so a
// returned list is never empty. "find files about invoice" gives "invoice". "帮我找关于合同的文件" loses
// "帮我找", "关于" and "的文件" and gives "合同".
std::optional<QStringList> findFilesTerms(const QString& question)
{
    // CJK phrases match where they stand; "有哪些" alone is how most questions ask "what are …",
    // so it takes part only inside "有哪些文件" (through "哪些文件").
    static const QStringList cjkTriggers = {
        u"找一下"_s, u"帮我找"_s, u"找找"_s, u"找出"_s, u"查找"_s, u"搜一下"_s, u"搜索"_s, u"检索"_s,
        u"哪些文件"_s, u"什么文件"_s, u"列出文件"_s, u"找文件"_s,
    };
    // Latin phrases match whole words: "allocate" does not ask to locate anything.
    static const QList<QStringList> latinTriggers = [] {
        // Each phrase is split into words once, because holdsPhrase compares word lists; "locate"
        // becomes a list of one.
        QList<QStringList> out;
        for (const char* phrase : {"find files", "find all", "find my", "search for", "look for", "list files",
                                   "list all files", "show me files", "locate"})
            out.append(QString::fromLatin1(phrase).split(u' '));
        return out;
    }();
    // Only the Latin words are checked against this set; the CJK filler goes through the removals
    // below. Entries must be in lower case, as the question is by then.
    static const QSet<QString> stopWords = {
        u"find"_s, u"files"_s, u"file"_s, u"search"_s, u"for"_s, u"about"_s, u"related"_s, u"documents"_s,
        u"document"_s, u"list"_s, u"all"_s, u"me"_s, u"please"_s, u"show"_s, u"the"_s, u"a"_s, u"an"_s, u"on"_s,
        u"in"_s, u"to"_s, u"of"_s, u"with"_s, u"my"_s, u"how"_s, u"do"_s, u"does"_s, u"did"_s,
    };
    // Longer phrases first, so "哪些文件" goes whole before "文件" could split it.
    static const QStringList removals = {
        u"哪些文件"_s, u"什么文件"_s, u"列出文件"_s, u"找一下"_s, u"帮我找"_s, u"搜一下"_s, u"找文件"_s, u"有哪些"_s,
        u"列出"_s, u"查找"_s, u"搜索"_s, u"检索"_s, u"找出"_s, u"找找"_s, u"关于"_s, u"有关"_s, u"相关"_s,
        u"帮我"_s, u"的文件"_s, u"文件"_s, u"一些"_s, u"的"_s, u"了"_s, u"吗"_s,
    };

    // The triggers, the stop words and isLatinWord all work on lower case, so this has to come
    // first.
    const QString q = Text::lowercased(question);
    const QStringList questionWords = words(q, true);
    if (std::none_of(cjkTriggers.cbegin(), cjkTriggers.cend(), [&](const QString& t) { return q.contains(t); }) &&
        std::none_of(latinTriggers.cbegin(), latinTriggers.cend(),
                     [&](const QStringList& t) { return holdsPhrase(questionWords, t); }))
        return std::nullopt;

    // Latin words come first, then the remaining pieces. The order matters to findFileSnippet,
    // which quotes the first term it finds. A repeated word stays in twice and then counts twice
    // in findFileMatches.
    QStringList terms;
    for (const QString& word : words(q)) {
        if (TextFeatures::hasTwoCharacters(word) && !stopWords.contains(word) && isLatinWord(word)) terms.append(word);
    }
    QString rest = withoutAscii(q);
    // A space takes the place of each phrase, so the words around it stay apart when the rest is
    // split.
    for (const QString& phrase : removals) rest.replace(phrase, u" "_s);
    for (const QString& piece : words(rest)) {
        if (TextFeatures::hasTwoCharacters(piece)) terms.append(piece);
    }
    // "find all files" gets here: it holds a trigger, but each of its words is a stop word.
    if (terms.isEmpty()) return std::nullopt;
    return terms;
}

// Adds up points per term: 6 or 5 for each matching tag, 4 for the title, 2 for the vault path.
// The term "lease" on an entry tagged "Lease", titled "Lease 2024" and stored under "lease/" gets
// 6 + 4 + 2 = 12. Entries without points are left out, so an empty list means no match. Without a
// lexicon the alias step is skipped.
QList<RankedHit> findFileMatches(const QStringList& terms, const QList<WorkplaceMemory::Entry>& entries,
                                 const PlivetLexicon* lexicon)
{
    if (terms.isEmpty() || entries.isEmpty()) return {};
    struct Term {
        QString text;
        bool long_ = false;
        FeatureInterner::Id id = 0;
    };
    QList<Term> lowered;
    for (const QString& t : terms) {
        const QString l = Text::lowercased(t);
        // The id lets a term be looked up among a tag's alias ids without comparing strings.
        lowered.append({l, TextFeatures::hasTwoCharacters(l), FeatureInterner::intern(l)});
    }

    struct Tag {
        QString lowered;
        bool long_ = false;
    };
    QHash<QString, Tag> tagForms;  // the workspace repeats its tags: each lower-cased once
    QList<RankedHit> out;
    std::shared_ptr<const EntryDigest> scratch;
    for (const WorkplaceMemory::Entry& e : entries) {
        const EntryDigest& d = EntryDigest::of(e, scratch);
        double s = 0;
        for (const Term& term : std::as_const(lowered)) {
            for (const QString& tag : e.tags) {
                auto form = tagForms.constFind(tag);
                // The iterator is replaced by the one insert returns, since inserting may move the
                // table's contents. The form is read before the next insert for the same reason.
                if (form == tagForms.cend()) {
                    const QString l = Text::lowercased(tag);
                    form = tagForms.insert(tag, {l, TextFeatures::hasTwoCharacters(l)});
                }
                const Tag& g = form.value();
                if (g.lowered == term.text) {
                    s += 6;
                } else if (g.long_ && term.long_ && (g.lowered.contains(term.text) || term.text.contains(g.lowered))) {
                    // Either may contain the other, so the term "contract" meets the tag
                    // "contracts" and the reverse. Both must pass the two-character test, or a
                    // single letter would match inside nearly any word.
                    s += 5;
                } else if (lexicon) {
                    // Aliases are asked only when the texts did not match, so one tag gives one
                    // term 6 or 5 points, never both.
                    const std::vector<FeatureInterner::Id> aliases = TagAliases::loweredIds(tag, lexicon);
                    if (std::binary_search(aliases.cbegin(), aliases.cend(), term.id)) s += 5;
                }
            }
            if (d.lowerTitle.contains(term.text)) s += 4;
            if (d.lowerVaultPath.contains(term.text)) s += 2;
        }
        if (s > 0) out.append({e, s});
    }
    // A stable sort leaves files with equal scores in the order of the entries.
    std::stable_sort(out.begin(), out.end(), [](const RankedHit& a, const RankedHit& b) { return a.score > b.score; });
    return out;
}

// Quotes the text around the first term, in the order of the terms, that occurs in it, even if a
// later term stands earlier in the text. Gives nullopt when no term occurs, as with a file found
// by its tags or title alone.
std::optional<QString> findFileSnippet(const WorkplaceMemory::Entry& entry, const QStringList& terms)
{
    const QString& text = entry.text;
    if (text.isEmpty()) return std::nullopt;
    for (const QString& term : terms) {
        if (term.isEmpty()) continue;
        // The search ignores case on the original text, not on a lowered copy: lower-casing can
        // change the length and so shift the position.
        const qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        // The window takes 24 units before the match and 56 after it, then widens to whole
        // characters. A four-unit term found at 100 gives 76 to 160.
        const qsizetype start = characterStartAtOrBefore(text, std::max<qsizetype>(0, at - 24));
        const qsizetype end = characterEndAtOrAfter(text, std::min(text.size(), at + term.size() + 56));
        QString snippet = Text::trimmedWhitespaceAndNewlines(text.mid(start, end - start));
        // The ellipses follow the window's ends, not the trimming: a window from the very start
        // gets none in front.
        if (start > 0) snippet.prepend(u"…"_s);
        if (end < text.size()) snippet.append(u"…"_s);
        return snippet;
    }
    return std::nullopt;
}

// Builds one list line: title, folder, matching tags and snippet, where each part but the title is
// left out when there is nothing to show.
QString findFileLine(const RankedHit& hit, const QStringList& terms, const QString& tagsLabel)
{
    const WorkplaceMemory::Entry& e = hit.entry;
    QStringList parts{u"- "_s + e.title};

    // "a/b/c.pdf" gives "b". "c.pdf", "./c.pdf" and "/c.pdf" give an empty name, because no named
    // folder holds the file.
    auto folderName = [](const QString& path) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : path.left(slash);
        return folder.isEmpty() || folder == u"."_s ? QString() : VaultPaths::lastPathComponent(folder);
    };
    QString folder = folderName(e.relativePath);
    if (folder.isEmpty()) folder = folderName(e.vaultPath);
    if (!folder.isEmpty()) parts.append(u"· "_s + folder);

    QStringList lowered;
    for (const QString& t : terms) lowered.append(Text::lowercased(t));
    QStringList matched;
    for (const QString& tag : e.tags) {
        const QString g = Text::lowercased(tag);
        // Only the text is compared here, not the aliases, so a file found through an alias may
        // show no tags.
        const bool match = std::any_of(lowered.cbegin(), lowered.cend(), [&](const QString& t) {
            return t == g || (TextFeatures::hasTwoCharacters(t) && (g.contains(t) || t.contains(g)));
        });
        if (match) matched.append(tag);
    }
    // At most three tags, spelled as the entry has them and not in lower case.
    if (!matched.isEmpty()) parts.append(u"· "_s + tagsLabel + u": "_s + matched.mid(0, 3).join(u", "_s));

    if (const auto snippet = findFileSnippet(e, terms)) parts.append(u"· 「"_s + *snippet + u"」"_s);
    return parts.join(QLatin1Char(' '));
}

}  // namespace PlivetSkills
