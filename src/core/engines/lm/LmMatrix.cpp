/*
 * Binds named tensors to a matrix description, refusing a wrong type or shape before any pointer
 * is stored. Weights, scales and biases are borrowed from the tensors' memory, so that memory must
 * outlive the matrix; only the additive bias is copied, converted to floats by lmVector().
 */
#include "engines/lm/LmMatrix.h"

#include "engines/lm/LmConfig.h"
#include "engines/lm/LmError.h"
#include "engines/lm/LmHalf.h"
#include "engines/lm/LmWeights.h"

namespace {

void expectShape(const LmTensor& t, std::vector<qint64> shape)
{
    if (t.shape != shape) {
        // A throwaway tensor, so that both shapes in the message are formatted by shapeText().
        LmTensor expected;
        expected.shape = shape;
        throw LmError(QStringLiteral("tensor \"%1\" has shape %2 where the configuration gives %3")
                          .arg(t.name, t.shapeText(), expected.shapeText()));
    }
}

void expectFloat(const LmTensor& t)
{
    if (!LmHalf::isFloat(t.dtype))
        throw LmError(QStringLiteral("tensor \"%1\" holds %2 values where floats belong").arg(t.name, t.dtypeName));
}

}  // namespace

qint64 LmMatrix::bytes() const
{
    const qint64 cells = qint64(rows) * cols;
    switch (format) {
    case Format::q4:
    case Format::q8: {
        const int scaleBytes = scaleType == LmDType::f32 ? 4 : 2;
        // The 2 counts a scale and a bias per group. For q4 with 2 rows, 64 columns, groups of 32
        // and 16-bit scales: 64 bytes of weights + 2 * 2 * 2 * 2 = 80.
        return cells * (format == Format::q4 ? 4 : 8) / 8 + 2 * qint64(rows) * groups() * scaleBytes;
    }
    case Format::bf16:
    case Format::f16: return cells * 2;
    case Format::f32: return cells * 4;
    }
    return 0;
}

LmMatrix LmMatrix::bind(const LmWeights& weights, const QString& path, int rows, int cols,
                        const std::optional<LmQuantization>& quantization, bool withBias)
{
    LmMatrix m;
    m.rows = rows;
    m.cols = cols;
    const LmTensor& w = weights.require(path + QStringLiteral(".weight"));
    const LmTensor* scales = weights.find(path + QStringLiteral(".scales"));
    // The presence of scales, not the configuration, decides the format: a layer stored without
    // them binds as plain floats even when `quantization` is set.
    if (scales) {
        if (!quantization)
            throw LmError(QStringLiteral("\"%1\" is quantized but the configuration names no quantization").arg(path));
        const LmTensor& biases = weights.require(path + QStringLiteral(".biases"));
        const int bits = quantization->bits;
        m.groupSize = quantization->groupSize;
        m.format = bits == 4 ? Format::q4 : Format::q8;
        // Comes before the shape checks, which rely on cols / groupSize being exact.
        if (cols % m.groupSize != 0)
            throw LmError(QStringLiteral("\"%1\": %2 columns do not split into groups of %3").arg(path).arg(cols).arg(m.groupSize));
        if (w.dtype != LmDType::u32)
            throw LmError(QStringLiteral("tensor \"%1\" holds %2 values where packed words belong").arg(w.name, w.dtypeName));
        // The stored shape counts 32-bit words, not values: 64 columns at 4 bits make 8 words a
        // row.
        expectShape(w, {rows, qint64(cols) * bits / 32});
        expectFloat(*scales);
        expectShape(*scales, {rows, cols / m.groupSize});
        expectShape(biases, {rows, cols / m.groupSize});
        // One scaleType describes both tensors, so they must agree; this also extends the float
        // check on the scales to the biases.
        if (biases.dtype != scales->dtype)
            throw LmError(QStringLiteral("\"%1\": scales and biases differ in type").arg(path));
        m.scales = scales->data;
        m.biases = biases.data;
        m.scaleType = scales->dtype;
    } else {
        expectFloat(w);
        expectShape(w, {rows, cols});
        // f32 can be the fallback because expectFloat() has already refused types that are not
        // floats.
        m.format = w.dtype == LmDType::bf16 ? Format::bf16 : w.dtype == LmDType::f16 ? Format::f16 : Format::f32;
    }
    m.weight = w.data;
    if (withBias) m.bias = lmVector(weights, path + QStringLiteral(".bias"), rows);
    return m;
}

std::vector<float> lmVector(const LmWeights& weights, const QString& name, int size)
{
    const LmTensor& t = weights.require(name);
    expectFloat(t);
    expectShape(t, {size});
    std::vector<float> out(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) out[static_cast<size_t>(i)] = LmHalf::load(t.dtype, t.data, i);
    return out;
}
