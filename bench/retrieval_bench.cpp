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
#include "foundation/AtomicFile.h"
#include "foundation/Text.h"
#include "tagging/PlivetLexicon.h"
#include "vault/CompanionNote.h"
#include "vault/VaultFile.h"
#include "vault/VaultPaths.h"

#include "Fixtures.h"

#include <QCoro/QCoroTask>

#include <QDir>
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

const char* const kEnglish[] = {"invoice", "harbour", "budget", "ferry", "report", "garden", "contract", "library",
                                "council", "market", "river", "station", "museum", "festival", "archive", "summer",
                                "payment", "tax", "travel", "beach", "meeting", "project", "design", "review"};
const char* const kChinese[] = {"发票", "财务", "报告", "合同", "旅行", "海滩", "会议", "项目", "设计", "预算",
                                "图书馆", "博物馆", "年度", "税务", "付款", "市场", "车站", "花园"};

QString englishText(std::mt19937& random, int words)
{
    QString s;
    for (int i = 0; i < words; ++i) {
        if (i) s += (i % 12 == 0) ? u".\n"_s : u" "_s;
        s += QLatin1String(kEnglish[random() % std::size(kEnglish)]);
        if (random() % 17 == 0) s += QString::number(1990 + random() % 35);
    }
    return s + u'.';
}

QString chineseText(std::mt19937& random, int clauses)
{
    QString s;
    for (int i = 0; i < clauses; ++i) {
        for (int k = 0; k < 4; ++k) s += QString::fromUtf8(kChinese[random() % std::size(kChinese)]);
        s += (i % 4 == 3) ? u"。\n"_s : u"，"_s;
    }
    return s;
}

// 10,000 notes on disk, every tenth a JPEG with a capture time and camera.
struct Notes {
    QTemporaryDir dir;
    QString root;
    QList<VaultFile> files;
    PlivetLexicon lexicon;
    QStringList questions;

    Notes()
    {
        root = dir.path() + u"/ws"_s;
        std::mt19937 random(2024);
        QStringList tagPool;
        for (const char* w : kEnglish) tagPool.append(QLatin1String(w));
        for (const char* w : kChinese) tagPool.append(QString::fromUtf8(w));
        for (int i = 0; i < 200; ++i) tagPool.append(u"topic-%1"_s.arg(i));
        for (int i = 0; i < 10000; ++i) {
            const bool picture = i % 10 == 0;
            const bool chinese = i % 3 == 0;
            const QString hash = u"%1"_s.arg(quint32(i) * 2654435761u, 8, 16, QLatin1Char('0'));
            const QString name = picture ? u"photo-%1.jpg"_s.arg(i)
                                         : (chinese ? u"文件%1.docx"_s.arg(i) : u"document-%1.pdf"_s.arg(i));
            const QString stored = u"vault/2024/%1/"_s.arg(i % 12 + 1, 2, 10, QLatin1Char('0')) + hash + u'_' + name;
            VaultFile f = VaultFile::located(i + 1, root + u'/' + stored, stored,
                                             VaultPaths::markdownRelative(i + 1, hash + u'_' + name));
            for (int t = 0; t < 3 + int(random() % 4); ++t) f.tags.append(tagPool[int(random() % tagPool.size())]);
            const QString body = chinese ? chineseText(random, 12) : englishText(random, 60);
            QDir().mkpath(QFileInfo(f.physicalURL).absolutePath());
            if (picture) {
                Fixtures::ImageMeta meta;
                meta.exif.insert(u"Exif.Photo.DateTimeOriginal"_s, u"%1:06:01 10:00:00"_s.arg(2000 + i % 25));
                meta.exif.insert(u"Exif.Image.Make"_s, u"Canon"_s);
                meta.exif.insert(u"Exif.Image.Model"_s, u"EOS R5"_s);
                Fixtures::makeJpeg(f.physicalURL, 8, 8, meta);
            } else {
                Fixtures::writeFile(f.physicalURL, body.left(64).toUtf8());
            }
            AtomicFile::write(VaultPaths::join(root, f.markdownPath),
                              CompanionNote::noteText(f.id, f.filename, f.filePath, f.tags, body).toUtf8());
            files.append(f);
        }
        questions = {u"invoice 2019"_s, u"发票"_s, u"年度财务报告"_s, u"beach travel photos"_s, u"contract review"_s,
                     u"budget of the council"_s, u"会议纪要"_s, u"museum festival summer"_s, u"topic-17"_s,
                     u"photo-120.jpg"_s, u"tax payment"_s, u"项目设计"_s, u"river station 2003"_s, u"library archive"_s,
                     u"harbour ferry"_s, u"Rechnung"_s, u"市场预算"_s, u"design project report"_s, u"旅行 海滩"_s,
                     u"where is my passport"_s};
    }
};

Notes& notes()
{
    static Notes* n = new Notes;
    return *n;
}

// The Part as written: features of every entry's search text and aliases of every tag, per
// question.
QList<PlivetSkills::RankedHit> literalRetrieve(const QString& question, const QList<Entry>& entries, const PlivetLexicon& lexicon)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(question);
    QSet<QString> tokens = WorkplaceMemory::features(trimmed);
    for (const QString& t : QSet<QString>(tokens))
        for (const QString& a : lexicon.aliases(t)) tokens.insert(Text::lowercased(a));
    const QStringList years = PlivetSkills::years(trimmed);
    const QString q = Text::lowercased(trimmed);
    const qsizetype qLength = Text::graphemeCount(trimmed);
    QList<PlivetSkills::RankedHit> hits;
    for (const Entry& e : entries) {
        const QString t = Text::lowercased(e.title);
        const QString p = Text::lowercased(e.vaultPath);
        double s = t == q ? 12 : 0;
        if (qLength >= 2 && t.contains(q)) s += 8;
        if (qLength >= 4 && p.contains(q)) s += 4;
        const QSet<QString> own = WorkplaceMemory::features(e.haystack());
        for (const QString& token : tokens) {
            if (Text::graphemeCount(token) >= 2) {
                if (t.contains(token)) s += 5;
                if (p.contains(token)) s += 2;
            }
            if (own.contains(token)) s += 1;
        }
        for (const QString& tag : e.tags) {
            for (const QString& alias : lexicon.aliases(tag)) {
                if (tokens.contains(Text::lowercased(alias))) {
                    s += 6;
                    break;
                }
            }
        }
        if (!years.isEmpty() && e.exifCaptured &&
            std::any_of(years.cbegin(), years.cend(), [&](const QString& y) { return e.exifCaptured->contains(y); }))
            s += 5;
        hits.append({e, s});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    QList<PlivetSkills::RankedHit> positive;
    for (const auto& h : hits)
        if (h.score > 0 && positive.size() < 8) positive.append(h);
    return positive.isEmpty() ? hits.mid(0, 3) : positive;
}

void BM_LoadCold(benchmark::State& state)
{
    Notes& n = notes();
    for (auto _ : state) {
        state.PauseTiming();
        WorkplaceMemory::clearCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(WorkplaceMemory::load(n.root, n.files, &n.lexicon));
    }
}

void BM_LoadWarm(benchmark::State& state)
{
    Notes& n = notes();
    WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    for (auto _ : state) benchmark::DoNotOptimize(WorkplaceMemory::load(n.root, n.files, &n.lexicon));
}

// One question per iteration, cycling through the twenty.
void BM_RetrieveWarm(benchmark::State& state)
{
    Notes& n = notes();
    const QList<Entry> entries = WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    for (const QString& q : n.questions) {
        if (PlivetSkills::retrieve(q, entries, &n.lexicon) != literalRetrieve(q, entries, n.lexicon)) {
            state.SkipWithError(("retrieval differs from the literal form for " + q.toStdString()).c_str());
            return;
        }
    }
    qsizetype i = 0;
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
            e.tags = QStringList{u"tag%1"_s.arg(i % 97), u"tag%1"_s.arg(i % 31)};
            e.text = u"body of note %1 about things"_s.arg(i);
            e.digest = EntryDigest::make(e);
            QVector<float> v(kDim);
            for (float& x : v) x = normal(random);
            cache.insert(e.relativePath, {VectorIndex::fingerprint(VectorIndex::embeddingText(e, 1600)), kDim, v});
            entries.append(std::move(e));
        }
        question.resize(kDim);
        for (float& x : question) x = normal(random);
        QSet<QString> live;
        for (const Entry& e : entries) live.insert(e.relativePath);
        QElapsedTimer timer;
        timer.start();
        VectorIndex::save(cache, root, live);
        firstWriteMs = double(timer.nsecsElapsed()) / 1e6;
    }
};

Vectors& vectors()
{
    static Vectors* v = new Vectors;
    return *v;
}

std::optional<SimilarityScores> scoreOnce(const Vectors& v)
{
    return QCoro::waitFor(SemanticRetriever::scores(v.question, v.entries, v.root));
}

// Embedding text, fingerprint and lookup per entry; norms recomputed; one thread.
std::vector<double> bruteForce(const Vectors& v)
{
    std::vector<double> out(size_t(v.entries.size()), std::nan(""));
    for (qsizetype i = 0; i < v.entries.size(); ++i) {
        const Entry& e = v.entries[i];
        const QString fp = VectorIndex::fingerprint(VectorIndex::embeddingText(e, 1600));
        const auto it = v.cache.constFind(e.relativePath);
        if (it == v.cache.cend() || it->hash != fp || it->vector.size() != v.question.size()) continue;
        double dot = 0, a = 0, b = 0;
        for (qsizetype k = 0; k < v.question.size(); ++k) {
            dot += double(v.question[k]) * double(it->vector[k]);
            a += double(v.question[k]) * double(v.question[k]);
            b += double(it->vector[k]) * double(it->vector[k]);
        }
        out[size_t(i)] = a == 0 || b == 0 ? 0 : dot / (std::sqrt(a) * std::sqrt(b));
    }
    return out;
}

void BM_ScoresWarm(benchmark::State& state)
{
    Vectors& v = vectors();
    SemanticRetriever::scoringPool().setMaxThreadCount(int(state.range(0)));
    const auto first = scoreOnce(v);  // reads the file when it is not in memory yet
    const std::vector<double> expected = bruteForce(v);
    if (!first || first->memberCount() != Vectors::kCount) {
        state.SkipWithError("the cache was not fresh");
        return;
    }
    for (qsizetype i = 0; i < first->size(); ++i) {
        if (std::fabs(*first->at(i) - expected[size_t(i)]) > 1e-12) {
            state.SkipWithError("similarities differ from brute force");
            return;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(scoreOnce(v));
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
        VectorIndex::clearCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(scoreOnce(v));
    }
}

// The background writer's whole file, from the cache in memory.
void BM_CacheFullWrite(benchmark::State& state)
{
    Vectors& v = vectors();
    scoreOnce(v);
    QSet<QString> live;
    for (const Entry& e : v.entries) live.insert(e.relativePath);
    for (auto _ : state) {
        EmbeddingCache::shared().scheduleSave(v.root, live);
        VectorIndex::waitForWrites();
    }
    state.counters["MB"] = double(QFileInfo(VectorIndex::filePath(v.root)).size()) / 1e6;
}

BENCHMARK(BM_LoadCold)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LoadWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetrieveWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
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
        for (const Run& r : runs) m_ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto line = [&](const char* what, const std::string& name, double target) {
            const auto it = m_ms.find(name);
            if (it == m_ms.end()) return;
            std::printf("%-44s %9.2f ms  (target %.0f ms: %s)\n", what, it->second, target,
                        it->second <= target ? "met" : "missed");
        };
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
