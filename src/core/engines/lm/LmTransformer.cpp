#include "engines/lm/LmTransformer.h"

#include "engines/lm/LmError.h"
#include "engines/lm/LmKernels.h"
#include "engines/lm/LmKvCache.h"
#include "engines/lm/LmThreadPool.h"
#include "engines/lm/LmWeights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kChunk = 64;     // prompt tokens per batch
constexpr int kRowBlock = 16;  // rows a worker dequantizes at once for a batch
// Products smaller than this many multiply-adds run on the calling thread alone: waking the
// others would cost more.
constexpr qint64 kSharedWork = 1 << 15;
// The least of a product's weights a worker claims at once: smaller shares cost more to claim
// than they save at the end of the product. The most: a worker the system sets aside in the
// middle of a share holds the others up until it is done.
constexpr qint64 kLeastBlockBytes = 16 << 10;
constexpr qint64 kMostBlockBytes = 256 << 10;

int roundUp(int n, int multiple) { return (n + multiple - 1) / multiple * multiple; }

float silu(float x) { return x / (1.0f + std::exp(-x)); }

void add(float* y, const float* x, size_t n)
{
    for (size_t i = 0; i < n; ++i) y[i] += x[i];
}

void addBias(float* rows, const std::vector<float>& bias, int tokens)
{
    if (bias.empty()) return;
    for (int t = 0; t < tokens; ++t) add(rows + size_t(t) * bias.size(), bias.data(), bias.size());
}

// Whether `prepare` writes the same form of one input for both matrices.
bool sameLayout(const LmMatrix& a, const LmMatrix& b)
{
    return a.format == b.format && a.cols == b.cols && a.groupSize == b.groupSize;
}

// Splits the rows of product `product` into blocks the workers claim, appended to `blocks` as
// (product, first row, end row). Each block takes a share of the rows left, so the first claims
// are big and the last small: the threads finish together without claiming many tiny blocks.
void appendBlocks(std::vector<int>& blocks, int product, int rows, qint64 rowBytes, int threads)
{
    const qint64 bytes = std::max<qint64>(1, rowBytes);
    const int least = std::max(4, roundUp(int(kLeastBlockBytes / bytes), 4));
    const int most = std::max(least, roundUp(int(kMostBlockBytes / bytes), 4));
    for (int begin = 0; begin < rows;) {
        const int size = std::clamp(roundUp((rows - begin) / (2 * threads), 4), least, most);
        const int end = std::min(rows, begin + size);
        blocks.insert(blocks.end(), {product, begin, end});
        begin = end;
    }
}

// Asks for the `bytes` from p on, a line at a time.
void prefetch(const float* p, int bytes)
{
    for (int b = 0; b < bytes; b += 64) __builtin_prefetch(reinterpret_cast<const char*>(p) + b);
}

}  // namespace

LmTransformer::Scratch::Scratch(const LmTransformer& model)
{
    const LmConfig& c = model.m_config;
    const size_t attention = size_t(c.heads) * size_t(c.headDim);
    const size_t kv = size_t(c.kvHeads) * size_t(c.headDim);
    x.resize(size_t(kChunk) * size_t(c.hiddenSize));
    xn.resize(x.size());
    q.resize(size_t(kChunk) * attention);
    att.resize(q.size());
    k.resize(size_t(kChunk) * kv);
    v.resize(k.size());
    gate.resize(size_t(kChunk) * size_t(c.intermediateSize));
    up.resize(gate.size());
    logits.resize(size_t(c.vocabSize));
    rotations.resize(size_t(kChunk) * size_t(c.headDim));

    size_t preparedSize = LmKernels::preparedFloats(model.m_lmHead ? *model.m_lmHead : model.m_embed);
    for (const Layer& l : model.m_layers)
        for (const LmMatrix* m : {&l.q, &l.k, &l.v, &l.o, &l.gate, &l.up, &l.down})
            preparedSize = std::max(preparedSize, LmKernels::preparedFloats(*m));
    prepared.assign(3, std::vector<float>(preparedSize));
    const size_t widest = std::max({size_t(c.hiddenSize), size_t(c.intermediateSize), attention});
    const int workers = model.threadCount();
    workerRows.assign(size_t(workers), std::vector<float>(size_t(kRowBlock) * widest));
    workerScores.assign(size_t(workers), {});
}

LmTransformer::LmTransformer(const LmConfig& config, const LmWeights& weights, std::shared_ptr<LmThreadPool> pool,
                             const LmKernels::Table& kernels)
    : m_config(config), m_pool(std::move(pool)), m_kernels(kernels)
{
    const LmConfig& c = m_config;
    const int attention = c.heads * c.headDim;
    const int kv = c.kvHeads * c.headDim;
    auto bind = [&](const QString& path, int rows, int cols, bool bias) {
        return LmMatrix::bind(weights, path, rows, cols, c.quantizationFor(path), bias);
    };
    m_embed = bind(QStringLiteral("model.embed_tokens"), c.vocabSize, c.hiddenSize, false);
    const bool tied = c.tieEmbeddings.value_or(!weights.find(QStringLiteral("lm_head.weight")));
    if (!tied) m_lmHead = std::make_unique<LmMatrix>(bind(QStringLiteral("lm_head"), c.vocabSize, c.hiddenSize, false));
    m_finalNorm = lmVector(weights, QStringLiteral("model.norm.weight"), c.hiddenSize);

    const bool outputBias = c.attentionBias && c.architecture != LmConfig::Architecture::qwen2;
    for (int i = 0; i < c.layers; ++i) {
        const QString p = QStringLiteral("model.layers.%1.").arg(i);
        Layer l;
        l.inputNorm = lmVector(weights, p + QStringLiteral("input_layernorm.weight"), c.hiddenSize);
        l.postNorm = lmVector(weights, p + QStringLiteral("post_attention_layernorm.weight"), c.hiddenSize);
        l.q = bind(p + QStringLiteral("self_attn.q_proj"), attention, c.hiddenSize, c.attentionBias);
        l.k = bind(p + QStringLiteral("self_attn.k_proj"), kv, c.hiddenSize, c.attentionBias);
        l.v = bind(p + QStringLiteral("self_attn.v_proj"), kv, c.hiddenSize, c.attentionBias);
        l.o = bind(p + QStringLiteral("self_attn.o_proj"), c.hiddenSize, attention, outputBias);
        if (c.architecture == LmConfig::Architecture::qwen3) {
            l.qNorm = lmVector(weights, p + QStringLiteral("self_attn.q_norm.weight"), c.headDim);
            l.kNorm = lmVector(weights, p + QStringLiteral("self_attn.k_norm.weight"), c.headDim);
        }
        l.gate = bind(p + QStringLiteral("mlp.gate_proj"), c.intermediateSize, c.hiddenSize, c.mlpBias);
        l.up = bind(p + QStringLiteral("mlp.up_proj"), c.intermediateSize, c.hiddenSize, c.mlpBias);
        l.down = bind(p + QStringLiteral("mlp.down_proj"), c.hiddenSize, c.intermediateSize, c.mlpBias);
        m_layers.push_back(std::move(l));
    }

    const int half = c.headDim / 2;
    for (int i = 0; i < half; ++i) {
        double f = std::pow(c.ropeTheta, -2.0 * i / c.headDim);
        if (c.llama3Rope) {
            const auto& r = *c.llama3Rope;
            const double wavelength = 2 * std::numbers::pi / f;
            const double lowWavelength = r.originalMaxPositions / r.lowFreqFactor;
            const double highWavelength = r.originalMaxPositions / r.highFreqFactor;
            if (wavelength > lowWavelength) {
                f /= r.factor;
            } else if (wavelength >= highWavelength) {
                const double smooth = (r.originalMaxPositions / wavelength - r.lowFreqFactor) / (r.highFreqFactor - r.lowFreqFactor);
                f = (1 - smooth) * f / r.factor + smooth * f;
            }
        }
        m_inverseFrequencies.push_back(f);
    }
}

LmTransformer::~LmTransformer() = default;

LmKvCache LmTransformer::newCache() const { return LmKvCache(m_config.layers, m_config.kvHeads * m_config.headDim); }

int LmTransformer::threadCount() const { return m_pool->threadCount(); }

qint64 LmTransformer::bytesPerToken() const
{
    qint64 total = (m_lmHead ? *m_lmHead : m_embed).bytes();
    for (const Layer& l : m_layers)
        for (const LmMatrix* m : {&l.q, &l.k, &l.v, &l.o, &l.gate, &l.up, &l.down}) total += m->bytes();
    return total;
}

void LmTransformer::embed(int token, float* out) const
{
    if (token < 0 || token >= m_config.vocabSize)
        throw LmError(QStringLiteral("token %1 lies outside the model's %2 embeddings").arg(token).arg(m_config.vocabSize));
    m_kernels.decodeRows(m_embed, token, 1, out);
}

void LmTransformer::rmsNorm(const float* x, const std::vector<float>& weight, float* out, int n) const
{
    double squares = 0;
    for (int i = 0; i < n; ++i) squares += double(x[i]) * x[i];
    const float scale = float(1.0 / std::sqrt(squares / n + m_config.rmsNormEps));
    for (int i = 0; i < n; ++i) out[i] = x[i] * scale * weight[size_t(i)];
}

// The cosines and sines of every frequency at positions [firstPosition, firstPosition + count),
// shared by the heads and layers of those positions.
void LmTransformer::rotations(int firstPosition, int count, Scratch& s) const
{
    const int half = m_config.headDim / 2;
    for (int t = 0; t < count; ++t) {
        float* r = s.rotations.data() + size_t(t) * size_t(m_config.headDim);
        for (int i = 0; i < half; ++i) {
            const double angle = (firstPosition + t) * m_inverseFrequencies[size_t(i)];
            r[i] = float(std::cos(angle));
            r[half + i] = float(std::sin(angle));
        }
    }
}

// Rotates each of `count` heads in place by one position's `rotation`, pairing dimension i with
// i + d/2.
void LmTransformer::rotate(float* heads, int count, const float* rotation) const
{
    const int d = m_config.headDim;
    const int half = d / 2;
    const float* cosines = rotation;
    const float* sines = rotation + half;
    for (int h = 0; h < count; ++h) {
        float* v = heads + size_t(h) * d;
        for (int i = 0; i < half; ++i) {
            const float a = v[i];
            const float b = v[i + half];
            v[i] = a * cosines[i] - b * sines[i];
            v[i + half] = b * cosines[i] + a * sines[i];
        }
    }
}

// Products of one input whose matrices read it in the same form share one prepared copy.
void LmTransformer::prepare(const Product* products, int count, const float** prepared, Scratch& s) const
{
    for (int i = 0; i < count; ++i) {
        const Product& p = products[i];
        if (i > 0 && p.in == products[i - 1].in && sameLayout(*p.matrix, *products[i - 1].matrix)) {
            prepared[i] = prepared[i - 1];
        } else {
            m_kernels.prepare(*p.matrix, p.in, s.prepared[size_t(i)].data());
            prepared[i] = s.prepared[size_t(i)].data();
        }
    }
}

void LmTransformer::matvecs(std::initializer_list<Product> products, Scratch& s) const
{
    const Product* list = products.begin();
    const int count = int(products.size());
    const float* prepared[3];
    prepare(list, count, prepared, s);
    qint64 work = 0;
    s.blocks.clear();
    for (int i = 0; i < count; ++i) {
        const LmMatrix& m = *list[i].matrix;
        work += qint64(m.rows) * m.cols;
        appendBlocks(s.blocks, i, m.rows, m.bytes() / m.rows, m_pool->threadCount());
    }
    const int* blocks = s.blocks.data();
    m_pool->run(int(s.blocks.size() / 3), [&](int block, int) {
        const int* b = blocks + 3 * block;
        m_kernels.matvec(*list[b[0]].matrix, prepared[b[0]], list[b[0]].out, b[1], b[2]);
    }, work >= kSharedWork);
    for (const Product& p : products) addBias(p.out, p.matrix->bias, 1);
}

// out = silu(gate · in) × (up · in), the two products and the product of their results split
// by the same rows, so no step waits between them.
void LmTransformer::gatedMatvec(const LmMatrix& gate, const LmMatrix& up, const float* in, float* out, Scratch& s) const
{
    const Product pair[2] = {{&gate, in, out}, {&up, in, s.up.data()}};
    const float* prepared[2];
    prepare(pair, 2, prepared, s);
    s.blocks.clear();
    appendBlocks(s.blocks, 0, gate.rows, (gate.bytes() + up.bytes()) / gate.rows, m_pool->threadCount());
    const int* blocks = s.blocks.data();
    float* upOut = s.up.data();
    m_pool->run(int(s.blocks.size() / 3), [&](int block, int) {
        const int begin = blocks[3 * block + 1];
        const int end = blocks[3 * block + 2];
        m_kernels.matvec(gate, prepared[0], out, begin, end);
        m_kernels.matvec(up, prepared[1], upOut, begin, end);
        for (int r = begin; r < end; ++r) {
            const float g = out[r] + (gate.bias.empty() ? 0.0f : gate.bias[size_t(r)]);
            const float u = upOut[r] + (up.bias.empty() ? 0.0f : up.bias[size_t(r)]);
            out[r] = silu(g) * u;
        }
    }, qint64(gate.rows) * gate.cols >= kSharedWork);
}

// gate[i] = silu(gate[i]) × up[i], split between the threads when `shared`.
void LmTransformer::gatedUnits(float* gate, const float* up, size_t count, bool shared) const
{
    constexpr size_t kPiece = 4096;
    m_pool->run(int((count + kPiece - 1) / kPiece), [&](int piece, int) {
        const size_t end = std::min(count, size_t(piece + 1) * kPiece);
        for (size_t i = size_t(piece) * kPiece; i < end; ++i) gate[i] = silu(gate[i]) * up[i];
    }, shared);
}

void LmTransformer::multiply(const LmMatrix& m, const float* in, int tokens, float* out, Scratch& s) const
{
    const int blocks = (m.rows + kRowBlock - 1) / kRowBlock;
    m_pool->run(blocks, [&](int block, int worker) {
        const int r0 = block * kRowBlock;
        const int n = std::min(kRowBlock, m.rows - r0);
        float* rows = s.workerRows[size_t(worker)].data();
        m_kernels.decodeRows(m, r0, n, rows);
        m_kernels.multiplyRows(rows, n, m.cols, in, m.cols, tokens, out + r0, m.rows);
    }, qint64(m.rows) * m.cols * tokens >= kSharedWork);
    addBias(out, m.bias, tokens);
}

// When the tokens give every thread blocks enough, a block takes the query heads that share one
// key/value head, so the keys and values are read once for all of them; a single token (decoding)
// goes a head a block, which measured faster there than fewer, larger blocks. Each head is
// computed exactly as alone: the same products in the same order.
void LmTransformer::attend(int layer, int tokens, int firstPosition, LmKvCache& cache, Scratch& s) const
{
    const LmConfig& c = m_config;
    const int d = c.headDim;
    const int width = c.heads * d;
    const int group = c.heads / c.kvHeads;
    const int perToken = tokens * c.kvHeads;
    // At most kMostHeads heads a block, whatever the group: their running sums stay on the stack.
    constexpr int kMostHeads = 16;
    const int parts = perToken >= threadCount() ? (group + kMostHeads - 1) / kMostHeads : group;
    const int headsPerPart = (group + parts - 1) / parts;
    const float scale = float(1.0 / std::sqrt(double(d)));
    const size_t positions = size_t(firstPosition + tokens);
    for (auto& scores : s.workerScores)
        if (scores.size() < size_t(headsPerPart) * positions) scores.resize(size_t(headsPerPart) * positions);
    // Keys and values stream in this many positions ahead of their use.
    constexpr int kAhead = 8;
    const int rowBytes = d * int(sizeof(float));
    m_pool->run(perToken * parts, [&](int block, int worker) {
        const int t = block / (c.kvHeads * parts);
        const int kvh = block / parts % c.kvHeads;
        const int first = block % parts * headsPerPart;
        const int count = std::min(group, first + headsPerPart) - first;
        if (count <= 0) return;
        const int last = firstPosition + t;
        const size_t head0 = size_t(kvh) * group + size_t(first);
        const float* q = s.q.data() + size_t(t) * width + head0 * d;
        float* out = s.att.data() + size_t(t) * width + head0 * d;
        float* scores = s.workerScores[size_t(worker)].data();
        float top[kMostHeads];
        std::fill_n(top, count, -INFINITY);
        for (int j = 0; j <= last; ++j) {
            if (j + kAhead <= last) prefetch(cache.key(layer, j + kAhead) + size_t(kvh) * d, rowBytes);
            const float* key = cache.key(layer, j) + size_t(kvh) * d;
            for (int h = 0; h < count; ++h) {
                const float score = m_kernels.dot(q + size_t(h) * d, key, d) * scale;
                scores[size_t(h) * positions + size_t(j)] = score;
                top[h] = std::max(top[h], score);
            }
        }
        float sum[kMostHeads];
        for (int h = 0; h < count; ++h) {
            float* row = scores + size_t(h) * positions;
            float total = 0;
            for (int j = 0; j <= last; ++j) {
                row[j] = std::exp(row[j] - top[h]);
                total += row[j];
            }
            sum[h] = total;
        }
        std::fill_n(out, size_t(count) * d, 0.0f);
        for (int j = 0; j <= last; ++j) {
            if (j + kAhead <= last) prefetch(cache.value(layer, j + kAhead) + size_t(kvh) * d, rowBytes);
            const float* value = cache.value(layer, j) + size_t(kvh) * d;
            for (int h = 0; h < count; ++h) m_kernels.axpy(scores[size_t(h) * positions + size_t(j)], value, out + size_t(h) * d, d);
        }
        for (int h = 0; h < count; ++h) {
            const float inverse = 1.0f / sum[h];
            for (int i = 0; i < d; ++i) out[size_t(h) * d + i] *= inverse;
        }
    }, qint64(tokens) * c.heads * (firstPosition + tokens) * d >= kSharedWork);
}

void LmTransformer::runChunk(const int* tokens, int count, LmKvCache& cache, Scratch& s, bool batched, bool scores) const
{
    const LmConfig& c = m_config;
    const int hidden = c.hiddenSize;
    const int width = c.heads * c.headDim;
    const int kvWidth = c.kvHeads * c.headDim;
    const int first = cache.length();
    cache.reserve(first + count);
    for (int t = 0; t < count; ++t) embed(tokens[t], s.x.data() + size_t(t) * hidden);
    rotations(first, count, s);

    for (int l = 0; l < c.layers; ++l) {
        const Layer& L = m_layers[size_t(l)];
        for (int t = 0; t < count; ++t) rmsNorm(s.x.data() + size_t(t) * hidden, L.inputNorm, s.xn.data() + size_t(t) * hidden, hidden);
        if (batched) {
            multiply(L.q, s.xn.data(), count, s.q.data(), s);
            multiply(L.k, s.xn.data(), count, s.k.data(), s);
            multiply(L.v, s.xn.data(), count, s.v.data(), s);
        } else {
            matvecs({{&L.q, s.xn.data(), s.q.data()}, {&L.k, s.xn.data(), s.k.data()}, {&L.v, s.xn.data(), s.v.data()}}, s);
        }
        for (int t = 0; t < count; ++t) {
            float* q = s.q.data() + size_t(t) * width;
            float* k = s.k.data() + size_t(t) * kvWidth;
            if (!L.qNorm.empty()) {
                for (int h = 0; h < c.heads; ++h) rmsNorm(q + size_t(h) * c.headDim, L.qNorm, q + size_t(h) * c.headDim, c.headDim);
                for (int h = 0; h < c.kvHeads; ++h) rmsNorm(k + size_t(h) * c.headDim, L.kNorm, k + size_t(h) * c.headDim, c.headDim);
            }
            const float* rotation = s.rotations.data() + size_t(t) * size_t(c.headDim);
            rotate(q, c.heads, rotation);
            rotate(k, c.kvHeads, rotation);
            std::copy_n(k, kvWidth, cache.key(l, first + t));
            std::copy_n(s.v.data() + size_t(t) * kvWidth, kvWidth, cache.value(l, first + t));
        }
        attend(l, count, first, cache, s);

        if (batched)
            multiply(L.o, s.att.data(), count, s.xn.data(), s);
        else
            matvecs({{&L.o, s.att.data(), s.xn.data()}}, s);
        add(s.x.data(), s.xn.data(), size_t(count) * hidden);

        for (int t = 0; t < count; ++t) rmsNorm(s.x.data() + size_t(t) * hidden, L.postNorm, s.xn.data() + size_t(t) * hidden, hidden);
        if (batched) {
            multiply(L.gate, s.xn.data(), count, s.gate.data(), s);
            multiply(L.up, s.xn.data(), count, s.up.data(), s);
            const size_t cells = size_t(count) * size_t(c.intermediateSize);
            gatedUnits(s.gate.data(), s.up.data(), cells, qint64(cells) >= kSharedWork / 8);
        } else {
            gatedMatvec(L.gate, L.up, s.xn.data(), s.gate.data(), s);
        }
        if (batched)
            multiply(L.down, s.gate.data(), count, s.xn.data(), s);
        else
            matvecs({{&L.down, s.gate.data(), s.xn.data()}}, s);
        add(s.x.data(), s.xn.data(), size_t(count) * hidden);
    }
    cache.setLength(first + count);
    if (!scores) return;

    rmsNorm(s.x.data() + size_t(count - 1) * hidden, m_finalNorm, s.xn.data(), hidden);
    matvecs({{m_lmHead ? m_lmHead.get() : &m_embed, s.xn.data(), s.logits.data()}}, s);
}

const std::vector<float>& LmTransformer::prefill(const int* tokens, int count, LmKvCache& cache, Scratch& scratch) const
{
    for (int done = 0; done < count; done += kChunk) runChunk(tokens + done, std::min(kChunk, count - done), cache, scratch, true, done + kChunk >= count);
    return scratch.logits;
}

const std::vector<float>& LmTransformer::decode(int token, LmKvCache& cache, Scratch& scratch) const
{
    runChunk(&token, 1, cache, scratch, false, true);
    return scratch.logits;
}
