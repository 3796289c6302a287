// In-process generation speed on a generated model of about 0.5 B parameters in 4-bit groups of
// 64 (the shape of the smallest models users download): decode tokens/s on all cores and on one,
// each beside its bound (memory copy bandwidth of the same run ÷ bytes of weights one token
// reads), and prompt tokens/s for a 512-token prompt. The goal on all cores is 0.6 of the bound.
//
//   lm_bench [threads [folder]]   threads: all processors unless given; folder: where the model
//                                 is written, or reused when it is there already
#include "engines/lm/CpuLmModel.h"
#include "engines/lm/LmKernels.h"
#include "engines/lm/LmKvCache.h"
#include "engines/lm/LmThreadPool.h"
#include "engines/lm/LmTransformer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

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

// Copy bandwidth in bytes/s (bytes read plus bytes written), best of five passes over 512 MiB.
double copyBandwidth(int threads)
{
    const size_t size = size_t(512) << 20;
    std::vector<char> from(size, 1), to(size, 0);
    double best = 0;
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = Clock::now();
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([&, i] {
                const size_t a = size * size_t(i) / size_t(threads), b = size * size_t(i + 1) / size_t(threads);
                std::memcpy(to.data() + a, from.data() + a, b - a);
            });
        for (auto& w : workers) w.join();
        best = std::max(best, 2.0 * double(size) / seconds(start));
    }
    return best;
}

void decodeRun(const QString& folder, int threads, int tokens)
{
    const double bandwidth = copyBandwidth(threads);
    auto model = CpuLmModel::load(folder, std::make_shared<LmThreadPool>(threads), LmKernels::best(),
                                  std::make_shared<std::atomic<qint64>>(0));
    const LmTransformer& t = model->transformer();
    LmKvCache cache = t.newCache();
    LmTransformer::Scratch scratch(t);
    std::vector<int> prompt;
    for (int i = 0; i < 16; ++i) prompt.push_back(int(nextRandom() % 256));
    t.prefill(prompt.data(), int(prompt.size()), cache, scratch);
    for (int i = 0; i < 4; ++i) t.decode(int(nextRandom() % kVocab), cache, scratch);  // pages in, caches warm
    const auto start = Clock::now();
    for (int i = 0; i < tokens; ++i) t.decode(int(nextRandom() % kVocab), cache, scratch);
    const double rate = tokens / seconds(start);
    const double bound = bandwidth / double(t.bytesPerToken());
    std::printf("decode  %2d thread%s  %7.1f tokens/s   bound %7.1f tokens/s (%.1f GB/s copy ÷ %.0f MB/token)   %.2f of the bound\n",
                threads, threads == 1 ? " " : "s", rate, bound, bandwidth / 1e9, double(t.bytesPerToken()) / 1e6, rate / bound);
}

void promptRun(const QString& folder, int threads)
{
    auto model = CpuLmModel::load(folder, std::make_shared<LmThreadPool>(threads), LmKernels::best(),
                                  std::make_shared<std::atomic<qint64>>(0));
    const LmTransformer& t = model->transformer();
    LmTransformer::Scratch scratch(t);
    std::vector<int> prompt;
    for (int i = 0; i < 512; ++i) prompt.push_back(int(nextRandom() % kVocab));
    LmKvCache warm = t.newCache();
    t.prefill(prompt.data(), 64, warm, scratch);
    LmKvCache cache = t.newCache();
    const auto start = Clock::now();
    t.prefill(prompt.data(), int(prompt.size()), cache, scratch);
    std::printf("prompt  %2d threads  %7.1f tokens/s   (512 tokens in %.2f s)\n", threads, 512 / seconds(start), seconds(start));
}

}  // namespace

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
    std::printf("kernels %s\n", LmKernels::best().name);
    decodeRun(folder, all, 64);
    decodeRun(folder, 1, 16);
    if (!qEnvironmentVariableIsSet("LM_BENCH_DECODE_ONLY")) promptRun(folder, all);
    return 0;
}
