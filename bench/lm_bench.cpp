// In-process generation speed on a generated model of about 0.5 B parameters in 4-bit groups of
// 64 (the shape of the smallest models users download): decode tokens/s on all cores and on one,
// each beside its bound (the memory's read bandwidth with the same threads, measured right before
// and right after the figure, the better of the two ÷ bytes of weights one token reads), and
// prompt tokens/s for a 512-token prompt. The goal on all cores is 0.6 of the copy bound (the
// memory's copy bandwidth ÷ bytes of weights one token reads); the read bound is the stricter one.
//
//   lm_bench [threads [folder]]   threads: all processors unless given; folder: where the model
//                                 is written, or reused when it is there already
//   LM_BENCH_KERNELS=avx512|avx2|portable  another kernel table than the fastest, to compare
//   LM_BENCH_DECODE_ONLY=1          no prompt run
//   LM_BENCH_CONTEXT=n              positions already in the cache when decoding starts (16 unless
//                                   given): attention's share grows with them
//   LM_BENCH_PRODUCTS=1             also the GB/s of each kind of product alone, on all cores and on
//                                   one: what a step would reach with nothing between its products
//                                   ("only": these alone, no decode or prompt runs)
//   LM_BENCH_STRESS=0               no decode runs beside `stress -c <processors>` (by default the
//                                   decode figures are taken again with it running, when it is
//                                   installed: the pool must then keep at least its 1-thread rate)
//   LM_BENCH_TRACE=1                on stderr, for each decoded token, the best thread count so
//                                   far and the token's milliseconds
//   LM_BENCH_KEEP_CACHE=1           the weights file stays in the system's cache between runs; by
//                                   default each run drops it first and reads it in afresh, as a
//                                   model loaded from disk is (the decode figures say how much of
//                                   the weights' copy the system gave 2 MiB pages)
//
// Each figure ends with a digest of the last scores it computed (the tokens are the same from run
// to run): two builds that compute alike print the same digests.
#include "engines/lm/CpuLmModel.h"
#include "engines/lm/LmConfig.h"
#include "engines/lm/LmKernels.h"
#include "engines/lm/LmKvCache.h"
#include "engines/lm/LmMatrix.h"
#include "engines/lm/LmThreadPool.h"
#include "engines/lm/LmTransformer.h"
#include "engines/lm/LmWeights.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Chosen once: the products-alone runs ask for it in every block, on every thread, and Qt's
// environment lock would serialise them.
const LmKernels::Table& kernels()
{
    static const LmKernels::Table& table = []() -> const LmKernels::Table& {
        const QByteArray wanted = qgetenv("LM_BENCH_KERNELS");
        if (wanted == "portable") return LmKernels::portable();
        if (wanted == "avx2" && LmKernels::avx2()) return *LmKernels::avx2();
        if (wanted == "avx512" && LmKernels::avx512()) return *LmKernels::avx512();
        return LmKernels::best();
    }();
    return table;
}

constexpr int kHidden = 896, kLayers = 24, kHeads = 14, kKvHeads = 2, kHeadDim = 64, kInter = 4864, kVocab = 151936;
constexpr int kGroup = 64;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Tensor {
    QByteArray dtype;
    std::vector<qint64> shape;
    QByteArray data;
};

quint64 g_random = 0x9E3779B97F4A7C15ull;
quint64 nextRandom()
{
    g_random ^= g_random << 13;
    g_random ^= g_random >> 7;
    g_random ^= g_random << 17;
    return g_random;
}

QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i + 8 <= n; i += 8) {
        const quint64 r = nextRandom();
        std::memcpy(b.data() + i, &r, 8);
    }
    return b;
}

QByteArray bf16s(qsizetype n, float value, float jitter)
{
    QByteArray b(n * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        const float v = value + jitter * (float(nextRandom() % 1000) / 1000.0f - 0.5f);
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        const quint16 top = quint16(bits >> 16);
        std::memcpy(b.data() + 2 * i, &top, 2);
    }
    return b;
}

void addQuantized(std::map<QString, Tensor>& t, const QString& path, int rows, int cols, bool bias)
{
    const float scale = 2.0f / (15.0f * std::sqrt(float(cols)));
    t[path + ".weight"] = {"U32", {rows, cols / 8}, randomBytes(qsizetype(rows) * cols / 2)};
    t[path + ".scales"] = {"BF16", {rows, cols / kGroup}, bf16s(qsizetype(rows) * cols / kGroup, scale, scale * 0.2f)};
    t[path + ".biases"] = {"BF16", {rows, cols / kGroup}, bf16s(qsizetype(rows) * cols / kGroup, -7.5f * scale, scale)};
    if (bias) t[path + ".bias"] = {"BF16", {rows}, bf16s(rows, 0, 0.1f)};
}

bool writeModel(const QString& folder)
{
    std::map<QString, Tensor> t;
    addQuantized(t, "model.embed_tokens", kVocab, kHidden, false);
    t["model.norm.weight"] = {"BF16", {kHidden}, bf16s(kHidden, 1, 0.1f)};
    for (int l = 0; l < kLayers; ++l) {
        const QString p = QStringLiteral("model.layers.%1.").arg(l);
        t[p + "input_layernorm.weight"] = {"BF16", {kHidden}, bf16s(kHidden, 1, 0.1f)};
        t[p + "post_attention_layernorm.weight"] = {"BF16", {kHidden}, bf16s(kHidden, 1, 0.1f)};
        addQuantized(t, p + "self_attn.q_proj", kHeads * kHeadDim, kHidden, true);
        addQuantized(t, p + "self_attn.k_proj", kKvHeads * kHeadDim, kHidden, true);
        addQuantized(t, p + "self_attn.v_proj", kKvHeads * kHeadDim, kHidden, true);
        addQuantized(t, p + "self_attn.o_proj", kHidden, kHeads * kHeadDim, false);
        addQuantized(t, p + "mlp.gate_proj", kInter, kHidden, false);
        addQuantized(t, p + "mlp.up_proj", kInter, kHidden, false);
        addQuantized(t, p + "mlp.down_proj", kHidden, kInter, false);
    }
    QJsonObject header;
    qint64 offset = 0;
    for (const auto& [name, tensor] : t) {
        QJsonArray shape;
        for (qint64 d : tensor.shape) shape.append(d);
        header.insert(name, QJsonObject{{"dtype", QString::fromLatin1(tensor.dtype)}, {"shape", shape},
                                        {"data_offsets", QJsonArray{offset, offset + tensor.data.size()}}});
        offset += tensor.data.size();
    }
    QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
    json.append(QByteArray((8 - json.size() % 8) % 8, ' '));
    QFile weights(folder + "/model.safetensors");
    if (!weights.open(QIODevice::WriteOnly)) return false;
    const quint64 length = quint64(json.size());
    weights.write(reinterpret_cast<const char*>(&length), 8);
    weights.write(json);
    for (const auto& [name, tensor] : t) weights.write(tensor.data);
    weights.close();

    const QJsonObject quantization{{"group_size", kGroup}, {"bits", 4}};
    const QJsonObject config{{"model_type", "qwen2"}, {"hidden_size", kHidden}, {"num_hidden_layers", kLayers},
                             {"num_attention_heads", kHeads}, {"num_key_value_heads", kKvHeads},
                             {"intermediate_size", kInter}, {"vocab_size", kVocab}, {"max_position_embeddings", 32768},
                             {"rms_norm_eps", 1e-6}, {"rope_theta", 1000000.0}, {"tie_word_embeddings", true},
                             {"quantization", quantization}, {"eos_token_id", 256 + 2}};
    // A byte-level vocabulary is enough: the bench feeds token ids.
    QJsonObject vocab;
    int next = 256;
    for (int b = 0; b < 256; ++b) {
        const bool isPrintable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE);
        vocab.insert(isPrintable ? QString(QChar(b)) : QString(QChar(next++)), b);
    }
    QJsonArray added;
    for (int i = 0; i < 3; ++i)
        added.append(QJsonObject{{"id", 256 + i}, {"content", QStringList{"<|endoftext|>", "<|im_start|>", "<|im_end|>"}[i]}, {"special", true}});
    const QJsonObject tokenizer{
        {"added_tokens", added},
        {"pre_tokenizer", QJsonObject{{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", true}}},
        {"decoder", QJsonObject{{"type", "ByteLevel"}}},
        {"model", QJsonObject{{"type", "BPE"}, {"vocab", vocab}, {"merges", QJsonArray()}}}};
    auto write = [&folder](const char* name, const QJsonObject& o) {
        QFile f(folder + "/" + name);
        return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson()) > 0;
    };
    return write("config.json", config) && write("tokenizer.json", tokenizer) &&
           write("tokenizer_config.json", QJsonObject{{"chat_template", "<|im_start|>{{ m }}<|im_end|>"}});
}

// The memory's read bandwidth with the threads that decode, measured right before and right
// after each decode figure. Decoding only reads its weights, so the passes stream through a
// buffer sixteen times the size of the processor's caches in the same way: 64-byte reads, once
// with prefetches as far ahead as the kernels ask for theirs and once with the processor's own
// prefetching alone. The buffer is in 2 MiB pages where the system gives them, as the weights
// are, so the yardstick is not held down by page lookups the weights do not make. The threads
// claim 1 MiB at a time, so a thread the system sets aside does not hold a pass up; the best of
// several short passes is the machine's. `copy` counts bytes read plus written, for comparison.
class Bandwidth {
public:
    explicit Bandwidth(std::shared_ptr<LmThreadPool> pool) : m_pool(std::move(pool))
    {
        void* mapped = mmap(nullptr, kSize + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) std::abort();
        m_mapped = static_cast<char*>(mapped);
        m_buffer = reinterpret_cast<char*>((reinterpret_cast<quintptr>(m_mapped) + kHuge - 1) / kHuge * kHuge);
        madvise(m_buffer, kSize, MADV_HUGEPAGE);
        std::memset(m_buffer, 1, kSize);
    }
    ~Bandwidth() { munmap(m_mapped, kSize + kHuge); }
    Bandwidth(const Bandwidth&) = delete;
    Bandwidth& operator=(const Bandwidth&) = delete;

    double read()
    {
        double best = 0;
        for (int pass = 0; pass < 12; ++pass) {
            const bool prefetch = pass % 2 == 1;
            best = std::max(best, double(kSize) / timed(int(kSize / kChunk), [&](int chunk, int worker) {
                m_sums[size_t(worker) * 8] += streamRead(m_buffer + size_t(chunk) * kChunk, kChunk, prefetch);
            }));
        }
        return best;
    }

    double copy()
    {
        double best = 0;
        const size_t half = kSize / 2;
        for (int pass = 0; pass < 4; ++pass) {
            best = std::max(best, 2.0 * double(half) / timed(int(half / kChunk), [&](int chunk, int) {
                std::memcpy(m_buffer + half + size_t(chunk) * kChunk, m_buffer + size_t(chunk) * kChunk, kChunk);
            }));
        }
        return best;
    }

    const char* buffer() const { return m_buffer; }

    // Keeps the reads.
    quint64 sum() const
    {
        quint64 all = 0;
        for (quint64 sum : m_sums) all ^= sum;
        return all;
    }

private:
    static constexpr size_t kSize = size_t(512) << 20;
    static constexpr size_t kChunk = size_t(1) << 20;
    static constexpr size_t kHuge = size_t(2) << 20;

    // A sum the compiler cannot drop, over [p, p + n) (16-byte aligned) in 64-byte reads.
    static quint64 streamRead(const char* p, size_t n, bool prefetch)
    {
        using Lane = quint64 __attribute__((vector_size(16), may_alias));
        const Lane* v = reinterpret_cast<const Lane*>(p);
        Lane a{}, b{}, c{}, d{};
        for (size_t i = 0; i + 4 <= n / 16; i += 4) {
            if (prefetch) __builtin_prefetch(p + 16 * i + 4096);
            a += v[i];
            b += v[i + 1];
            c += v[i + 2];
            d += v[i + 3];
        }
        const Lane all = a ^ b ^ c ^ d;
        return all[0] ^ all[1];
    }

    // Seconds for `chunks` calls of `part` spread over the pool, after a run that wakes it.
    double timed(int chunks, const std::function<void(int, int)>& part)
    {
        m_pool->run(m_pool->threadCount(), [](int, int) {});
        const auto start = Clock::now();
        m_pool->run(chunks, part);
        return seconds(start);
    }

    std::shared_ptr<LmThreadPool> m_pool;
    char* m_mapped = nullptr;
    char* m_buffer = nullptr;
    std::vector<quint64> m_sums = std::vector<quint64>(size_t(m_pool->threadCount()) * 8);  // a line per worker
};

// FNV-1a over the bits of the scores.
quint64 digest(const std::vector<float>& scores)
{
    quint64 h = 0xcbf29ce484222325ull;
    for (float f : scores) {
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    }
    return h;
}

// Drops the weights file from the system's cache, so it is read in afresh as when the model is
// first loaded from disk, in the pages the loader asks for.
void evict(const QString& folder)
{
    if (qEnvironmentVariableIsSet("LM_BENCH_KEEP_CACHE")) return;
    const int fd = ::open(QFile::encodeName(folder + "/model.safetensors").constData(), O_RDONLY);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The MB this process holds in anonymous 2 MiB pages, the bandwidth buffer at `skip` aside:
// the copy of the weights, and the little else that is in such pages.
double hugeMappedMb(const void* skip)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return -1;
    double kb = 0;
    bool counted = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        if (first.contains('-') && !first.endsWith(':')) {  // a mapping's first line: its range, …
            const QList<QByteArray> range = first.split('-');
            const quintptr from = range.value(0).toULongLong(nullptr, 16), to = range.value(1).toULongLong(nullptr, 16);
            const quintptr at = reinterpret_cast<quintptr>(skip);
            counted = !(from <= at && at < to);
        } else if (counted && first == "AnonHugePages:") {
            kb += line.mid(first.size()).trimmed().split(' ').value(0).toDouble();
        }
    }
    return kb / 1024;
}

double loadAverage()
{
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

void decodeRun(const QString& folder, int threads, int tokens)
{
    auto pool = std::make_shared<LmThreadPool>(threads);
    Bandwidth bandwidth(pool);
    evict(folder);
    const auto loading = Clock::now();
    auto model = CpuLmModel::load(folder, pool, kernels(), std::make_shared<std::atomic<qint64>>(0));
    const double loaded = seconds(loading);
    const LmTransformer& t = model->transformer();
    LmKvCache cache = t.newCache();
    LmTransformer::Scratch scratch(t);
    const int context = qEnvironmentVariableIsSet("LM_BENCH_CONTEXT") ? std::max(1, qEnvironmentVariableIntValue("LM_BENCH_CONTEXT")) : 16;
    std::vector<int> prompt;
    for (int i = 0; i < context; ++i) prompt.push_back(int(nextRandom() % 256));
    t.prefill(prompt.data(), int(prompt.size()), cache, scratch);
    for (int i = 0; i < 4; ++i) t.decode(int(nextRandom() % kVocab), cache, scratch);  // pages in, caches warm
    const double before = bandwidth.read();
    // On a shared machine a stretch of tokens may lose a worker to another process: the best
    // stretch of 16 is printed beside the whole run.
    constexpr int kStretch = 16;
    double best = 0;
    const std::vector<float>* scores = nullptr;
    const bool trace = qEnvironmentVariableIsSet("LM_BENCH_TRACE");
    const auto start = Clock::now();
    for (int i = 0; i < tokens; i += kStretch) {
        const auto from = Clock::now();
        for (int j = i; j < std::min(tokens, i + kStretch); ++j) {
            const int on = scratch.decodeThreads();
            const auto tokenStart = Clock::now();
            scores = &t.decode(int(nextRandom() % kVocab), cache, scratch);
            if (trace) std::fprintf(stderr, "%d:%.1f ", on, seconds(tokenStart) * 1000);
        }
        best = std::max(best, std::min(kStretch, tokens - i) / seconds(from));
    }
    const double rate = tokens / seconds(start);
    const double after = bandwidth.read();
    const double copy = bandwidth.copy();
    const double bound = std::max(before, after) / double(t.bytesPerToken());
    std::printf("decode  %2d thread%s  %7.1f tokens/s (best %d: %.1f)   bound %7.1f tokens/s (read %.1f GB/s before, %.1f after"
                " ÷ %.0f MB/token; copy %.1f GB/s)   %.2f of the read bound, %.2f of the copy bound   load %.1f   scores %016llx"
                "   2 MiB pages %.0f MB   on %d at the end   loaded in %.2f s\n",
                threads, threads == 1 ? " " : "s", rate, kStretch, best, bound, before / 1e9, after / 1e9,
                double(t.bytesPerToken()) / 1e6, copy / 1e9, rate / bound, rate * double(t.bytesPerToken()) / copy,
                loadAverage(), digest(*scores), hugeMappedMb(bandwidth.buffer()), std::max(1, scratch.decodeThreads()), loaded);
    if (bandwidth.sum() == 42) std::printf(" ");
}

void promptRun(const QString& folder, int threads)
{
    evict(folder);
    auto model = CpuLmModel::load(folder, std::make_shared<LmThreadPool>(threads), kernels(),
                                  std::make_shared<std::atomic<qint64>>(0));
    const LmTransformer& t = model->transformer();
    LmTransformer::Scratch scratch(t);
    std::vector<int> prompt;
    for (int i = 0; i < 512; ++i) prompt.push_back(int(nextRandom() % kVocab));
    LmKvCache warm = t.newCache();
    t.prefill(prompt.data(), 64, warm, scratch);
    LmKvCache cache = t.newCache();
    const auto start = Clock::now();
    const std::vector<float>& scores = t.prefill(prompt.data(), int(prompt.size()), cache, scratch);
    const double took = seconds(start);
    std::printf("prompt  %2d threads  %7.1f tokens/s   (512 tokens in %.2f s)   load %.1f   scores %016llx\n", threads,
                512 / took, took, loadAverage(), digest(scores));
}

}  // namespace

// The products of one kind over all layers (more than the caches hold), with nothing between
// them: each thread takes one contiguous share of every matrix's rows in turn, as a token's
// steps share them out, and no thread waits for another between matrices. Best of eight passes.
// (Decoding runs a token's products as chunks of one run, interleaved with the rest of its steps.)
// The GB/s of the products and, beside it, the GB a thread streams in a second of its own
// processor time: the second holds however long the system took the processor away, the first
// does not.
struct ProductRate {
    double wall = 0, perThread = 0;
};

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

ProductRate productRate(const std::vector<LmMatrix>& matrices, LmThreadPool& pool)
{
    std::vector<float> x(static_cast<size_t>(kInter)), y(static_cast<size_t>(kVocab));
    for (float& v : x) v = float(nextRandom() % 2001) / 1000.0f - 1.0f;
    qint64 bytes = 0;
    for (const LmMatrix& m : matrices) bytes += m.bytes();
    // The matrices of one kind share their shape, so one prepared input serves them all.
    std::vector<float> prepared(LmKernels::preparedFloats(matrices.front()));
    kernels().prepare(matrices.front(), x.data(), prepared.data());
    const int threads = pool.threadCount();
    auto edge = [threads](int rows, int share) { return int(qint64(rows / 4) * share / threads) * 4 + (share == threads ? rows % 4 : 0); };
    ProductRate best;
    std::vector<double> busy(static_cast<size_t>(threads));
    for (int pass = 0; pass < 8; ++pass) {
        pool.run(threads, [](int, int) {});  // awake
        const auto start = Clock::now();
        pool.run(threads, [&](int share, int) {
            const double from = threadSeconds();
            for (const LmMatrix& m : matrices)
                kernels().matvec(m, prepared.data(), y.data(), edge(m.rows, share), edge(m.rows, share + 1));
            busy[size_t(share)] = threadSeconds() - from;
        });
        best.wall = std::max(best.wall, double(bytes) / seconds(start));
        double all = 0;
        for (double b : busy) all += b;
        best.perThread = std::max(best.perThread, double(bytes) / all);
    }
    return best;
}

void productsRun(const QString& folder, int threads)
{
    QFile file(folder + "/config.json");
    if (!file.open(QIODevice::ReadOnly)) return;
    const LmConfig config = LmConfig::parse(file.readAll(), std::nullopt);
    const auto weights = LmWeights::open(folder);
    auto bind = [&](const QString& path, int rows, int cols) {
        return LmMatrix::bind(*weights, path, rows, cols, config.quantizationFor(path), false);
    };
    const std::vector<LmMatrix> output{bind(QStringLiteral("model.embed_tokens"), kVocab, kHidden)};
    std::vector<LmMatrix> gateUp, down;
    for (int l = 0; l < kLayers; ++l) {
        const QString p = QStringLiteral("model.layers.%1.mlp.").arg(l);
        gateUp.push_back(bind(p + "gate_proj", kInter, kHidden));
        gateUp.push_back(bind(p + "up_proj", kInter, kHidden));
        down.push_back(bind(p + "down_proj", kHidden, kInter));
    }
    for (int n : {threads, 1}) {
        LmThreadPool pool(n);
        const ProductRate o = productRate(output, pool), g = productRate(gateUp, pool), d = productRate(down, pool);
        std::printf("products %2d thread%s  output projection %.1f GB/s (%.1f a thread's second)   gate, up %.1f (%.1f)   down %.1f (%.1f)"
                    "   load %.1f\n", n, n == 1 ? " " : "s", o.wall / 1e9, o.perThread / 1e9, g.wall / 1e9, g.perThread / 1e9,
                    d.wall / 1e9, d.perThread / 1e9, loadAverage());
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int all = argc > 1 ? std::max(1, atoi(argv[1])) : int(std::thread::hardware_concurrency());
    QTemporaryDir dir;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.path();
    const auto start = Clock::now();
    if (!QFile::exists(folder + "/model.safetensors")) {
        if (!QDir().mkpath(folder) || !writeModel(folder)) {
            std::fprintf(stderr, "cannot write the model\n");
            return 1;
        }
        std::printf("model written in %.1f s\n", seconds(start));
    }
    std::printf("kernels %s\n", kernels().name);
    const bool productsOnly = qgetenv("LM_BENCH_PRODUCTS") == "only";
    if (!productsOnly) {
        decodeRun(folder, all, 64);
        decodeRun(folder, 1, 16);
    }
    if (!productsOnly && !qEnvironmentVariableIsSet("LM_BENCH_DECODE_ONLY")) promptRun(folder, all);
    if (qEnvironmentVariableIsSet("LM_BENCH_PRODUCTS")) productsRun(folder, all);
    if (!productsOnly && qgetenv("LM_BENCH_STRESS") != "0") {
        const int processors = int(std::thread::hardware_concurrency());
        const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress"));
        QProcess busy;
        if (stress.isEmpty()) {
            std::printf("stress is not installed: no figures on a busy machine\n");
        } else {
            busy.start(stress, {QStringLiteral("-c"), QString::number(processors)});
            if (!busy.waitForStarted()) {
                std::printf("stress did not start: no figures on a busy machine\n");
            } else {
                std::this_thread::sleep_for(std::chrono::seconds(1));  // its workers running
                std::printf("beside stress -c %d:\n", processors);
                decodeRun(folder, all, 64);
                decodeRun(folder, 1, 16);
                busy.terminate();
                busy.waitForFinished();
            }
        }
    }
    return 0;
}
