#include "vault/SearchParser.h"

#include "foundation/Text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace SearchParser {

namespace {

bool isSeparator(char32_t c)
{
    return Text::isWhitespaceOrNewline(c) || c == U',' || c == U'\u3001' || c == U';' || c == U'\uFF0C';
}

}  // namespace

QStringList tokenize(const QString& text)
{
    // Every separator lies in the basic plane, so surrogate halves are never one.
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && (text[i].isSurrogate() || !isSeparator(text[i].unicode()))) continue;
        if (i > start) out.append(text.mid(start, i - start));
        start = i + 1;
    }
    return out;
}

namespace {

// A multi-word tag name or alias, lower-cased, and its length in graphemes.
struct Phrase {
    QString text;
    QString key;
    qsizetype length;
};

// What parsing needs of the known tags: every name, canonical id and alias lower-cased to its
// tag's name, and the multi-word ones longest first, so "new york city" wins over "new york".
struct Index {
    QList<TagStat> tags;  // the list it was made from
    QHash<QString, QString> keys;
    QList<Phrase> phrases;
};

// Made once per list of known tags: one search keystroke parses against the same thousands of
// tags as the last. The copy held here keeps its buffer alive, so the same buffer means the same
// tags.
const Index& indexFor(const QList<TagStat>& knownTags)
{
    thread_local std::optional<Index> index;
    if (index && index->tags.constData() == knownTags.constData() && index->tags.size() == knownTags.size())
        return *index;
    Index made;
    made.tags = knownTags;
    for (const TagStat& stat : knownTags) {
        made.keys.insert(Text::lowercased(stat.name), stat.name);
        if (!stat.canonicalId.isEmpty()) made.keys.insert(Text::lowercased(stat.canonicalId), stat.name);
        for (const QString& alias : stat.aliases) made.keys.insert(Text::lowercased(alias), stat.name);
    }
    for (const TagStat& stat : knownTags) {
        QStringList candidates{stat.name};
        candidates += stat.aliases;
        for (const QString& c : std::as_const(candidates)) {
            if (c.contains(u' ') || c.contains(u'_')) made.phrases.append({c, Text::lowercased(c), Text::graphemeCount(c)});
        }
    }
    std::stable_sort(made.phrases.begin(), made.phrases.end(),
                     [](const Phrase& a, const Phrase& b) { return a.length > b.length; });
    index = std::move(made);
    return *index;
}

}  // namespace

Result parse(const QString& query, const QList<TagStat>& knownTags)
{
    const Index& index = indexFor(knownTags);
    const QHash<QString, QString>& keys = index.keys;

    QString working = Text::trimmedWhitespaceAndNewlines(query);

    QSet<QString> used;
    Result result;
    for (const Phrase& phrase : index.phrases) {
        const QString& key = phrase.key;
        if (!Text::lowercased(working).contains(key)) continue;
        if (used.contains(key)) continue;
        used.insert(key);
        const auto it = keys.constFind(key);
        if (it == keys.constEnd()) continue;
        result.tags.append(*it);
        working.replace(phrase.text, QStringLiteral(" "), Qt::CaseInsensitive);
    }

    QStringList leftover;
    for (const QString& word : tokenize(working)) {
        const QString key = Text::lowercased(word);
        const auto it = keys.constFind(key);
        if (it != keys.constEnd() && !used.contains(key)) {
            used.insert(key);
            result.tags.append(*it);
        } else {
            leftover.append(word);
        }
    }
    result.remainder = leftover.join(u' ');
    return result;
}

}  // namespace SearchParser
