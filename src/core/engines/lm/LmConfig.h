#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// Affine group quantization of one matrix: each group of `groupSize` values along a row is
// stored as `bits`-bit integers q with a scale and a bias, value = scale × q + bias.
struct LmQuantization {
    int bits = 0;
    int groupSize = 0;
    bool operator==(const LmQuantization&) const = default;
};

// What "config.json" (and "generation_config.json") say about a model, checked for sense.
struct LmConfig {
    enum class Architecture { llama, qwen2, qwen3 };

    // "llama3" rope scaling: long wavelengths are slowed by `factor`, with a smooth band between.
    struct Llama3Rope {
        double factor = 1;
        double lowFreqFactor = 1;
        double highFreqFactor = 4;
        int originalMaxPositions = 8192;
    };

    Architecture architecture = Architecture::llama;
    int hiddenSize = 0;
    int layers = 0;
    int heads = 0;
    int kvHeads = 0;
    int headDim = 0;
    int intermediateSize = 0;
    int vocabSize = 0;
    int maxPositions = 0;
    double rmsNormEps = 1e-6;
    double ropeTheta = 10000;
    std::optional<Llama3Rope> llama3Rope;
    std::optional<bool> tieEmbeddings;  // none: tied unless the weights hold "lm_head"
    bool attentionBias = false;          // q, k, v (and o, except on qwen2) carry biases
    bool mlpBias = false;
    std::vector<int> eosTokenIds;

    // The quantization of the matrix at `modulePath` ("model.layers.0.mlp.down_proj"), none
    // when the configuration names none for it.
    std::optional<LmQuantization> quantizationFor(const QString& modulePath) const;

    // Throws LmError naming what is wrong (an unknown "model_type" among it).
    static LmConfig parse(const QByteArray& config, const std::optional<QByteArray>& generationConfig);

private:
    std::optional<LmQuantization> m_quantization;
    QHash<QString, std::optional<LmQuantization>> m_quantizationOverrides;
};
