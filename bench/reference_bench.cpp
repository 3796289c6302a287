// Reference detection over a generated workspace of 10,000 papers (English and Chinese, 2-8 KB of
// body under a front matter, a quarter of them PDFs with Title, Author and Subject), one thread
// and eight, beside the floor that no detection can go below: reading every note and opening
// every PDF for its attributes. The literal form (every pattern compiled at each use, no cheap
// path) runs over the same files, and before anything is timed all 10,000 records of the two
// forms are compared: they must be identical.
#include "citations/ReferenceDetection.h"
#include "citations/ReferenceKit.h"
#include "foundation/AtomicFile.h"
#include "extract/DocumentExtractor.h"
#include "platform/PdfDocument.h"
#include "vault/VaultFile.h"
#include "vault/VaultPaths.h"

#include "Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Serves both as the number of files generated and as the item count behind each benchmark's
// per-note figure, so the two stay in step when it changes.
constexpr int kNotes = 10000;

// The order matters: the first 16 are content words and the last 8 are function words. Titles draw
// with size 16 and sentences with size 24, so a title never contains "the" or "of" from this list.
const char* const kEnglishWords[] = {"tidal", "harbour", "sediment", "current", "model", "station", "survey", "wave",
                                     "estuary", "flow", "basin", "coastal", "measure", "record", "season", "channel",
                                     "the", "of", "and", "in", "with", "from", "under", "across"};
// Split in the same way: 16 content words for titles, then 4 particles that only the body text,
// drawn with size 20, can reach.
const char* const kChineseWords[] = {"潮汐", "港口", "泥沙", "海流", "模型", "观测", "站点", "波浪", "河口", "流量",
                                     "盆地", "沿海", "测量", "记录", "季节", "航道", "的", "和", "在", "中"};
const char* const kVenues[] = {"Journal of Coastal Notes", "Marine Letters", "Proceedings of the Harbour Society",
                               "IEEE Transactions on Ocean Systems", "Annals of Estuaries"};
const char* const kChineseVenues[] = {"海洋工程学报", "港口科技杂志", "水运期刊"};
const char* const kNames[] = {"Alice Moreau", "Ben Okafor", "Chen Wei", "Dana Smith", "Emil Novak", "Fatima Rahman",
                              "Gustav Berg", "Hana Sato"};
const char* const kChineseNames[] = {"张三", "李四", "王五", "赵六", "陈晨", "刘洋"};

// Scrambles an index into a well-spread number without any state, so every run generates the same
// workspace. Distinct inputs give distinct results, and 0 stays 0.
quint64 mix(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
}

// Picks `count` words by mixing seed, seed + 1 and so on. Calls whose seed ranges overlap repeat
// each other's picks, which is why callers space their seeds. `size` must be above 0 and no larger
// than the list.
QString words(const char* const* list, int size, quint64 seed, int count, const QString& separator)
{
    QStringList out;
    for (int i = 0; i < count; ++i) out.append(QString::fromUtf8(list[mix(seed + i) % size]));
    return out.join(separator);
}

// Builds a paper whose layout depends on the remainders of i, so title, author, venue and DOI
// forms combine in many ways yet can be reproduced from i alone.
QString englishPaper(int i, int bodyBytes)
{
    const quint64 s = static_cast<quint64>(i) * 7919;
    QString t = QStringLiteral("Tidal %1 in %2 harbours\n").arg(words(kEnglishWords, 16, s, 2, QStringLiteral(" ")),
                                                             words(kEnglishWords, 16, s + 3, 1, QString()));
    // Every third paper has a title that runs on to a second line.
    if (i % 3 == 0) t += QStringLiteral("of %1 %2\n").arg(words(kEnglishWords, 16, s + 5, 2, QStringLiteral(" "))).arg(i);
    const int authors = 1 + i % 4;
    QStringList names;
    // At most 4 consecutive names out of 8, so none repeats; the digit imitates an affiliation
    // mark. For i = 6 the names are Gustav Berg1, Hana Sato2, Alice Moreau3.
    for (int a = 0; a < authors; ++a) names.append(QString::fromUtf8(kNames[(i + a) % 8]) + QString::number(a + 1));
    t += (i % 5 == 0 ? names.first() + QStringLiteral(" et al.") : names.join(QStringLiteral(", "))) + u'\n';
    t += QStringLiteral("Department of Oceanography, Example University, Harbour City\n");
    // A journal banner above the abstract, with years 2010 to 2023. For i = 42 it reads
    // "Proceedings of the Harbour Society | (2010) 43:142".
    if (i % 7 == 0) t += QStringLiteral("%1 | (20%2) %3:%4\n").arg(QString::fromUtf8(kVenues[i % 5])).arg(10 + i % 14).arg(i % 90 + 1).arg(i % 9000 + 100);
    t += QStringLiteral("Abstract. ");
    // The limit is in UTF-8 bytes and counts the heading lines already written; the last sentence
    // may pass it. The growing text length is part of the seed, otherwise every sentence would be
    // the same.
    while (t.toUtf8().size() < bodyBytes) {
        t += words(kEnglishWords, 24, s + static_cast<quint64>(t.size()), 14, QStringLiteral(" ")) + QStringLiteral(". ");
        if (t.size() % 5 == 0) t += u'\n';
    }
    t += u'\n';
    // The citation line at the end takes a different form by i % 4, the last having none. For i =
    // 8 it is "IEEE Transactions on Ocean Systems 9(9): 9–23."; the last page is always above the
    // first.
    switch (i % 4) {
    case 0: t += QStringLiteral("%1 %2(%3): %4–%5.\n").arg(QString::fromUtf8(kVenues[i % 5])).arg(i % 60 + 1).arg(i % 12 + 1).arg(i % 400 + 1).arg(i % 400 + 15); break;
    case 1: t += QStringLiteral("Vol. %1, No. %2, pp. %3-%4\n").arg(i % 60 + 1).arg(i % 12 + 1).arg(i % 400 + 1).arg(i % 400 + 9); break;
    case 2: t += QStringLiteral("%1\n").arg(QString::fromUtf8(kVenues[(i + 1) % 5])); break;
    default: break;
    }
    if (i % 2 == 0) t += QStringLiteral("https://doi.org/10.5555/bench.%1.\n").arg(i);
    if (i % 3 == 1) t += QStringLiteral("Received: March %1; published by %2\n").arg(1995 + i % 29).arg(i % 6 == 1 ? "Elsevier B.V." : "Wiley");
    return t;
}

// The Chinese counterpart, with the affiliation ahead of the authors and no spaces between words.
// For i = 7 the citation under the venue is "2007, 8(2): 8-19" and the DOI ends in 1007.
QString chinesePaper(int i, int bodyBytes)
{
    const quint64 s = static_cast<quint64>(i) * 104729;
    QString t = words(kChineseWords, 16, s, 5, QString()) + QStringLiteral("研究\n");
    t += QStringLiteral("（海洋大学 海洋学院，青岛 266100）\n");
    QStringList names;
    for (int a = 0; a < 2 + i % 3; ++a) names.append(QString::fromUtf8(kChineseNames[(i + a) % 6]));
    t += names.join(QStringLiteral("，")) + u'\n';
    t += QStringLiteral("摘要：");
    // Measured in bytes because these characters take three each in UTF-8; counting characters
    // would make the notes about three times as long as the English ones.
    while (t.toUtf8().size() < bodyBytes) {
        t += words(kChineseWords, 20, s + static_cast<quint64>(t.size()), 18, QString()) + QStringLiteral("。");
        if (t.size() % 7 == 0) t += u'\n';
    }
    t += u'\n';
    t += QString::fromUtf8(kChineseVenues[i % 3]) + u'\n';
    t += QStringLiteral("%1, %2(%3): %4-%5\n").arg(2000 + i % 24).arg(i % 40 + 1).arg(i % 6 + 1).arg(i % 300 + 1).arg(i % 300 + 12);
    if (i % 2 == 1) t += QStringLiteral("DOI: 10.3969/j.issn.%1\n").arg(1000 + i);
    return t;
}

// Writes all files in its constructor and keeps their records. `dir` owns the folder on disk and
// deletes it when destroyed, so paths in `files` are valid only while this object lives.
struct Workspace {
    QTemporaryDir dir;
    QString root;
    std::vector<VaultFile> files;
    qint64 noteBytes = 0;

    Workspace()
    {
        root = dir.filePath(QStringLiteral("ws"));
        QDir().mkpath(root + QStringLiteral("/workplace"));
        files.reserve(kNotes);
        for (int i = 0; i < kNotes; ++i) {
            // Odd numbers are Chinese and multiples of 4 are PDFs, so every PDF belongs to an
            // English paper.
            const bool chinese = i % 2 == 1;
            const bool pdf = i % 4 == 0;
            // Gives 2048 to 8191 bytes; i = 0 mixes to 0 and gets exactly 2048.
            const int bodyBytes = 2048 + static_cast<int>(mix(static_cast<quint64>(i)) % 6144);
            const QString hash = QStringLiteral("%1").arg(mix(static_cast<quint64>(i) + 17) & 0xffffffffull, 8, 16, QLatin1Char('0'));
            const QString name = QStringLiteral("%1_paper-%2.%3").arg(hash).arg(i).arg(pdf ? "pdf" : "txt");
            const QString relative = QStringLiteral("vault/2024/%1/%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(name);
            VaultFile f = VaultFile::located(i + 1, VaultPaths::join(root, relative), relative,
                                             VaultPaths::markdownRelative(i + 1, name));
            f.createdAt = QDateTime(QDate(2024, 3, 1), QTime(8, 0));
            if (pdf) {
                // PDFs alternate between a title left by a word processor (i = 8) and a usable one
                // (i = 4). Subject names the same venue as the citation line in the paper's note.
                Fixtures::makeInfoPdf(f.physicalURL,
                                      {{QStringLiteral("Title"), i % 8 == 0 ? QStringLiteral("Microsoft Word - draft.docx")
                                                                            : QStringLiteral("Tidal records of harbour %1").arg(i)},
                                       {QStringLiteral("Author"), QStringLiteral("Alice Moreau; Ben Okafor")},
                                       {QStringLiteral("Subject"), QString::fromUtf8(kVenues[i % 5])}});
            } else {
                Fixtures::writeFile(f.physicalURL, "stored original");
            }
            // Name, path and heading are filled in by one call, so a percent sign inside one of
            // them could not be taken for a later placeholder.
            const QString front = QStringLiteral("---\nsource_file_id: %1\nsource_filename: \"%2\"\nhosted_path: \"%3\"\n"
                                                 "tags: []\nconverted_from: original\n---\n\n# %4\n\n")
                                      .arg(i + 1).arg(name, relative, VaultPaths::deletingPathExtension(name));
            const QByteArray note = (front + (chinese ? chinesePaper(i, bodyBytes) : englishPaper(i, bodyBytes))).toUtf8();
            Fixtures::writeFile(VaultPaths::join(root, f.markdownPath), note);
            noteBytes += note.size();
            files.push_back(std::move(f));
        }
    }
};

// Built on the first call and shared from then on. The comparison in main makes that call, which
// keeps the generation out of every timing.
Workspace& workspace()
{
    static Workspace w;
    return w;
}

// Turns the run into seconds per note: notes times iterations, divided by the time, then inverted.
// Three iterations taking 6 s give 30,000 / 6 = 5,000 notes a second, shown as 200 µs.
void perNote(benchmark::State& state)
{
    state.counters["per note"] = benchmark::Counter(kNotes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reading every note and opening every PDF for its three attributes.
void BM_Floor(benchmark::State& state)
{
    const Workspace& w = workspace();
    for (auto _ : state) {
        for (const VaultFile& f : w.files) {
            // A note that cannot be read counts as empty instead of stopping the run.
            const auto bytes = AtomicFile::read(VaultPaths::join(w.root, f.markdownPath));
            benchmark::DoNotOptimize(DocumentExtractor::decodeUtf8(bytes.value_or(QByteArray())));
            if (f.physicalURL.endsWith(QLatin1String(".pdf"))) {
                if (const auto pdf = PdfDocument::open(f.physicalURL)) {
                    benchmark::DoNotOptimize(pdf->info(QStringLiteral("Title")));
                    benchmark::DoNotOptimize(pdf->info(QStringLiteral("Author")));
                    benchmark::DoNotOptimize(pdf->info(QStringLiteral("Subject")));
                }
            }
        }
    }
    perNote(state);
}
// The fixed count replaces the library's own search for one, since a single iteration already
// covers the whole workspace.
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Detect(benchmark::State& state)
{
    const Workspace& w = workspace();
    for (auto _ : state) {
        for (const VaultFile& f : w.files) benchmark::DoNotOptimize(ReferenceKit::detect(f, w.root));
    }
    perNote(state);
}
BENCHMARK(BM_Detect)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DetectLiteral(benchmark::State& state)
{
    const Workspace& w = workspace();
    for (auto _ : state) {
        for (const VaultFile& f : w.files)
            benchmark::DoNotOptimize(ReferenceDetection::detect(f, w.root, ReferenceDetection::Mode::literal));
    }
    perNote(state);
}
BENCHMARK(BM_DetectLiteral)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole workspace on eight threads, each taking the next file.
void BM_DetectEightThreads(benchmark::State& state)
{
    const Workspace& w = workspace();
    for (auto _ : state) {
        // Created anew in each iteration; a counter left from the last one would already be past
        // the end and give the threads no work.
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                // The atomic increment hands each index to exactly one thread. Each thread stops
                // at its first index past the end.
                for (std::size_t i = next++; i < w.files.size(); i = next++)
                    benchmark::DoNotOptimize(ReferenceKit::detect(w.files[i], w.root));
            });
        }
        for (std::thread& t : threads) t.join();
    }
    perNote(state);
}
// Wall-clock time is needed here: the benchmark's own thread mostly waits in join, so its
// processor time would leave out the workers' detection.
BENCHMARK(BM_DetectEightThreads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Both forms over every file; the number of records that differ.
int compareForms()
{
    const Workspace& w = workspace();
    int differing = 0;
    QMap<QString, int> provenances;
    for (const VaultFile& f : w.files) {
        const Reference shared = ReferenceKit::detect(f, w.root);
        const Reference literal = ReferenceDetection::detect(f, w.root, ReferenceDetection::Mode::literal);
        ++provenances[shared.provenance];
        if (shared == literal) continue;
        if (++differing <= 5) std::printf("differs: %s\n", qPrintable(f.filename));
    }
    std::printf("%d notes (%lld bytes), %d records differ between the two forms\n", kNotes,
                static_cast<long long>(w.noteBytes), differing);
    for (auto it = provenances.cbegin(); it != provenances.cend(); ++it)
        std::printf("  %5d  %s\n", it.value(), qPrintable(it.key()));
    return differing;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, so whatever remains is unknown and ends the
    // program before any file is generated.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int differing = compareForms();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The timings are printed even when the forms disagree; the exit status is what reports the
    // disagreement.
    return differing == 0 ? 0 : 1;
}
