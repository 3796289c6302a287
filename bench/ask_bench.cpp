// One warm question on the question road over the 10,000 generated notes of the retrieval
// benchmark, the fake cloud vendor answering at once: the whole road, and our own work in it split
// into loading, tag statistics and tree, retrieval, packing and the number check, beside lexical
// retrieval alone. Semantic scoring is off (no embedding server), so the road is ours plus one
// loopback request. Before the timings it prints how many of the prompts that carry workspace
// context hold text of the file retrieval ranked first.
#include "assistant/ChatTurn.h"
#include "assistant/GroundingVerifier.h"
#include "assistant/PlivetSkills.h"
#include "assistant/SemanticRetriever.h"
#include "assistant/VaultAsker.h"
#include "assistant/WorkplaceMemory.h"
#include "engines/AIServiceManager.h"
#include "foundation/Text.h"
#include "engines/LLMSettingsStore.h"
#include "tagging/PlivetLexicon.h"
#include "vault/VaultFile.h"

#include "FakeModelServer.h"
#include "GeneratedNotes.h"
#include "ModelAddresses.h"
#include "TempHome.h"

#include <QCoro/QCoroTask>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using GeneratedNotes::notes;
using GeneratedNotes::Notes;
using WorkplaceMemory::Entry;

// The fake vendor's reply to every question, and also the text BM_Grounding checks. It carries
// figures and a source so that the number check has something to look for.
const QString kAnswer = u"The invoices of 2019 came to 4821 euros, paid in March [source: vault/2024/03/x.pdf]."_s;

// Members are built before the constructor's body, so the temporary home and the server exist by
// the time the shared settings are reset. The body then changes process-wide state, the engine
// type and the semantic switch, which holds for everything that runs afterwards.
struct Vendor {
    TempHome home;
    FakeModelServer server;
    LLMSettings settings;
    Vendor()
    {
        LLMSettingsStore::resetShared();
        AIServiceManager::shared().setEngineTypeRaw(u"cloud"_s);
        SemanticRetriever::disabledForSession = true;
        // The reply has the chat completions shape, with the text at choices[0].message.content.
        const QJsonObject message{{u"role"_s, u"assistant"_s},
                                  {u"content"_s, kAnswer}};
        server.on("POST", u"/v1/chat/completions"_s,
                  FakeModelServer::Response::json(QJsonObject{{u"choices"_s, QJsonArray{QJsonObject{{u"message"_s, message}}}}}));
        settings.baseURL = cloudBase(server);
        settings.apiKey = u"sk-bench"_s;
        settings.model = u"gpt-4o-mini"_s;
    }
};

Vendor& vendor()
{
    static Vendor* v = new Vendor;
    return *v;
}

// waitFor runs an event loop until the coroutine finishes, so the application object made in main
// must exist. The questions take turns, so the time is a mean over the mix rather than the cost of
// one question.
void BM_AskWarm(benchmark::State& state)
{
    Notes& n = notes();
    Vendor& v = vendor();
    const auto lexicon = std::make_shared<const PlivetLexicon>(n.lexicon);
    // The result is dropped: this load only keeps first-time work out of the timed loop.
    WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    qsizetype i = 0;
    for (auto _ : state) {
        const AskResult r = QCoro::waitFor(VaultAsker::ask(n.questions[i++ % 20], n.files, n.root, AppLanguage::en,
                                                           v.settings, lexicon, {}, {}, false));
        benchmark::DoNotOptimize(r.answer);
    }
}

void BM_Load(benchmark::State& state)
{
    Notes& n = notes();
    WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    for (auto _ : state) benchmark::DoNotOptimize(WorkplaceMemory::load(n.root, n.files, &n.lexicon));
}

// The calls run from the inside out: tag counts over all files, then the tree made from them, then
// its packing. All three are redone in each iteration.
void BM_TagStatisticsAndTree(benchmark::State& state)
{
    Notes& n = notes();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlivetSkills::packTree(
            PlivetSkills::extractTree(VaultAsker::tagStats(n.files, n.lexicon), n.lexicon, AppLanguage::en), 40));
}

// Differs from BM_RetrieveAlone by the file search: the question is first tested for search terms,
// and when it has some, the matching over all entries is timed too. Loading stays outside the
// loop.
void BM_Retrieval(benchmark::State& state)
{
    Notes& n = notes();
    const QList<Entry> entries = WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    qsizetype i = 0;
    for (auto _ : state) {
        const QString& q = n.questions[i++ % 20];
        if (const auto terms = PlivetSkills::findFilesTerms(q))
            benchmark::DoNotOptimize(PlivetSkills::findFileMatches(*terms, entries, &n.lexicon));
        benchmark::DoNotOptimize(PlivetSkills::retrieve(q, entries, &n.lexicon));
    }
}

void BM_RetrieveAlone(benchmark::State& state)
{
    Notes& n = notes();
    const QList<Entry> entries = WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    qsizetype i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(PlivetSkills::retrieve(n.questions[i++ % 20], entries, &n.lexicon));
}

// The packing of an ordinary question: statistics header and chunk selection over the hits.
void BM_Packing(benchmark::State& state)
{
    Notes& n = notes();
    const QList<Entry> entries = WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    QList<QList<Entry>> contexts;
    for (const QString& q : n.questions) {
        QList<Entry> hits;
        for (const PlivetSkills::RankedHit& h : PlivetSkills::retrieve(q, entries, &n.lexicon)) hits.append(h.entry);
        // Appended even when nothing was found, so that contexts[k] stays paired with
        // questions[k].
        contexts.append(hits);
    }
    qsizetype i = 0;
    for (auto _ : state) {
        const qsizetype k = i++ % 20;
        benchmark::DoNotOptimize(VaultAsker::statsBlock(n.files, AppLanguage::en, n.root));
        benchmark::DoNotOptimize(WorkplaceMemory::packChunks(
            WorkplaceMemory::select(n.questions[k], contexts[k], std::nullopt, {}, 6000, 14)));
    }
}

// Uses the first question alone. Its context is built once, with the same limits as in BM_Packing,
// so the loop times nothing but the check of the fixed answer.
void BM_Grounding(benchmark::State& state)
{
    Notes& n = notes();
    const QList<Entry> entries = WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    QList<Entry> hits;
    for (const PlivetSkills::RankedHit& h : PlivetSkills::retrieve(n.questions[0], entries, &n.lexicon)) hits.append(h.entry);
    const QString context = WorkplaceMemory::packChunks(WorkplaceMemory::select(n.questions[0], hits, std::nullopt, {}, 6000, 14));
    for (auto _ : state) benchmark::DoNotOptimize(GroundingVerifier::verify(kAnswer, context));
}

// Whether the prompt holds text of the entry: one of its chunks, or the head of its text as
// whole-entry packing gives it.
bool holdsTextOf(const QString& prompt, const Entry& entry)
{
    // A string contains the empty string, so without this test an entry with no text would count
    // as held by any prompt.
    if (entry.text.isEmpty()) return false;
    // Chunks are looked for by exact text, so the result depends on these sizes cutting the entry
    // as the prompt's packing does.
    const QList<WorkplaceMemory::Chunk> pieces = WorkplaceMemory::chunks(entry, 480, 900);
    return std::any_of(pieces.cbegin(), pieces.cend(), [&](const WorkplaceMemory::Chunk& c) { return prompt.contains(c.text); }) ||
           prompt.contains(Text::graphemePrefix(entry.text, 200));
}

// For every question that reaches the model with workspace context: whether that context holds
// text of the file retrieval ranked first.
void reportTopRankedText()
{
    Notes& n = notes();
    Vendor& v = vendor();
    const auto lexicon = std::make_shared<const PlivetLexicon>(n.lexicon);
    const QList<Entry> entries = WorkplaceMemory::load(n.root, n.files, &n.lexicon);
    int prompts = 0;
    int holding = 0;
    QStringList missing;
    QStringList withoutContext;
    for (const QString& q : std::as_const(n.questions)) {
        // The server's list of requests grows over the run. Comparing its size before and after
        // tells whether this question reached the model at all, and only then does the last
        // request belong to it.
        const qsizetype before = v.server.requests(u"/v1/chat/completions"_s).size();
        QCoro::waitFor(VaultAsker::ask(q, n.files, n.root, AppLanguage::en, v.settings, lexicon, {}, {}, false));
        const QList<FakeModelServer::Request> sent = v.server.requests(u"/v1/chat/completions"_s);
        // Ranked again here with the plain retrieval, as the reference the prompt is held against.
        const QList<PlivetSkills::RankedHit> ranked = PlivetSkills::retrieve(q, entries, &n.lexicon);
        if (sent.size() == before || PlivetSkills::isWeak(ranked)) {  // no context prompt
            withoutContext.append(q);
            continue;
        }
        // If a question sent several requests, the last one is examined, and in it the content of
        // the last message.
        const QJsonArray messages = sent.last().json().value(u"messages"_s).toArray();
        const QString prompt = messages.last().toObject().value(u"content"_s).toString();
        ++prompts;
        if (holdsTextOf(prompt, ranked.first().entry))
            ++holding;
        else
            missing.append(q);
    }
    std::printf("Prompts holding text of the top-ranked file: %d of %d; without it: [%s]; no context prompt: [%s]\n",
                holding, prompts, qPrintable(missing.join(u", "_s)), qPrintable(withoutContext.join(u", "_s)));
}

// Wall time, because the warm question also waits for the loopback reply, which this thread's CPU
// time would leave out. The other benches use it too, so that the parts can be set beside the
// whole.
BENCHMARK(BM_AskWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TagStatisticsAndTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Retrieval)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetrieveAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Packing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grounding)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so what is left is a mistyped argument; stopping
    // here avoids writing the 10,000 notes first.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Runs before the benchmarks and is the first to call notes() and vendor(), so their set-up
    // falls outside every timing.
    reportTopRankedText();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
