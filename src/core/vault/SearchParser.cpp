#include "vault/SearchParser.h"

#include "foundation/Text.h"

#include <QHash>
#include <QSet>

#include <algorithm>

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

Result parse(const QString& query, const QList<TagStat>& knownTags)
{
    QHash<QString, QString> keys;
    for (const TagStat& stat : knownTags) {
        keys.insert(Text::lowercased(stat.name), stat.name);
        if (!stat.canonicalId.isEmpty()) keys.insert(Text::lowercased(stat.canonicalId), stat.name);
        for (const QString& alias : stat.aliases) keys.insert(Text::lowercased(alias), stat.name);
    }

    QString working = Text::trimmedWhitespaceAndNewlines(query);

    // Multi-word tags first, longest first, so "new york city" wins over "new york".
    struct Phrase {
        QString text;
        qsizetype length;
    };
    QList<Phrase> phrases;
    for (const TagStat& stat : knownTags) {
        QStringList candidates{stat.name};
        candidates += stat.aliases;
        for (const QString& c : std::as_const(candidates)) {
            if (c.contains(u' ') || c.contains(u'_')) phrases.append({c, Text::graphemeCount(c)});
        }
    }
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const Phrase& a, const Phrase& b) { return a.length > b.length; });

    QSet<QString> used;
    Result result;
    for (const Phrase& phrase : std::as_const(phrases)) {
        const QString key = Text::lowercased(phrase.text);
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
