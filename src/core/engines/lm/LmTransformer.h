#pragma once

#include "engines/lm/LmConfig.h"
#include "engines/lm/LmMatrix.h"
#include "engines/lm/LmThreadPool.h"

#include <memory>
#include <vector>

class LmKvCache;
class LmWeights;
namespace LmKernels {
struct Table;
}

// The decoder stack of the llama, qwen2 and qwen3 families: RMSNorm, rotary positions (with
// "llama3" scaling), grouped-query attention, SwiGLU, Qwen3's per-head q/k norms, and tied or
// separate output embeddings. Prompt tokens run in batches; generated tokens one by one, each as
// one run of steps on the pool.
class LmTransformer {
    struct TokenSteps;

public:
    // Room one caller needs for its steps (not shared between threads).
    class Scratch {
    public:
        explicit Scratch(const LmTransformer& model);
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;

        // The threads generated tokens go on now (0 before the first).
        int decodeThreads() const { return steps.threads(); }

    private:
        friend class LmTransformer;
        std::vector<float> x, xn, q, k, v, att, gate, up, logits;
        std::vector<float> rotations;                  // cos, sin per frequency, per position of a chunk
        std::vector<std::vector<float>> prepared;      // one per product of a batch's step
        std::vector<int> blocks;                       // product, first row, end row: a step's split
        std::vector<std::vector<float>> workerRows;    // dequantized rows, per worker
        std::vector<std::vector<float>> workerScores;  // attention scores, per worker
        // A generated token's chunks, per worker, laid out as where they are kept.
        std::vector<std::vector<float>> workerOut;
        // A generated token's steps: the chunks of each, the rows of a chunk and of the step.
        std::vector<int> stepChunks, stepRows, stepRowCount;
        // What a generated token's step reads, in one of the rooms the steps hand out: the
        // prepared inputs of its products and where each product reads its own, or an attention
        // step's queries.
        struct StepInputs {
            std::vector<float> prepared[3];
            const float* in[3] = {};
        };
        std::vector<StepInputs> stepInputs;
        std::unique_ptr<TokenSteps> token;
        // Last, so it is gone first: a thread still in a chunk of the last token reads the rest.
        LmSteps steps;
    };

    // Binds every tensor the configuration calls for, checking shapes. Throws LmError.
    LmTransformer(const LmConfig& config, const LmWeights& weights, std::shared_ptr<LmThreadPool> pool,
                  const LmKernels::Table& kernels);
    ~LmTransformer();

    const LmConfig& config() const { return m_config; }
    LmKvCache newCache() const;
    // The bytes of weights one generated token reads.
    qint64 bytesPerToken() const;
    int threadCount() const;

    // Runs `count` prompt tokens after the cache's positions and appends them to it; gives the
    // scores of the next token after the last one. The cache must have room for them.
    const std::vector<float>& prefill(const int* tokens, int count, LmKvCache& cache, Scratch& scratch) const;
    // One generated token.
    const std::vector<float>& decode(int token, LmKvCache& cache, Scratch& scratch) const;

private:
    struct Layer {
        std::vector<float> inputNorm, postNorm, qNorm, kNorm;
        LmMatrix q, k, v, o, gate, up, down;
    };
    struct Product {
        const LmMatrix* matrix;
        const float* in;
        float* out;
    };

    const LmMatrix& outputMatrix() const;
    void embed(int token, float* out) const;
    void rmsNorm(const float* x, const std::vector<float>& weight, float* out, int n) const;
    void rotations(int firstPosition, int count, Scratch& s) const;
    void rotate(float* heads, int count, const float* rotation) const;
    void placeHeads(int layer, int t, int position, LmKvCache& cache, Scratch& s) const;
    void prepare(const Product* products, int count, const float** prepared, std::vector<float>* room) const;
    void prepareInputs(std::initializer_list<Product> products, Scratch::StepInputs& room) const;
    void layerInputs(int layer, Scratch& s, Scratch::StepInputs& room) const;
    void matvecs(std::initializer_list<Product> products, Scratch& s) const;
    void gatedUnits(float* gate, const float* up, size_t count, bool shared) const;
    void multiply(const LmMatrix& m, const float* in, int tokens, float* out, Scratch& s) const;
    void reserveScores(int heads, size_t positions, Scratch& s) const;
    void attendHeads(int layer, int t, int kvHead, int firstHead, int count, int firstPosition, size_t stride, int worker,
                     const float* queries, const LmKvCache& cache, Scratch& s, float* att) const;
    void attend(int layer, int tokens, int firstPosition, LmKvCache& cache, Scratch& s) const;
    void runChunk(const int* tokens, int count, LmKvCache& cache, Scratch& s, bool scores) const;

    LmConfig m_config;
    std::shared_ptr<LmThreadPool> m_pool;
    const LmKernels::Table& m_kernels;
    LmMatrix m_embed;
    std::unique_ptr<LmMatrix> m_lmHead;  // none: the embeddings serve
    std::vector<float> m_finalNorm;
    std::vector<Layer> m_layers;
    std::vector<double> m_inverseFrequencies;
};
