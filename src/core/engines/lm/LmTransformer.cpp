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

using LmKernels::prefetch;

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
// A generated token's products go in chunks of about this share of a thread's rows, within
// these bounds: enough that threads done with their own rows help with others', few enough that
// claiming them costs little.
constexpr qint64 kChunksPerShare = 8;
constexpr qint64 kLeastChunkBytes = 8 << 10;
constexpr qint64 kMostChunkBytes = 32 << 10;
// A thread done with its share of a step's products asks for this much of its share of the
// next step's while the others finish: about what it streams in the microseconds that takes.
constexpr qint64 kAheadBytes = 64 << 10;
// At most this many heads go in one attention block, whatever the group: their running sums stay
// on the stack.
constexpr int kMostHeads = 16;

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

// y[r] += bias[r] for r in [begin, end), when there is a bias.
void addBias(float* y, const std::vector<float>& bias, int begin, int end)
{
    if (!bias.empty()) add(y + begin, bias.data() + begin, size_t(end - begin));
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

// The bytes of one row's scales, and of its biases.
qint64 groupRowBytes(const LmMatrix& m) { return m.quantized() ? qint64(m.groups()) * (m.scaleType == LmDType::f32 ? 4 : 2) : 0; }

// The bytes of one row's weights.
qint64 weightRowBytes(const LmMatrix& m) { return m.bytes() / m.rows - 2 * groupRowBytes(m); }

// Asks for the scales and biases of rows [begin, end).
void prefetchGroups(const LmMatrix& m, int begin, int end)
{
    const qint64 groupBytes = groupRowBytes(m);
    if (groupBytes == 0) return;
    prefetch(m.scales + begin * groupBytes, (end - begin) * groupBytes);
    prefetch(m.biases + begin * groupBytes, (end - begin) * groupBytes);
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
    const size_t widestOut = std::max({attention + 2 * kv, attention, size_t(c.hiddenSize), 2 * size_t(c.intermediateSize),
                                       size_t(model.outputMatrix().rows)});
    workerOut.assign(size_t(workers), std::vector<float>(widestOut));
    // An attention step's queries go in its room's first input, which o's input fits too.
    stepInputs.resize(size_t(LmSteps::inputRooms(workers)));
    for (StepInputs& room : stepInputs)
        for (std::vector<float>& in : room.prepared) in.resize(preparedSize);

    // Rows of `bytes` weights in all split in chunks of a whole number of fours (the kernels'
    // rows go four at a time from a chunk's first), so each thread's share has a few.
    auto split = [&](int rows, qint64 bytes) {
        const qint64 rowBytes = std::max<qint64>(1, bytes / std::max(1, rows));
        const qint64 target = std::clamp<qint64>(bytes / (qint64(workers) * kChunksPerShare), kLeastChunkBytes, kMostChunkBytes);
        const int chunkRows = std::max(4, roundUp(int(target / rowBytes), 4));
        stepRows.push_back(chunkRows);
        stepRowCount.push_back(rows);
        stepChunks.push_back((rows + chunkRows - 1) / chunkRows);
    };
    for (const Layer& l : model.m_layers) {
        split(l.q.rows + l.k.rows + l.v.rows, l.q.bytes() + l.k.bytes() + l.v.bytes());
        stepRows.push_back(1);  // a head a chunk
        stepRowCount.push_back(c.heads);
        stepChunks.push_back(c.heads);
        split(l.o.rows, l.o.bytes());
        split(l.gate.rows, l.gate.bytes() + l.up.bytes());
        split(l.down.rows, l.down.bytes());
    }
    split(model.outputMatrix().rows, model.outputMatrix().bytes());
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

// A thread still in a chunk of a token reads the weights.
LmTransformer::~LmTransformer() { m_pool->settle(); }

LmKvCache LmTransformer::newCache() const { return LmKvCache(m_config.layers, m_config.kvHeads * m_config.headDim); }

int LmTransformer::threadCount() const { return m_pool->threadCount(); }

qint64 LmTransformer::bytesPerToken() const
{
    qint64 total = outputMatrix().bytes();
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
    // Eight running sums, value i in sum i % 8, added in one fixed order at the end: the same
    // result from any build, without one long chain of dependent additions.
    double lanes[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j) lanes[j] += double(x[i + j]) * x[i + j];
    for (int j = 0; i < n; ++i, ++j) lanes[j] += double(x[i]) * x[i];
    const double squares = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    const float scale = float(1.0 / std::sqrt(squares / n + m_config.rmsNormEps));
    for (i = 0; i < n; ++i) out[i] = x[i] * scale * weight[size_t(i)];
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
void LmTransformer::prepare(const Product* products, int count, const float** prepared, std::vector<float>* room) const
{
    for (int i = 0; i < count; ++i) {
        const Product& p = products[i];
        if (i > 0 && p.in == products[i - 1].in && sameLayout(*p.matrix, *products[i - 1].matrix)) {
            prepared[i] = prepared[i - 1];
        } else {
            m_kernels.prepare(*p.matrix, p.in, room[i].data());
            prepared[i] = room[i].data();
        }
    }
}

void LmTransformer::matvecs(std::initializer_list<Product> products, Scratch& s) const
{
    const Product* list = products.begin();
    const int count = int(products.size());
    const float* prepared[3];
    prepare(list, count, prepared, s.prepared.data());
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

// Heads [firstHead, firstHead + count) of key/value head `kvHead` (at most kMostHeads) for token
// `t` of the batch, whose position is firstPosition + t, with their scores `stride` apart in the
// worker's room: each head is computed exactly as alone, the same products in the same order.
void LmTransformer::attendHeads(int layer, int t, int kvHead, int firstHead, int count, int firstPosition, size_t stride,
                                int worker, const float* queries, const LmKvCache& cache, Scratch& s, float* att) const
{
    const LmConfig& c = m_config;
    const int d = c.headDim;
    const int width = c.heads * d;
    const int group = c.heads / c.kvHeads;
    const float scale = float(1.0 / std::sqrt(double(d)));
    const int last = firstPosition + t;
    const size_t positions = stride;
    const size_t rowStride = size_t(cache.width());
    const size_t head0 = size_t(kvHead) * group + size_t(firstHead);
    const float* q = queries + size_t(t) * width + head0 * d;
    float* out = att + size_t(t) * width + head0 * d;
    float* scores = s.workerScores[size_t(worker)].data();
    const float* keys = cache.key(layer, 0) + size_t(kvHead) * d;
    const float* values = cache.value(layer, 0) + size_t(kvHead) * d;
    float sum[kMostHeads];
    for (int h = 0; h < count; ++h) {
        float* row = scores + size_t(h) * positions;
        m_kernels.dots(q + size_t(h) * d, keys, rowStride, last + 1, d, row);
        float top = -INFINITY;
        for (int j = 0; j <= last; ++j) {
            row[j] *= scale;
            top = std::max(top, row[j]);
        }
        float total = 0;
        for (int j = 0; j <= last; ++j) {
            row[j] = std::exp(row[j] - top);
            total += row[j];
        }
        sum[h] = total;
        m_kernels.weightedSum(row, values, rowStride, last + 1, d, out + size_t(h) * d);
    }
    for (int h = 0; h < count; ++h) {
        const float inverse = 1.0f / sum[h];
        for (int i = 0; i < d; ++i) out[size_t(h) * d + i] *= inverse;
    }
}

// Room in every worker's scores for `heads` heads over `positions` positions.
void LmTransformer::reserveScores(int heads, size_t positions, Scratch& s) const
{
    for (auto& scores : s.workerScores)
        if (scores.size() < size_t(heads) * positions) scores.resize(size_t(heads) * positions);
}

// When the tokens give every thread blocks enough, a block takes the query heads that share one
// key/value head, so the keys and values come from memory once for all of them; a single token
// goes a head a block, which measured faster there than fewer, larger blocks.
void LmTransformer::attend(int layer, int tokens, int firstPosition, LmKvCache& cache, Scratch& s) const
{
    const LmConfig& c = m_config;
    const int group = c.heads / c.kvHeads;
    const int perToken = tokens * c.kvHeads;
    const int parts = perToken >= threadCount() ? (group + kMostHeads - 1) / kMostHeads : group;
    const int headsPerPart = (group + parts - 1) / parts;
    reserveScores(headsPerPart, size_t(firstPosition + tokens), s);
    m_pool->run(perToken * parts, [&](int block, int worker) {
        const int t = block / (c.kvHeads * parts);
        const int kvh = block / parts % c.kvHeads;
        const int first = block % parts * headsPerPart;
        const int count = std::min(group, first + headsPerPart) - first;
        if (count > 0)
            attendHeads(layer, t, kvh, first, count, firstPosition, size_t(firstPosition + tokens), worker, s.q.data(), cache, s,
                        s.att.data());
    }, qint64(tokens) * c.heads * (firstPosition + tokens) * c.headDim >= kSharedWork);
}

void LmTransformer::runChunk(const int* tokens, int count, LmKvCache& cache, Scratch& s, bool scores) const
{
    const LmConfig& c = m_config;
    const int hidden = c.hiddenSize;
    const int first = cache.length();
    cache.reserve(first + count);
    for (int t = 0; t < count; ++t) embed(tokens[t], s.x.data() + size_t(t) * hidden);
    rotations(first, count, s);

    for (int l = 0; l < c.layers; ++l) {
        const Layer& L = m_layers[size_t(l)];
        for (int t = 0; t < count; ++t) rmsNorm(s.x.data() + size_t(t) * hidden, L.inputNorm, s.xn.data() + size_t(t) * hidden, hidden);
        multiply(L.q, s.xn.data(), count, s.q.data(), s);
        multiply(L.k, s.xn.data(), count, s.k.data(), s);
        multiply(L.v, s.xn.data(), count, s.v.data(), s);
        for (int t = 0; t < count; ++t) placeHeads(l, t, first + t, cache, s);
        attend(l, count, first, cache, s);

        multiply(L.o, s.att.data(), count, s.xn.data(), s);
        add(s.x.data(), s.xn.data(), size_t(count) * hidden);

        for (int t = 0; t < count; ++t) rmsNorm(s.x.data() + size_t(t) * hidden, L.postNorm, s.xn.data() + size_t(t) * hidden, hidden);
        multiply(L.gate, s.xn.data(), count, s.gate.data(), s);
        multiply(L.up, s.xn.data(), count, s.up.data(), s);
        const size_t cells = size_t(count) * size_t(c.intermediateSize);
        gatedUnits(s.gate.data(), s.up.data(), cells, qint64(cells) >= kSharedWork / 8);
        multiply(L.down, s.gate.data(), count, s.xn.data(), s);
        add(s.x.data(), s.xn.data(), size_t(count) * hidden);
    }
    cache.setLength(first + count);
    if (!scores) return;

    rmsNorm(s.x.data() + size_t(count - 1) * hidden, m_finalNorm, s.xn.data(), hidden);
    matvecs({{m_lmHead ? m_lmHead.get() : &m_embed, s.xn.data(), s.logits.data()}}, s);
}

// Token t's query and key heads normed (Qwen3) and rotated to their position, and its key and
// value stored in the cache there.
void LmTransformer::placeHeads(int layer, int t, int position, LmKvCache& cache, Scratch& s) const
{
    const LmConfig& c = m_config;
    const Layer& L = m_layers[size_t(layer)];
    const int kvWidth = c.kvHeads * c.headDim;
    float* q = s.q.data() + size_t(t) * size_t(c.heads * c.headDim);
    float* k = s.k.data() + size_t(t) * kvWidth;
    if (!L.qNorm.empty()) {
        for (int h = 0; h < c.heads; ++h) rmsNorm(q + size_t(h) * c.headDim, L.qNorm, q + size_t(h) * c.headDim, c.headDim);
        for (int h = 0; h < c.kvHeads; ++h) rmsNorm(k + size_t(h) * c.headDim, L.kNorm, k + size_t(h) * c.headDim, c.headDim);
    }
    const float* rotation = s.rotations.data() + size_t(t) * size_t(c.headDim);
    rotate(q, c.heads, rotation);
    rotate(k, c.kvHeads, rotation);
    std::copy_n(k, kvWidth, cache.key(layer, position));
    std::copy_n(s.v.data() + size_t(t) * kvWidth, kvWidth, cache.value(layer, position));
}

// A generated token as one run of steps on the pool, five a layer and the output projection:
//   q, k and v   the rows of the three products;       tail: the heads placed
//   attention    a head a chunk;                       tail: o's input
//   o            its rows, added to the residual;      tail: the norm, gate and up's input
//   gate and up  the same rows of both and their gated units;  tail: down's input
//   down         its rows, added to the residual;      tail: the next layer's input
//   output       the scores' rows.
// Each chunk adds the biases of its own rows, and o's and down's are added to the residual as
// they are kept: a tail runs on one thread while the others wait.
// A chunk's rows go through the kernels four at a time from its first row, as when a product
// runs whole, and every head and sum is computed alone in its fixed order: the scores do not
// depend on which thread took which chunk, nor on how many threads computed it. A chunk goes into
// its thread's room in the scratch and is copied out by the first to finish, so a thread that
// finishes it late (or in a later token) writes only its own room; it reads its step's inputs
// (the prepared inputs of its products, an attention step's queries) from the input room the
// tail before wrote, which no tail writes again while it is in there. The object lives as long
// as the scratch: such a thread may still call it.
struct LmTransformer::TokenSteps final : LmSteps::Work {
    TokenSteps(const LmTransformer& model, Scratch& s) : t(model), s(s) {}

    static constexpr int kPerLayer = 5;
    enum Kind { qkv, attention, o, gateUp, down };
    struct Part {
        const LmMatrix* matrix;
        int product;     // its place in the step: which input it reads
        int begin, end;  // rows
    };

    // Attention reads the cache, which the caller may grow or free once the token is done; the
    // products read only the weights and this scratch.
    bool mayOutlive(int step) const override { return step / kPerLayer == t.m_config.layers || Kind(step % kPerLayer) != attention; }

    // Into the worker's room, at the places keep() copies from; alone, where they are kept.
    void chunk(int step, int chunk, int worker, bool alone, int inputs) override
    {
        const Scratch::StepInputs& in = s.stepInputs[size_t(inputs)];
        const int layer = step / kPerLayer;
        const int begin = chunk * s.stepRows[size_t(step)];
        const int end = std::min(s.stepRowCount[size_t(step)], begin + s.stepRows[size_t(step)]);
        const LmKernels::Table& k = t.m_kernels;
        float* room = s.workerOut[size_t(worker)].data();
        if (layer == t.m_config.layers) {
            float* out = alone ? s.logits.data() : room;
            k.matvec(t.outputMatrix(), in.in[0], out, begin, end);
            addBias(out, t.outputMatrix().bias, begin, end);
            return;
        }
        const Layer& L = t.m_layers[size_t(layer)];
        switch (Kind(step % kPerLayer)) {
        case qkv: {
            float* const kept[3] = {s.q.data(), s.k.data(), s.v.data()};
            Part p[3];
            const int count = parts(step, chunk, p);
            for (int i = 0; i < count; ++i) {
                float* out = alone ? kept[p[i].product] : room + qkvOffset(L, p[i].product);
                k.matvec(*p[i].matrix, in.in[p[i].product], out, p[i].begin, p[i].end);
                addBias(out, p[i].matrix->bias, p[i].begin, p[i].end);
            }
            break;
        }
        case attention: {
            const int group = t.m_config.heads / t.m_config.kvHeads;
            t.attendHeads(layer, 0, chunk / group, chunk % group, 1, position, size_t(position + 1), worker, in.prepared[0].data(),
                          *cache, s, alone ? s.att.data() : room);
            break;
        }
        case o:
        case down: {
            const LmMatrix& m = Kind(step % kPerLayer) == o ? L.o : L.down;
            float* out = alone ? s.xn.data() : room;
            k.matvec(m, in.in[0], out, begin, end);
            addBias(out, m.bias, begin, end);
            if (alone) add(s.x.data() + begin, out + begin, size_t(end - begin));
            break;
        }
        case gateUp: {
            float* gate = alone ? s.gate.data() : room;
            float* up = alone ? s.up.data() : room + L.gate.rows;
            k.matvec(L.gate, in.in[0], gate, begin, end);
            k.matvec(L.up, in.in[1], up, begin, end);
            for (int r = begin; r < end; ++r) {
                const float g = gate[r] + (L.gate.bias.empty() ? 0.0f : L.gate.bias[size_t(r)]);
                const float u = up[r] + (L.up.bias.empty() ? 0.0f : L.up.bias[size_t(r)]);
                gate[r] = silu(g) * u;
            }
            break;
        }
        }
    }

    // Where q, k and v's rows lie in a worker's room: one after the other.
    static int qkvOffset(const Layer& L, int product) { return product == 0 ? 0 : product == 1 ? L.q.rows : L.q.rows + L.k.rows; }

    void keep(int step, int chunk, int worker) override
    {
        const int layer = step / kPerLayer;
        const int begin = chunk * s.stepRows[size_t(step)];
        const int end = std::min(s.stepRowCount[size_t(step)], begin + s.stepRows[size_t(step)]);
        const float* room = s.workerOut[size_t(worker)].data();
        auto copy = [](const float* from, float* to, int first, int last) { std::copy(from + first, from + last, to + first); };
        if (layer == t.m_config.layers) {
            copy(room, s.logits.data(), begin, end);
            return;
        }
        const Layer& L = t.m_layers[size_t(layer)];
        switch (Kind(step % kPerLayer)) {
        case qkv: {
            float* const outs[3] = {s.q.data(), s.k.data(), s.v.data()};
            Part p[3];
            const int count = parts(step, chunk, p);
            for (int i = 0; i < count; ++i) copy(room + qkvOffset(L, p[i].product), outs[p[i].product], p[i].begin, p[i].end);
            break;
        }
        case attention: {
            const int d = t.m_config.headDim;
            copy(room, s.att.data(), chunk * d, (chunk + 1) * d);
            break;
        }
        case o:
        case down: add(s.x.data() + begin, room + begin, size_t(end - begin)); break;
        case gateUp: copy(room, s.gate.data(), begin, end); break;
        }
    }

    // The products chunk `chunk` of product step `step` runs, with their rows, in order; returns
    // how many (at most three).
    int parts(int step, int chunk, Part* out) const
    {
        const int layer = step / kPerLayer;
        const int begin = chunk * s.stepRows[size_t(step)];
        const int end = std::min(s.stepRowCount[size_t(step)], begin + s.stepRows[size_t(step)]);
        if (layer == t.m_config.layers) {
            out[0] = {&t.outputMatrix(), 0, begin, end};
            return 1;
        }
        const Layer& L = t.m_layers[size_t(layer)];
        switch (Kind(step % kPerLayer)) {
        case qkv: {
            // The rows of q, then k, then v, as one range.
            int count = 0, from = 0, product = 0;
            for (const LmMatrix* m : {&L.q, &L.k, &L.v}) {
                const int b = std::max(begin - from, 0), e = std::min(end - from, m->rows);
                if (b < e) out[count++] = {m, product, b, e};
                from += m->rows;
                ++product;
            }
            return count;
        }
        case attention: return 0;
        case o: out[0] = {&L.o, 0, begin, end}; return 1;
        case gateUp:
            out[0] = {&L.gate, 0, begin, end};
            out[1] = {&L.up, 1, begin, end};
            return 2;
        case down: out[0] = {&L.down, 0, begin, end}; return 1;
        }
        return 0;
    }

    // Pieces of 1 KiB of weights, up to kAheadBytes from the first chunk on; a chunk's scales and
    // biases with its first piece. An attention step's: the keys and then the values its heads
    // read, which the weights streamed since the last token have pushed out of the caches.
    bool ahead(int step, int chunk, int end, int piece) override
    {
        constexpr qint64 kPiece = 1 << 10;
        qint64 offset = qint64(piece) * kPiece;
        if (offset >= kAheadBytes) return false;
        if (step / kPerLayer < t.m_config.layers && Kind(step % kPerLayer) == attention)
            return aheadOfAttention(step / kPerLayer, chunk, end, piece, kPiece);
        for (int c = chunk; c < end; ++c) {
            Part p[3];
            const int count = parts(step, c, p);
            if (count == 0) return false;
            for (int i = 0; i < count; ++i) {
                const LmMatrix& m = *p[i].matrix;
                const qint64 rowBytes = weightRowBytes(m);
                const qint64 bytes = (p[i].end - p[i].begin) * rowBytes;
                if (offset < bytes) {
                    if (offset == 0) prefetchGroups(m, p[i].begin, p[i].end);
                    prefetch(m.weight + p[i].begin * rowBytes + offset, std::min(kPiece, bytes - offset));
                    return true;
                }
                offset -= bytes;
            }
        }
        return false;
    }

    // Piece `piece` of the keys, then the values, of heads [chunk, end) at the positions before
    // this one (the qkv step's tail places this one's): a few positions' rows of one key/value
    // head, which all its query heads read.
    bool aheadOfAttention(int layer, int chunk, int end, int piece, qint64 pieceBytes) const
    {
        const int group = t.m_config.heads / t.m_config.kvHeads;
        const int d = t.m_config.headDim;
        const int rows = std::max(1, int(pieceBytes / (qint64(d) * qint64(sizeof(float)))));
        const int half = (position + rows - 1) / rows;  // pieces of one head's keys, and of its values
        for (int kvHead = chunk / group; kvHead <= (end - 1) / group; ++kvHead, piece -= 2 * half) {
            if (piece >= 2 * half) continue;
            const bool values = piece >= half;
            const int first = (values ? piece - half : piece) * rows, last = std::min(position, first + rows);
            for (int j = first; j < last; ++j) {
                const float* row = values ? cache->value(layer, j) : cache->key(layer, j);
                LmKernels::prefetchRow(row + size_t(kvHead) * size_t(d), d);
            }
            return true;
        }
        return false;
    }

    void start(int inputs) override { t.layerInputs(0, s, s.stepInputs[size_t(inputs)]); }

    void tail(int step, int inputs) override
    {
        const int layer = step / kPerLayer;
        const int hidden = t.m_config.hiddenSize;
        if (layer == t.m_config.layers) return;
        const Layer& L = t.m_layers[size_t(layer)];
        Scratch::StepInputs& next = s.stepInputs[size_t(inputs)];
        switch (Kind(step % kPerLayer)) {
        case qkv:
            t.placeHeads(layer, 0, position, *cache, s);
            std::copy_n(s.q.data(), size_t(t.m_config.heads) * size_t(t.m_config.headDim), next.prepared[0].data());
            break;
        case attention: t.prepareInputs({{&L.o, s.att.data(), nullptr}}, next); break;
        case o:
            t.rmsNorm(s.x.data(), L.postNorm, s.xn.data(), hidden);
            t.prepareInputs({{&L.gate, s.xn.data(), nullptr}, {&L.up, s.xn.data(), nullptr}}, next);
            break;
        case gateUp: t.prepareInputs({{&L.down, s.gate.data(), nullptr}}, next); break;
        case down: t.layerInputs(layer + 1, s, next); break;
        }
    }

    const LmTransformer& t;
    Scratch& s;
    // The token's: set before each run.
    LmKvCache* cache = nullptr;
    int position = 0;
};

LmTransformer::Scratch::~Scratch() = default;

const LmMatrix& LmTransformer::outputMatrix() const { return m_lmHead ? *m_lmHead : m_embed; }

// Prepares the inputs of `products` into the scratch's own room, shared where one form serves
// two, for the steps that follow.
void LmTransformer::prepareInputs(std::initializer_list<Product> products, Scratch::StepInputs& room) const
{
    prepare(products.begin(), int(products.size()), room.in, room.prepared);
}

// The normed residual and its prepared forms for layer `layer`'s q, k and v, or for the output
// projection after the last layer.
void LmTransformer::layerInputs(int layer, Scratch& s, Scratch::StepInputs& room) const
{
    const int hidden = m_config.hiddenSize;
    if (layer == m_config.layers) {
        rmsNorm(s.x.data(), m_finalNorm, s.xn.data(), hidden);
        prepareInputs({{&outputMatrix(), s.xn.data(), nullptr}}, room);
        return;
    }
    const Layer& L = m_layers[size_t(layer)];
    rmsNorm(s.x.data(), L.inputNorm, s.xn.data(), hidden);
    prepareInputs({{&L.q, s.xn.data(), nullptr}, {&L.k, s.xn.data(), nullptr}, {&L.v, s.xn.data(), nullptr}}, room);
}

const std::vector<float>& LmTransformer::prefill(const int* tokens, int count, LmKvCache& cache, Scratch& scratch) const
{
    for (int done = 0; done < count; done += kChunk) runChunk(tokens + done, std::min(kChunk, count - done), cache, scratch, done + kChunk >= count);
    return scratch.logits;
}

const std::vector<float>& LmTransformer::decode(int token, LmKvCache& cache, Scratch& s) const
{
    const int position = cache.length();
    cache.reserve(position + 1);
    embed(token, s.x.data());
    rotations(position, 1, s);
    reserveScores(1, size_t(position + 1), s);
    if (!s.token) s.token = std::make_unique<TokenSteps>(*this, s);
    s.token->cache = &cache;
    s.token->position = position;
    s.steps.run(m_pool, s.stepChunks.data(), int(s.stepChunks.size()), *s.token);
    cache.setLength(position + 1);
    return s.logits;
}
