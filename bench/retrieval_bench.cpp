// Retrieval as the question road runs it on every question, warm: lexical retrieval over 10,000
// generated notes (English and Chinese, tags, pictures with metadata) beside the literal form that
// recomputes every entry's features and every tag's aliases per question, with cold and warm
// loads; and semantic scoring over 100,000 cached vectors of 768 dimensions with the question's
// vector given, on 8 threads and on one, beside brute force, with a cold read and a full write of
// the cache file.
#include "assistant/EmbeddingCache.h"
#include "assistant/EntryDigest.h"
#include "assistant/PlivetSkills.h"
#include "assistant/SemanticRetriever.h"
#include "assistant/VectorIndex.h"
#include "assistant/WorkplaceMemory.h"
#include "foundation/Text.h"
#include "tagging/PlivetLexicon.h"

#include "GeneratedNotes.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace Qt::StringLiterals;
using WorkplaceMemory::Entry;

using GeneratedNotes::Notes;
using GeneratedNotes::notes;

// The literal form: features of every entry's search text and aliases of every tag, per
// question.
QList<PlivetSkills::RankedHit> literalRetrieve(const QString& question, const QList<Entry>& entries, const PlivetLexicon& lexicon)
{
    // The tokens, years, lowered text and length depend only on the question, so they are worked
    // out once here; everything inside the entry loop is repeated for each note.
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(question);
    QSet<QString> tokens = WorkplaceMemory::features(trimmed);
    // The loop walks a copy because it inserts into the set itself. That also keeps the expansion
    // to one step: aliases of the question's own tokens are added, but aliases of those aliases
    // are not.
    for (const QString& t : QSet<QString>(tokens))
        for (const QString& a : lexicon.aliases(t)) tokens.insert(Text::lowercased(a));
    const QStringList years = PlivetSkills::years(trimmed);
    const QString q = Text::lowercased(trimmed);
    // Length counts graphemes, not UTF-16 units, so the thresholds below mean characters as a
    // reader sees them, in Chinese as in English.
    const qsizetype qLength = Text::graphemeCount(trimmed);
    QList<PlivetSkills::RankedHit> hits;
    for (const Entry& e : entries) {
        const QString t = Text::lowercased(e.title);
        const QString p = Text::lowercased(e.vaultPath);
        // An exact title also contains the question, so it collects both rewards: 12 + 8 = 20 once
        // the question has two graphemes, and 4 more if it has four and the path holds it too.
        double s = t == q ? 12 : 0;
        if (qLength >= 2 && t.contains(q)) s += 8;
        if (qLength >= 4 && p.contains(q)) s += 4;
        const QSet<QString> own = WorkplaceMemory::features(e.haystack());
        for (const QString& token : tokens) {
            // A token of one grapheme would turn up inside many titles by chance, so it can score
            // only through the feature set. A longer token found in title, path and features adds
            // 5 + 2 + 1 = 8.
            if (Text::graphemeCount(token) >= 2) {
                if (t.contains(token)) s += 5;
                if (p.contains(token)) s += 2;
            }
            if (own.contains(token)) s += 1;
        }
        for (const QString& tag : e.tags) {
            for (const QString& alias : lexicon.aliases(tag)) {
                // The break leaves only the alias loop, so a tag gives 6 once however many of its
                // aliases match, while two matching tags give 12.
                if (tokens.contains(Text::lowercased(alias))) {
                    s += 6;
                    break;
                }
            }
        }
        // A capture date earns 5 at most once, even if the question names several years that
        // match. The check on exifCaptured must stay ahead of the lambda, which dereferences it.
        if (!years.isEmpty() && e.exifCaptured &&
            std::any_of(years.cbegin(), years.cend(), [&](const QString& y) { return e.exifCaptured->contains(y); }))
            s += 5;
        hits.append({e, s});
    }
    // The sort has to be stable: entries with equal scores keep their load order, and
    // BM_RetrieveWarm compares the ranked lists element by element, so ties in another order would
    // count as a difference.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    QList<PlivetSkills::RankedHit> positive;
    // The hits are already sorted, so this keeps the best eight. No rule subtracts, so when
    // nothing is positive every score is 0 and the fallback is simply the first three entries in
    // load order, or fewer if there are fewer.
    for (const auto& h : hits)
        if (h.score > 0 && positive.size() < 8) positive.append(h);
    return positive.isEmpty() ? hits.mid(0, 3) : positive;
}

void BM_LoadCold(benchmark::State& state)
{
    Notes& n = notes();
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied before each load, with the clock paused, so every iteration starts cold and the
        // clearing itself is not counted.
        WorkplaceMemory::clearCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(WorkplaceMemory::load(n.root, n.files, &n.lexicon));
    }
}

void BM_LoadWarm(benchmark::State& state)
{
    Notes& n = notes();
    // One load outside the timed loop fills the caches, so that the first iteration is as warm as
    // the rest.
    WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    for (auto _ : state) benchmark::DoNotOptimize(WorkplaceMemory::load(n.root, n.files, &n.lexicon));
}

// One question per iteration, cycling through the twenty.
void BM_RetrieveWarm(benchmark::State& state)
{
    Notes& n = notes();
    const QList<Entry> entries = WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    // Every question is checked against the literal form before any timing, so a faster retrieval
    // that changes a score or the order fails here instead of reporting a good figure. The library
    // may call this function several times while it settles the iteration count, and the check
    // then runs each time.
    for (const QString& q : n.questions) {
        if (PlivetSkills::retrieve(q, entries, &n.lexicon) != literalRetrieve(q, entries, n.lexicon)) {
            state.SkipWithError(("retrieval differs from the literal form for " + q.toStdString()).c_str());
            return;
        }
    }
    qsizetype i = 0;
    // The 20 is fixed here, so the generated question list must hold at least that many.
    for (auto _ : state) benchmark::DoNotOptimize(PlivetSkills::retrieve(n.questions[i++ % 20], entries, &n.lexicon));
}

void BM_RetrieveLiteral(benchmark::State& state)
{
    Notes& n = notes();
    const QList<Entry> entries = WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    qsizetype i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(literalRetrieve(n.questions[i++ % 20], entries, n.lexicon));
}

// 100,000 entries with digests, as load makes them, and a cache file holding a fresh 768-float
// record for each.
struct Vectors {
    static constexpr int kCount = 100000;
    static constexpr int kDim = 768;
    QTemporaryDir dir;
    QString root;
    QList<Entry> entries;
    VectorIndex::Cache cache;
    QVector<float> question;
    double firstWriteMs = 0;

    Vectors()
    {
        root = dir.path() + u"/ws"_s;
        // A fixed seed gives the same vectors in each run, so figures from different runs compare
        // the same work.
        std::mt19937 random(768);
        std::normal_distribution<float> normal;
        for (int i = 0; i < kCount; ++i) {
            Entry e;
            e.fileID = i;
            e.title = u"note-%1.md"_s.arg(i);
            // Zero-padded, so the file (written in key order) holds the rows in entry order, as
            // the cache's own writes leave them.
            e.relativePath = u"workplace/file_%1_note.md"_s.arg(i, 6, 10, QLatin1Char('0'));
            e.vaultPath = u"vault/2024/05/%1_note.pdf"_s.arg(i, 8, 16, QLatin1Char('0'));
            // The two moduli mix the tag pairs: entry 100 gets tag3 and tag7, while an entry below
            // 31 gets the same tag twice.
            e.tags = QStringList{u"tag%1"_s.arg(i % 97), u"tag%1"_s.arg(i % 31)};
            e.text = u"body of note %1 about things"_s.arg(i);
            // The digest is made from the entry as it stands, so this must follow the fields set
            // above.
            e.digest = EntryDigest::make(e);
            QVector<float> v(kDim);
            for (float& x : v) x = normal(random);
            // The fingerprint ties a vector to the text it stands for. bruteForce builds the same
            // text with the same 1600 and skips a record whose fingerprint differs, so the two
            // limits must change together. The insert also has to come before the entry is moved
            // into the list. The floats alone take 100,000 x 768 x 4 bytes, about 307 MB.
            cache.insert(e.relativePath, {VectorIndex::fingerprint(VectorIndex::embeddingText(e, 1600)), kDim, v});
            entries.append(std::move(e));
        }
        question.resize(kDim);
        for (float& x : question) x = normal(random);
        QSet<QString> live;
        for (const Entry& e : entries) live.insert(e.relativePath);
        // Started only after the set of live keys is built, so the figure covers the save alone.
        QElapsedTimer timer;
        timer.start();
        VectorIndex::save(cache, root, live);
        firstWriteMs = double(timer.nsecsElapsed()) / 1e6;
    }
};

// Built on the first call and shared by the scoring and cache benchmarks, so a run filtered down
// to the lexical ones never pays for generating the vectors.
Vectors& vectors()
{
    static Vectors* v = new Vectors;
    return *v;
}

std::optional<SimilarityScores> scoreOnce(const Vectors& v)
{
    // Blocks until the coroutine has finished, so a timed iteration covers the whole scoring and
    // not just its start. The result is empty when no scores could be given, which callers must
    // check.
    return QCoro::waitFor(SemanticRetriever::scores(v.question, v.entries, v.root));
}

// Embedding text, fingerprint and lookup per entry; norms recomputed; one thread.
std::vector<double> bruteForce(const Vectors& v)
{
    // NaN marks an entry without a usable vector, which keeps it apart from a true similarity of
    // 0.
    std::vector<double> out(size_t(v.entries.size()), std::nan(""));
    for (qsizetype i = 0; i < v.entries.size(); ++i) {
        const Entry& e = v.entries[i];
        const QString fp = VectorIndex::fingerprint(VectorIndex::embeddingText(e, 1600));
        const auto it = v.cache.constFind(e.relativePath);
        // Skips an entry with no record, with a record made from other text, or with a vector of
        // another dimension; the last check also keeps the inner loop within bounds.
        if (it == v.cache.cend() || it->hash != fp || it->vector.size() != v.question.size()) continue;
        double dot = 0, a = 0, b = 0;
        for (qsizetype k = 0; k < v.question.size(); ++k) {
            dot += double(v.question[k]) * double(it->vector[k]);
            a += double(v.question[k]) * double(v.question[k]);
            b += double(it->vector[k]) * double(it->vector[k]);
        }
        // Cosine similarity: (3, 4) against (4, 3) gives 24 / (5 x 5) = 0.96. A zero vector has no
        // direction, so it scores 0 instead of dividing by zero.
        out[size_t(i)] = a == 0 || b == 0 ? 0 : dot / (std::sqrt(a) * std::sqrt(b));
    }
    return out;
}

void BM_ScoresWarm(benchmark::State& state)
{
    Vectors& v = vectors();
    // The argument from the registration, 8 or 1, is the most threads the scoring pool may use. It
    // is set before the first scoring so that the check below runs at the same width as the timed
    // loop.
    SemanticRetriever::scoringPool().setMaxThreadCount(int(state.range(0)));
    const auto first = scoreOnce(v);  // reads the file when it is not in memory yet
    const std::vector<double> expected = bruteForce(v);
    // This must come before the comparison, which dereferences the score of every row and so needs
    // all 100,000 to be present.
    if (!first || first->memberCount() != Vectors::kCount) {
        state.SkipWithError("the cache was not fresh");
        return;
    }
    for (qsizetype i = 0; i < first->size(); ++i) {
        // A tolerance instead of equality, because floating-point sums can differ in their last
        // digits when the terms are added in another order.
        if (std::fabs(*first->at(i) - expected[size_t(i)]) > 1e-12) {
            state.SkipWithError("similarities differ from brute force");
            return;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(scoreOnce(v));
    // The pool outlives this benchmark, so without this the width set above would carry over into
    // the ones that follow.
    SemanticRetriever::scoringPool().setMaxThreadCount(QThread::idealThreadCount());
}

void BM_ScoresBruteForce(benchmark::State& state)
{
    Vectors& v = vectors();
    for (auto _ : state) benchmark::DoNotOptimize(bruteForce(v));
}

void BM_CacheColdRead(benchmark::State& state)
{
    Vectors& v = vectors();
    for (auto _ : state) {
        state.PauseTiming();
        // Dropping the cached file is not timed; the figure is the read together with one scoring,
        // since the scoring is what triggers the read.
        VectorIndex::clearCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(scoreOnce(v));
    }
}

// The background writer's whole file, from the cache in memory.
void BM_CacheFullWrite(benchmark::State& state)
{
    Vectors& v = vectors();
    // Makes sure the vectors are in memory before the first timed save, which takes them from
    // there.
    scoreOnce(v);
    QSet<QString> live;
    for (const Entry& e : v.entries) live.insert(e.relativePath);
    for (auto _ : state) {
        EmbeddingCache::shared().scheduleSave(v.root, live);
        // The save is handed to a background writer, so the iteration has to wait for it;
        // otherwise only the scheduling would be measured.
        VectorIndex::waitForWrites();
    }
    state.counters["MB"] = double(QFileInfo(VectorIndex::filePath(v.root)).size()) / 1e6;
}

BENCHMARK(BM_LoadCold)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LoadWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetrieveWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
// Twenty iterations, starting from the first question, ask each of the twenty once.
BENCHMARK(BM_RetrieveLiteral)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ScoresWarm)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScoresBruteForce)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CacheColdRead)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CacheFullWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The table, then each target beside its measure.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The adjusted time is in the unit each benchmark was registered with. All of them use
        // milliseconds, as the targets do; one registered in another unit would need converting
        // here.
        for (const Run& r : runs) m_ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto line = [&](const char* what, const std::string& name, double target) {
            const auto it = m_ms.find(name);
            // A benchmark left out by a filter has no entry, and its line is dropped instead of
            // printed as zero.
            if (it == m_ms.end()) return;
            std::printf("%-44s %9.2f ms  (target %.0f ms: %s)\n", what, it->second, target,
                        it->second <= target ? "met" : "missed");
        };
        // The keys are the library's full names: the function, its argument if any, and the suffix
        // added by UseRealTime. A registration change that alters a name makes its line vanish
        // without an error.
        line("retrieve, warm, per question", "BM_RetrieveWarm/real_time", 10);
        line("scores, warm, 8 threads", "BM_ScoresWarm/8/real_time", 10);
        line("scores, warm, 1 thread", "BM_ScoresWarm/1/real_time", 20);
        if (m_ms.count("BM_CacheFullWrite/real_time"))
            std::printf("%-44s %9.2f ms\n", "cache file, first write (VectorIndex::save)", vectors().firstWriteMs);
    }

private:
    std::map<std::string, double> m_ms;
};

}  // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is built, which is when Qt picks its platform
    // plugin. A platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever remains is a mistake, and the run
    // ends before any costly set-up.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
