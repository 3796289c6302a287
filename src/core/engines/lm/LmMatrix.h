#pragma once

#include "engines/lm/LmTensor.h"

#include <QString>

#include <optional>
#include <vector>

class LmWeights;
struct LmQuantization;

// A weight matrix of `rows` × `cols` as stored: affine-quantized (4 or 8 bits, packed into
// little-endian 32-bit words, first value in the lowest bits, with a scale and a bias per group
// of a row) or plain 16/32-bit floats. The bytes stay where the weights file holds them.
struct LmMatrix {
    enum class Format : quint8 { q4, q8, bf16, f16, f32 };

    Format format = Format::f32;
    int rows = 0;
    int cols = 0;
    int groupSize = 0;
    const uchar* weight = nullptr;
    const uchar* scales = nullptr;  // rows × cols / groupSize
    const uchar* biases = nullptr;
    LmDType scaleType = LmDType::bf16;
    std::vector<float> bias;  // added to products; empty when the layer has none

    bool quantized() const { return format == Format::q4 || format == Format::q8; }
    int groups() const { return quantized() ? cols / groupSize : 0; }
    // The bytes a product with the matrix reads.
    qint64 bytes() const;

    // The matrix "<path>.weight" (with "<path>.scales" and "<path>.biases" when quantized, and
    // "<path>.bias" when `withBias`), checked against the expected shape and `quantization`.
    // Throws LmError naming the tensor.
    static LmMatrix bind(const LmWeights& weights, const QString& path, int rows, int cols,
                         const std::optional<LmQuantization>& quantization, bool withBias);
};

// A vector tensor (a norm's weights) of `size` floats, converted. Throws LmError.
std::vector<float> lmVector(const LmWeights& weights, const QString& name, int size);
