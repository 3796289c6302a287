// The portable kernels and the choice between tables.
#include "engines/lm/LmKernels.h"

#include "engines/lm/LmHalf.h"
#include "engines/lm/LmMatrix.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace LmKernels {

const Table* avx2Table();    // LmKernelsAvx2.cpp, built for AVX2
const Table* avx512Table();      // LmKernelsAvx512.cpp, built for AVX-512
const Table* avx512VnniTable();  // the same file

namespace {

// The index counts 32-bit words, not bytes. The copy lets p have any alignment.
uint32_t word(const uchar* p, int64_t i)
{
    uint32_t w;
    std::memcpy(&w, p + 4 * i, 4);
    return w;
}

// Group sums of x after x itself, so the bias of a group costs one product.
void prepareNatural(const LmMatrix& m, const float* x, float* prepared)
{
    std::memcpy(prepared, x, sizeof(float) * size_t(m.cols));
    float* sums = prepared + m.cols;
    for (int g = 0; g < m.groups(); ++g) {
        float s = 0;
        for (int k = 0; k < m.groupSize; ++k) s += x[g * m.groupSize + k];
        sums[g] = s;
    }
}

// For quantized rows, the sum of (scale × q + bias) × x over a group is split into scale × sum(q ×
// x) + bias × sum(x), and the second sum was already stored by prepareNatural. With scale 0.5,
// bias -1, q = 2, 4 and x = 1, 3 this gives 0.5 × 14 - 4 = 3, the same as 0 × 1 + 1 × 3.
float rowDot(const LmMatrix& m, int r, const float* prepared)
{
    const float* x = prepared;
    float sum = 0;
    switch (m.format) {
    case LmMatrix::Format::q4:
    case LmMatrix::Format::q8: {
        const int bits = m.format == LmMatrix::Format::q4 ? 4 : 8;
        // A word holds eight 4-bit values (mask 15) or four 8-bit ones (mask 255).
        const int perWord = 32 / bits;
        const uint32_t mask = (1u << bits) - 1;
        const int64_t wordsPerRow = int64_t(m.cols) / perWord;
        const float* sums = prepared + m.cols;
        for (int g = 0; g < m.groups(); ++g) {
            float q = 0;
            // Steps by whole words, so a group must fill whole words; otherwise its last word
            // would also bring in values of the next group.
            for (int k = g * m.groupSize; k < (g + 1) * m.groupSize; k += perWord) {
                const uint32_t w = word(m.weight, r * wordsPerRow + k / perWord);
                // The lowest bits hold the first value: in a 4-bit word 0x21, value 0 is 1 and
                // value 1 is 2.
                for (int j = 0; j < perWord; ++j) q += float((w >> (bits * j)) & mask) * x[k + j];
            }
            // Scales and biases lie row after row, one per group: with 4 groups a row, group 1 of
            // row 2 is at 9.
            const int64_t at = int64_t(r) * m.groups() + g;
            sum += LmHalf::load(m.scaleType, m.scales, at) * q + LmHalf::load(m.scaleType, m.biases, at) * sums[g];
        }
        return sum;
    }
    case LmMatrix::Format::bf16:
        for (int k = 0; k < m.cols; ++k) sum += LmHalf::load(LmDType::bf16, m.weight, int64_t(r) * m.cols + k) * x[k];
        return sum;
    case LmMatrix::Format::f16:
        for (int k = 0; k < m.cols; ++k) sum += LmHalf::load(LmDType::f16, m.weight, int64_t(r) * m.cols + k) * x[k];
        return sum;
    case LmMatrix::Format::f32:
        for (int k = 0; k < m.cols; ++k) sum += LmHalf::load(LmDType::f32, m.weight, int64_t(r) * m.cols + k) * x[k];
        return sum;
    }
    return sum;
}

// y is indexed by the row's number in the matrix, not from rowBegin, so calls with disjoint ranges
// can share one y and one prepared input.
void matvec(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    for (int r = rowBegin; r < rowEnd; ++r) y[r] = rowDot(m, r, prepared);
}

void decodeRows(const LmMatrix& m, int row, int count, float* out)
{
    for (int r = row; r < row + count; ++r, out += m.cols) {
        switch (m.format) {
        case LmMatrix::Format::q4:
        case LmMatrix::Format::q8: {
            const int bits = m.format == LmMatrix::Format::q4 ? 4 : 8;
            const int perWord = 32 / bits;
            const uint32_t mask = (1u << bits) - 1;
            const int64_t wordsPerRow = int64_t(m.cols) / perWord;
            for (int k = 0; k < m.cols; ++k) {
                // For k = 10 at 4 bits this is word 1 of the row, and the value sits 10 % 8 × 4 =
                // 8 bits up.
                const uint32_t w = word(m.weight, r * wordsPerRow + k / perWord);
                const int64_t at = int64_t(r) * m.groups() + k / m.groupSize;
                out[k] = LmHalf::load(m.scaleType, m.scales, at) * float((w >> (bits * (k % perWord))) & mask) +
                         LmHalf::load(m.scaleType, m.biases, at);
            }
            break;
        }
        case LmMatrix::Format::bf16:
        case LmMatrix::Format::f16:
        case LmMatrix::Format::f32: {
            const LmDType t = m.format == LmMatrix::Format::bf16  ? LmDType::bf16
                              : m.format == LmMatrix::Format::f16 ? LmDType::f16
                                                                   : LmDType::f32;
            for (int k = 0; k < m.cols; ++k) out[k] = LmHalf::load(t, m.weight, int64_t(r) * m.cols + k);
            break;
        }
        }
    }
}

// Adds strictly from left to right. multiplyRows and dots both call this, which keeps their
// results equal to a lone product.
float dot(const float* a, const float* b, int n)
{
    float s = 0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

void multiplyRows(const float* rows, int rowCount, int k, const float* x, int ldx, int tokens, float* y, int ldy)
{
    // Widening to size_t before multiplying keeps large offsets from overflowing int.
    for (int t = 0; t < tokens; ++t)
        for (int r = 0; r < rowCount; ++r) y[size_t(t) * ldy + r] = dot(rows + size_t(r) * k, x + size_t(t) * ldx, k);
}

void axpy(float a, const float* x, float* y, int n)
{
    for (int i = 0; i < n; ++i) y[i] += a * x[i];
}

void dots(const float* q, const float* rows, size_t stride, int count, int n, float* out)
{
    for (int j = 0; j < count; ++j) {
        // The bound keeps the request within the rows: with 10 rows, only j = 0 and 1 ask ahead,
        // for rows 8 and 9.
        if (j + kRowsAhead < count) prefetchRow(rows + size_t(j + kRowsAhead) * stride, n);
        out[j] = dot(q, rows + size_t(j) * stride, n);
    }
}

void weightedSum(const float* weights, const float* rows, size_t stride, int count, int n, float* y)
{
    // Cleared first because axpy adds to what is there; a count of zero therefore leaves y all
    // zeros.
    std::fill_n(y, n, 0.0f);
    for (int j = 0; j < count; ++j) {
        if (j + kRowsAhead < count) prefetchRow(rows + size_t(j + kRowsAhead) * stride, n);
        axpy(weights[j], rows + size_t(j) * stride, y, n);
    }
}

// Filled by position, so the order must follow the fields of Table.
const Table kPortable{"portable", prepareNatural, matvec, decodeRows, multiplyRows, dot, axpy, dots, weightedSum};

}  // namespace

// Each thread has a single buffer, so two calls on one thread share the same memory, and a larger
// request may move it and leave earlier pointers dangling. Old contents are not cleared.
float* threadScratch(size_t floats)
{
    thread_local std::vector<float> buffer;
    if (buffer.size() < floats) buffer.resize(floats);
    return buffer.data();
}

// The AVX-512 table pads 4-bit rows to whole blocks of 128 values and their group sums to a
// multiple of sixteen; the AVX2 table keeps a flag after the sums; the AVX-512 tables keep their
// own in the last float, past them.
size_t preparedFloats(const LmMatrix& m) { return size_t(m.cols + 127) / 128 * 128 + size_t(m.groups() + 16) / 16 * 16 + 16; }

const Table& portable() { return kPortable; }

const Table* avx2()
{
#if defined(__x86_64__) || defined(__i386__)
    // Worked out on the first call and kept. F16C is read from CPUID leaf 1, and a processor
    // without that leaf counts as lacking it.
    static const bool supported = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        const bool f16c = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C);
        return f16c && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    // Still null on a capable processor when the table's file was built without these
    // instructions.
    return supported ? avx2Table() : nullptr;
#else
    return nullptr;
#endif
}

const Table* avx512()
{
#if defined(__x86_64__) || defined(__i386__)
    // The processor check also asks whether the system saves the 512-bit registers.
    static const bool supported = avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    return supported ? avx512Table() : nullptr;
#else
    return nullptr;
#endif
}

const Table* avx512Vnni()
{
#if defined(__x86_64__) || defined(__i386__)
    // Asking avx512() first means VNNI alone is not enough: the whole chain of checks below it,
    // and the AVX-512 table itself, must be there too.
    static const bool supported = avx512() && __builtin_cpu_supports("avx512vnni");
    return supported ? avx512VnniTable() : nullptr;
#else
    return nullptr;
#endif
}

// Tries the tables from most to least demanding. Each null falls through to the next, and the
// portable table ends the chain, so there is a table to return on any processor.
const Table& best()
{
    if (const Table* fastest = avx512Vnni()) return *fastest;
    if (const Table* faster = avx512()) return *faster;
    const Table* fast = avx2();
    return fast ? *fast : kPortable;
}

}  // namespace LmKernels
