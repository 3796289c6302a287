/*
 * Picks ingredient tags and turns three of them into a dream record by filling string templates.
 * Both pickers start from the same pool of worthy tags: one shuffles it and tops up from file
 * tags, the other asks the local engine for embeddings and draws among the most distant triples.
 * Weaving samples the styles, pads the tags to three, builds the story and then fills the record.
 * Random draws come from a source the caller passes in, so changing the order of the draws changes
 * what a given sequence yields.
 */
#include "dreams/DreamWeaver.h"

#include "dreams/ChaosTables.h"
#include "dreams/DreamContext.h"
#include "dreams/DreamRandom.h"
#include "dreams/DreamTime.h"
#include "engines/LocalInferenceProvider.h"
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>

namespace DreamWeaver {

namespace {

constexpr int kIngredients = 3;
// Six tags already form 20 triples, so the narrow picker has a full five to draw from.
constexpr qsizetype kMinNarrowPool = 6;
// Bounds both the names sent for embedding and the work after it: 16 tags make 560 triples.
constexpr qsizetype kNarrowTop = 16;
constexpr qsizetype kNarrowChoice = 5;
constexpr qsizetype kTitleLength = 42;
constexpr qsizetype kSparkLength = 80;

// A character (grapheme cluster) is an ideograph when its first code point lies in the CJK
// Unified Ideographs block.
bool isIdeograph(const QString& cluster)
{
    if (cluster.isEmpty()) return false;
    // The size test keeps a lone high surrogate from reading past the end. A full pair gives a
    // code point above 0xFFFF, so it falls outside the block tested below.
    const char32_t first = cluster.at(0).isHighSurrogate() && cluster.size() > 1
                               ? QChar::surrogateToUcs4(cluster.at(0), cluster.at(1))
                               : cluster.at(0).unicode();
    return first >= 0x4E00 && first <= 0x9FFF;
}

qsizetype ideographCount(const QString& text)
{
    const QStringList clusters = Text::graphemes(text);
    return std::count_if(clusters.begin(), clusters.end(), isIdeograph);
}

// Step one of both pickers: each tag trimmed, with its first file.
QList<DreamSourceTag> worthyPool(const QList<TagStat>& tags)
{
    QList<DreamSourceTag> worthy;
    for (const TagStat& tag : tags) {
        // The name is trimmed before it is judged, so the text that passes the test is the text
        // that is kept.
        DreamSourceTag candidate{Text::trimmedWhitespaceAndNewlines(tag.name), tag.count, std::nullopt};
        if (!tag.fileIds.isEmpty()) candidate.sourceFileId = tag.fileIds.constFirst();
        if (isDreamWorthy(candidate.name)) worthy.append(std::move(candidate));
    }
    return worthy;
}

bool alreadyPicked(const QList<DreamSourceTag>& picked, const QString& name)
{
    const QString key = Text::lowercased(name);
    return std::any_of(picked.begin(), picked.end(), [&key](const DreamSourceTag& t) { return t.id() == key; });
}

void shuffle(QList<DreamSourceTag>& items, DreamRandom& random)
{
    // A Fisher-Yates shuffle from the end: item i trades places with one at or before it, possibly
    // itself. A list of n items takes n - 1 draws, and an empty or single-item list takes none.
    for (qsizetype i = items.size() - 1; i > 0; --i) items.swapItemsAt(i, random.below(static_cast<int>(i + 1)));
}

// Cosine distance: 0 for the same direction, 1 at right angles, 2 for opposite ones. The loop runs
// over the length of x, so y must be at least as long.
double distance(const QVector<float>& x, const QVector<float>& y)
{
    double dot = 0, xx = 0, yy = 0;
    for (qsizetype n = 0; n < x.size(); ++n) {
        dot += double(x[n]) * double(y[n]);
        xx += double(x[n]) * double(x[n]);
        yy += double(y[n]) * double(y[n]);
    }
    // A zero vector has no direction and would divide by zero, so it counts as unrelated. The
    // negated comparisons also catch NaN sums, which would upset the sorting by score.
    if (!(xx > 0) || !(yy > 0)) return 1.0;
    return 1.0 - dot / (std::sqrt(xx) * std::sqrt(yy));
}

}  // namespace

const QSet<QString>& skip()
{
    static const QSet<QString> names{QStringLiteral("照片"), QStringLiteral("文件"), QStringLiteral("截图"),
                                     QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                     QStringLiteral("heic"), QStringLiteral("gif"),  QStringLiteral("raw"),
                                     QStringLiteral("arw"),  QStringLiteral("webp")};
    return names;
}

bool isDreamWorthy(const QString& name)
{
    static const IcuRegex latinWord(QStringLiteral("^[A-Z][A-Za-z0-9+\\-]{2,20}$"));
    static const IcuRegex vowel(QStringLiteral("[aeiouy]"), IcuRegex::CaseInsensitive);
    const QString t = Text::trimmedWhitespaceAndNewlines(name);
    if (Text::graphemeCount(t) < 2) return false;
    if (skip().contains(t) || skip().contains(Text::lowercased(t))) return false;
    const qsizetype ideographs = ideographCount(t);
    // Only the ideographs are counted, so "京都 2024" passes with two. A name with one or with more
    // than eight goes on to the Latin pattern and fails there, since that pattern is anchored at
    // both ends and admits ASCII only.
    if (ideographs >= 2 && ideographs <= 8) return true;
    if (!latinWord.contains(t)) return false;
    // The vowel test turns away camera-style names: "DSC0042" fits the pattern but has no vowel,
    // while "Lisbon" passes both.
    return vowel.contains(t);
}

QList<DreamSourceTag> pickIngredients(const QList<TagStat>& tags, const QList<VaultFile>& files, DreamRandom& random)
{
    const QList<DreamSourceTag> worthy = worthyPool(tags);
    QList<DreamSourceTag> cjk;
    for (const DreamSourceTag& tag : worthy)
        if (ideographCount(tag.name) > 0) cjk.append(tag);
    // This counts pool entries before duplicates are dropped, so even a list of three or more can
    // leave fewer than three picks and need the files below.
    QList<DreamSourceTag> candidates = cjk.size() >= kIngredients ? cjk : worthy;
    shuffle(candidates, random);

    QList<DreamSourceTag> picked;
    for (const DreamSourceTag& candidate : std::as_const(candidates)) {
        if (picked.size() == kIngredients) break;
        if (!alreadyPicked(picked, candidate.name)) picked.append(candidate);
    }
    // Files share their tags: each spelling is judged once, however many files carry it.
    QHash<QString, bool> judged;
    // The top-up makes no random draw. A tag found here enters with a count of 1 and the file that
    // carried it.
    for (const VaultFile& file : files) {
        for (const QString& tag : file.tags) {
            if (picked.size() == kIngredients) return picked;
            auto worthyTag = judged.constFind(tag);
            if (worthyTag == judged.cend()) worthyTag = judged.insert(tag, isDreamWorthy(tag));
            if (*worthyTag && !alreadyPicked(picked, tag)) picked.append({tag, 1, file.id});
        }
    }
    return picked;
}

QList<ScoredTriple> scoredTriples(const QList<QVector<float>>& vectors)
{
    const int n = static_cast<int>(vectors.size());
    QList<ScoredTriple> triples;
    // Fewer than three vectors give no triple; four give (0,1,2), (0,1,3), (0,2,3) and (1,2,3).
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                const double score =
                    (distance(vectors[i], vectors[j]) + distance(vectors[i], vectors[k]) + distance(vectors[j], vectors[k])) / 3;
                triples.append({i, j, k, score});
            }
    // Stable, so triples with equal scores stay in lexicographic order and the same vectors give
    // the same list.
    std::stable_sort(triples.begin(), triples.end(),
                     [](const ScoredTriple& a, const ScoredTriple& b) { return a.score > b.score; });
    return triples;
}

// The tags are taken by value and the random source by shared pointer because the coroutine
// suspends while embedding and may outlast the caller's own variables.
QCoro::Task<std::optional<QList<DreamSourceTag>>> pickIngredientsNarrow(QList<TagStat> tags, QList<VaultFile>,
                                                                        std::shared_ptr<DreamRandom> random)
{
    QList<DreamSourceTag> worthy = worthyPool(tags);
    // After this sort a position is a frequency rank, so the i < j < k of a triple returns its
    // tags in order of falling count.
    std::stable_sort(worthy.begin(), worthy.end(),
                     [](const DreamSourceTag& a, const DreamSourceTag& b) { return a.count > b.count; });
    if (worthy.size() < kMinNarrowPool) co_return std::nullopt;
    const QList<DreamSourceTag> top = worthy.mid(0, kNarrowTop);
    QStringList names;
    for (const DreamSourceTag& tag : top) names.append(tag.name);

    QList<QVector<float>> vectors;
    bool failed = false;
    try {
        LocalInferenceProvider engine;
        vectors = co_await engine.generateEmbeddings(names);
    } catch (...) {
        failed = true;
    }
    // The size comparison must come before constFirst: there are at least six names, so equal
    // sizes prove that the list is not empty.
    if (failed || vectors.size() != names.size() || vectors.constFirst().isEmpty()) co_return std::nullopt;
    const qsizetype length = vectors.constFirst().size();
    // distance() indexes both vectors by the length of the first, so unequal lengths would read
    // out of range.
    for (const QVector<float>& v : std::as_const(vectors))
        if (v.size() != length) co_return std::nullopt;

    const QList<ScoredTriple> triples = scoredTriples(vectors);
    if (triples.isEmpty()) co_return std::nullopt;
    // The list is sorted by falling score, so a draw below 5 picks among the most distant. The
    // failure exits above come before this draw and leave the random source untouched.
    const ScoredTriple& chosen = triples.at(random->below(static_cast<int>(std::min(triples.size(), kNarrowChoice))));
    co_return QList<DreamSourceTag>{top.at(chosen.i), top.at(chosen.j), top.at(chosen.k)};
}

QList<DreamSourceTag> padded(const QList<DreamSourceTag>& tags, AppLanguage lang)
{
    QList<DreamSourceTag> three = tags.mid(0, kIngredients);
    // The fallback number starts at 0 whatever is already there: one given tag is followed by
    // fallback 0 and fallback 1. Fallback tags have no source file.
    for (int i = 0; three.size() < kIngredients; ++i)
        three.append({L10n::t(QStringLiteral("dream.fallback.") + QString::number(i), lang), 1, std::nullopt});
    return three;
}

Story story(const ChaosMatrix& matrix, const QString& a, const QString& b, const QString& c, const QString& riddle,
            AppLanguage lang)
{
    const QStringList abc{a, b, c};
    auto text = [lang](const QString& family, const QString& id, const QStringList& args) {
        return L10n::t(QStringLiteral("dream.") + family + u'.' + id, args, lang);
    };
    const QString& genre = matrix.genre.id;
    // The genre selects the opening and the title, the ending both the closing and the spark. Only
    // the opening receives the riddle, as its third argument in place of `c`.
    const QStringList sentences{text(QStringLiteral("open"), genre, {a, b, riddle}),
                                text(QStringLiteral("rule"), matrix.rule.id, abc),
                                text(QStringLiteral("tone"), matrix.tone.id, abc),
                                text(QStringLiteral("close"), matrix.ending.id, abc)};
    const QString separator = genre == QLatin1String("script_dialogue") ? QStringLiteral("\n") : QString();
    return Story{text(QStringLiteral("title"), genre, {a, b}), sentences.join(separator),
                 text(QStringLiteral("spark"), matrix.ending.id, abc)};
}

QString ensureMentions(QString story, const QStringList& names, AppLanguage lang)
{
    for (const QString& name : names)
        if (!story.contains(name)) story += L10n::t(QStringLiteral("dream.mention"), {name}, lang);
    return story;
}

DreamRecord newRecord(const ChaosMatrix& matrix, DreamTrigger trigger, const DreamContext& context)
{
    // The clock is read once so that the id and the creation time describe the same instant.
    const QDateTime now = context.now();
    DreamRecord r;
    r.id = DreamRecord::makeId(now, *context.random);
    r.createdAt = DreamTime::format(now);
    r.trigger = trigger;
    r.dreamStyle = matrix.genre.id;
    r.genre = matrix.genre.id;
    r.tone = matrix.tone.id;
    r.dreamRule = matrix.rule.id;
    r.endingStyle = matrix.ending.id;
    return r;
}

DreamRecord weave(const QList<DreamSourceTag>& tags, DreamTrigger trigger, AppLanguage lang, const DreamContext& context)
{
    // This draws from the random source before newRecord does for the id; swapping the two would
    // change both results.
    const ChaosMatrix matrix = ChaosTables::sample(*context.random);
    const QList<DreamSourceTag> three = padded(tags, lang);
    const QString riddle = L10n::t(QStringLiteral("dream.riddle"), lang);
    const Story woven = story(matrix, three[0].name, three[1].name, three[2].name, riddle, lang);
    DreamRecord r = newRecord(matrix, trigger, context);
    // The cut counts whole characters, so it does not split a surrogate pair or a combined emoji.
    r.dreamTitle = Text::graphemePrefix(woven.title, kTitleLength);
    r.storyContent = ensureMentions(woven.story, {three[0].name, three[1].name, three[2].name}, lang);
    // The padded list is stored, so fallback names also show up among the source tags and in the
    // archive's hashtags.
    r.sourceTags = three;
    r.riddles = {riddle};
    r.inspirationSpark = Text::graphemePrefix(woven.spark, kSparkLength);
    r.source = DreamSourceKind::local;
    return r;
}

}  // namespace DreamWeaver
