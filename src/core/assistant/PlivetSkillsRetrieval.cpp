// Lexical retrieval: scoring entries against a question, and what the question road decides from
// the hits.
#include "assistant/PlivetSkills.h"

#include "assistant/EntryDigest.h"
#include "assistant/FeatureInterner.h"
#include "assistant/TagAliases.h"
#include "assistant/TextFeatures.h"
#include "foundation/IcuRegex.h"
#include "foundation/ParallelFor.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "tagging/PlivetLexicon.h"
#include "vault/SearchParser.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace PlivetSkills {

using namespace Qt::StringLiterals;

namespace {

// A question made ready to score many entries: its texts lower-cased and masked, its tokens as
// ids, and which tags' alias sets meet them, found once per tag. Scoring may run on several
// threads at once.
class Query {
public:
    // The tokens must already be in lower case, since they are searched for in lowered titles and
    // paths. Only those that pass the two-character test are searched as text, but all of them
    // take part through their ids.
    Query(const QString& question, const QSet<QString>& tokens, const QStringList& years, const PlivetLexicon* lexicon)
        : m_q(Text::lowercased(question)),
          m_qMask(TextFeatures::charMask(m_q)),
          m_qLength(Text::graphemeCount(question)),
          m_years(years),
          m_lexicon(lexicon),
          m_tagHits(FeatureInterner::size()),
          m_tagHit(new std::atomic<qint8>[m_tagHits])
    {
        // Every slot starts at -1, because 0 already means a tag known not to match.
        for (size_t i = 0; i < m_tagHits; ++i) m_tagHit[i].store(-1, std::memory_order_relaxed);
        for (const QString& token : tokens) {
            if (TextFeatures::hasTwoCharacters(token)) m_long.append({token, TextFeatures::charMask(token)});
        }
        // Interned, not looked up: an entry without a digest interns its features only later.
        m_tokenIds = FeatureInterner::internSorted(QStringList(tokens.cbegin(), tokens.cend()));
    }

    // Adds up independent signs, so one word can count several times. For the question "budget"
    // with that one token, an entry titled "Budget" gets 12 for equality, 8 for containment and 5
    // for the token, 25 before path, features, tags and years. It changes nothing but the tag
    // cache, which is why threads can share one Query.
    double score(const WorkplaceMemory::Entry& entry, const EntryDigest& d) const
    {
        const QString& t = d.lowerTitle;
        const QString& p = d.lowerVaultPath;
        double s = t == m_q ? 12 : 0;
        // The mask test is a cheap way to skip the text search when the title cannot hold the
        // question. The length limits, 2 here and 4 for the path, keep very short questions from
        // matching by chance.
        if (m_qLength >= 2 && TextFeatures::mayContain(d.titleMask, m_qMask) && t.contains(m_q)) s += 8;
        if (m_qLength >= 4 && TextFeatures::mayContain(d.vaultPathMask, m_qMask) && p.contains(m_q)) s += 4;
        for (const Token& token : std::as_const(m_long)) {
            if (TextFeatures::mayContain(d.titleMask, token.mask) && t.contains(token.text)) s += 5;
            if (TextFeatures::mayContain(d.vaultPathMask, token.mask) && p.contains(token.text)) s += 2;
        }
        for (FeatureInterner::Id id : m_tokenIds) {
            // Binary search relies on the digest's features being sorted by id.
            if (std::binary_search(d.features.cbegin(), d.features.cend(), id)) s += 1;
        }
        for (qsizetype k = 0; k < entry.tags.size(); ++k) {
            // tagIds runs parallel to the entry's tags, so the same index must name the same tag
            // in both. A tag adds 6 once, however many tokens it meets.
            if (tagMeetsTokens(d.tagIds[size_t(k)], entry.tags[k])) s += 6;
        }
        if (!m_years.isEmpty() && entry.exifCaptured) {
            const QString& captured = *entry.exifCaptured;
            // Adds 5 once, even when several of the years occur in the date.
            if (std::any_of(m_years.cbegin(), m_years.cend(), [&](const QString& y) { return captured.contains(y); })) s += 5;
        }
        return s;
    }

private:
    // The mask is worked out once per token, so each entry costs only a mask comparison before any
    // text search.
    struct Token {
        QString text;
        quint64 mask = 0;
    };

    bool tagMeetsTokens(FeatureInterner::Id tagId, const QString& tag) const
    {
        // Two threads may both work a tag out; they store the same answer.
        const bool known = tagId < m_tagHits;
        // The table has the size the interner had when the query was built. A tag interned later
        // has no slot, so it is worked out each time instead of reading past the end.
        if (known) {
            // Relaxed order is enough, as the slot's value is the whole answer and no other data
            // depends on it.
            const qint8 cached = m_tagHit[tagId].load(std::memory_order_relaxed);
            if (cached >= 0) return cached == 1;
        }
        const bool hit = FeatureInterner::meet(TagAliases::loweredIds(tag, m_lexicon), m_tokenIds);
        if (known) m_tagHit[tagId].store(hit ? 1 : 0, std::memory_order_relaxed);
        return hit;
    }

    // Members are initialised in the order they are declared here: m_qMask is computed from m_q,
    // and m_tagHit is allocated with m_tagHits. Moving either pair round would read a value not
    // yet set.
    QString m_q;
    quint64 m_qMask = 0;
    qsizetype m_qLength = 0;
    QList<Token> m_long;
    std::vector<FeatureInterner::Id> m_tokenIds;
    QStringList m_years;
    const PlivetLexicon* m_lexicon = nullptr;
    size_t m_tagHits = 0;
    std::unique_ptr<std::atomic<qint8>[]> m_tagHit;  // by tag id: -1 not yet known
};

}  // namespace

QStringList years(const QString& text)
{
    // The word boundaries require the year to stand alone: "2024" is found in "trip 2024" but not
    // in "20240501", and "1850" does not fit the pattern.
    static const IcuRegex pattern(u"\\b(19|20)\\d{2}\\b"_s);
    QStringList out;
    if (!pattern.isValid()) return out;
    for (const IcuRegex::Match& m : pattern.allMatches(text)) out.append(m.group(0));
    return out;
}

double score(const QString& question, const QSet<QString>& tokens, const QStringList& years,
             const WorkplaceMemory::Entry& entry, const PlivetLexicon* lexicon)
{
    // Builds a whole Query, tag table included, for a single entry. To score many entries, build
    // one and reuse it, as retrieve does.
    const Query query(question, tokens, years, lexicon);
    std::shared_ptr<const EntryDigest> scratch;
    return query.score(entry, EntryDigest::of(entry, scratch));
}

// Returns at most eight hits, best first. If nothing scores, the first three entries come back
// with score 0, which isWeak recognises, so the result is empty only when there are no entries.
QList<RankedHit> retrieve(const QString& question, const QList<WorkplaceMemory::Entry>& entries,
                          const PlivetLexicon* lexicon)
{
    if (entries.isEmpty()) return {};
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(question);
    QSet<QString> tokens = WorkplaceMemory::features(trimmed);
    if (lexicon) {
        // The loop runs over a copy because inserting into a set while walking it is not allowed.
        // It also means the aliases of aliases are not followed.
        const QSet<QString> own = tokens;
        for (const QString& token : own) {
            for (const QString& alias : lexicon->aliases(token)) tokens.insert(Text::lowercased(alias));
        }
    }
    const Query query(trimmed, tokens, years(trimmed), lexicon);

    // Entries are scored in slices on the free threads; each slice keeps its positive scores in
    // entry order, so the slices joined are in entry order too.
    constexpr qsizetype kSlice = 512;
    // Rounds up: 1000 entries make (1000 + 511) / 512 = 2 slices, the second covering 512 to 999.
    // All slices exist before the threads start, so each writes to its own vector without a lock.
    std::vector<std::vector<std::pair<qsizetype, double>>> slices(size_t((entries.size() + kSlice - 1) / kSlice));
    parallelFor(*QThreadPool::globalInstance(), qsizetype(slices.size()), [&](qsizetype k) {
        // One scratch per slice, so that no two threads share it.
        std::shared_ptr<const EntryDigest> scratch;
        for (qsizetype i = k * kSlice; i < std::min(entries.size(), (k + 1) * kSlice); ++i) {
            const double s = query.score(entries[i], EntryDigest::of(entries[i], scratch));
            if (s > 0) slices[size_t(k)].emplace_back(i, s);
        }
    });
    std::vector<std::pair<qsizetype, double>> scored;
    for (const auto& slice : slices) scored.insert(scored.end(), slice.cbegin(), slice.cend());

    QList<RankedHit> out;
    if (scored.empty()) {
        for (qsizetype i = 0; i < std::min<qsizetype>(3, entries.size()); ++i) out.append({entries[i], 0});
        return out;
    }
    // Equal scores keep entry order, so the result does not depend on which thread finished first.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t i = 0; i < std::min<size_t>(8, scored.size()); ++i) out.append({entries[scored[i].first], scored[i].second});
    return out;
}

bool isWeak(const QList<RankedHit>& hits)
{
    // True for an empty list as well. Hits from recentSample carry 1.0 and so do not count as
    // weak.
    return std::none_of(hits.cbegin(), hits.cend(), [](const RankedHit& h) { return h.score > 0; });
}

QList<RankedHit> recentSample(const QList<WorkplaceMemory::Entry>& entries, int limit)
{
    // Sorts pointers, to avoid moving whole entries about; they stay valid because the caller's
    // list is not changed here.
    QList<const WorkplaceMemory::Entry*> order;
    for (const WorkplaceMemory::Entry& e : entries) order.append(&e);
    std::stable_sort(order.begin(), order.end(), [](const WorkplaceMemory::Entry* a, const WorkplaceMemory::Entry* b) {
        // Dated entries come before undated ones, newest first. Undated ones go by descending file
        // id, where a missing id counts as 0.
        if (a->exifCaptured.has_value() != b->exifCaptured.has_value()) return a->exifCaptured.has_value();
        if (a->exifCaptured) return Text::compareCodePoints(*a->exifCaptured, *b->exifCaptured) > 0;
        return a->fileID.value_or(0) > b->fileID.value_or(0);
    });
    QList<RankedHit> out;
    for (qsizetype i = 0; i < std::min<qsizetype>(limit, order.size()); ++i) out.append({*order[i], 1.0});
    return out;
}

bool exhaustiveIntent(const QString& question)
{
    static const QStringList listing = {
        u"列出"_s, u"列举"_s, u"列舉"_s, u"罗列"_s, u"羅列"_s, u"穷举"_s, u"窮舉"_s, u"都有谁"_s, u"都有誰"_s,
        u"有哪些"_s, u"数一数"_s, u"數一數"_s, u"list all"_s, u"list every"_s, u"enumerate"_s, u"name all"_s,
        u"what names"_s, u"who are the"_s, u"which names"_s,
    };
    static const QStringList names = {
        u"人名"_s, u"所有人"_s, u"全部人"_s, u"每个"_s, u"每個"_s, u"每位"_s, u"作者"_s, u"机构"_s, u"機構"_s,
        u"参考文献"_s, u"參考文獻"_s, u"文献列表"_s, u"文獻列表"_s, u"引用文献"_s, u"引文"_s, u"references"_s,
        u"reference list"_s, u"citations"_s, u"all names"_s, u"all author"_s, u"mentioned"_s, u"cited in"_s,
    };
    const QString q = Text::lowercased(question);
    auto any = [&](const QStringList& list) {
        return std::any_of(list.cbegin(), list.cend(), [&](const QString& phrase) { return q.contains(phrase); });
    };
    // Both a listing phrase and a kind of name are needed: "list all authors" holds "list all" and
    // "all author", while "list all files" has only the first.
    return any(listing) && any(names);
}

bool shouldClarify(const QString& question, const QList<RankedHit>& hits)
{
    // A question with a synthesis kind already says what to do with many hits, and five or fewer
    // fit in the options of clarifyOptions.
    if (synthesizerKind(question) || hits.size() <= 5) return false;
    const QStringList tokens = SearchParser::tokenize(question);
    // Only tokens that pass the two-character test count; five of them make a question specific
    // enough to answer directly.
    const qsizetype meaningful =
        std::count_if(tokens.cbegin(), tokens.cend(), [](const QString& t) { return TextFeatures::hasTwoCharacters(t); });
    return meaningful < 5;
}

QList<AskOption> clarifyOptions(const QList<RankedHit>& hits)
{
    QList<AskOption> out;
    for (qsizetype i = 0; i < std::min<qsizetype>(5, hits.size()); ++i) out.append({hits[i].entry.title, hits[i].entry.title});
    return out;
}

QList<AskCitation> citations(const QList<RankedHit>& hits)
{
    QList<AskCitation> out;
    for (const RankedHit& h : hits) {
        const WorkplaceMemory::Entry& e = h.entry;
        // A citation needs a file id, so the list can be shorter than the hits.
        if (!e.fileID) continue;
        // The capture date is preferred, then the camera, then up to three tags. With none of
        // these the anchor stays empty.
        QString anchor;
        if (e.exifCaptured && !e.exifCaptured->isEmpty()) {
            anchor = u"EXIF: Date "_s + *e.exifCaptured;
        } else if (e.exifCamera && !e.exifCamera->isEmpty()) {
            anchor = u"EXIF: Camera "_s + *e.exifCamera;
        } else {
            anchor = e.tags.mid(0, 3).join(u", "_s);
        }
        out.append(AskCitation{e.fileID, e.vaultPath, anchor});
    }
    return out;
}

QList<AskNextStep> defaultNextSteps(const QList<RankedHit>& hits, AppLanguage language)
{
    // The step acts on files by id, so without any id no step is offered. The label shows the
    // number of ids collected.
    QList<qint64> ids;
    for (const RankedHit& h : hits) {
        if (h.entry.fileID) ids.append(*h.entry.fileID);
    }
    if (ids.isEmpty()) return {};
    // The first eight distinct tags in hit order, so the step is the same every time.
    QStringList tags;
    for (const RankedHit& h : hits) {
        for (const QString& tag : h.entry.tags) {
            // Tags with a colon are skipped, as in the topic counts of the local summary, and do
            // not use up one of the eight places.
            if (tags.size() < 8 && !tag.contains(QLatin1Char(':')) && !tags.contains(tag)) tags.append(tag);
        }
    }
    const QString label = L10n::t(u"ask.writeKeywords"_s, {QString::number(ids.size())}, language);
    return {AskNextStep{u"write_keywords"_s, label, ids, tags}};
}

}  // namespace PlivetSkills
