#pragma once

#include <cstddef>

struct LmMatrix;

// The inner loops of the runtime, in a portable form and an AVX2/FMA form chosen at run time.
// Within one table every dot product is summed in one fixed order whatever the batch it is part
// of, so a token gives the same numbers alone or among others.
namespace LmKernels {

struct Table {
    const char* name;
    // Writes the form of `x` (m.cols floats) that `matvec` reads: at most preparedFloats(m).
    void (*prepare)(const LmMatrix& m, const float* x, float* prepared);
    // y[r] = row r · x for r in [rowBegin, rowEnd); the matrix's bias is not added.
    void (*matvec)(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd);
    // Rows [row, row + count) as floats, row after row.
    void (*decodeRows)(const LmMatrix& m, int row, int count, float* out);
    // y[t * ldy + r] = rows[r] · x[t * ldx] over k values, for r < rowCount and t < tokens.
    void (*multiplyRows)(const float* rows, int rowCount, int k, const float* x, int ldx, int tokens, float* y, int ldy);
    float (*dot)(const float* a, const float* b, int n);
    // y += a · x
    void (*axpy)(float a, const float* x, float* y, int n);
    // out[j] = dot(q, rows + j · stride, n) for j < count, each summed as dot sums it.
    void (*dots)(const float* q, const float* rows, size_t stride, int count, int n, float* out);
    // y = the sum over j < count of weights[j] · (rows + j · stride), from zero and in the order of
    // j, each term added as axpy adds it.
    void (*weightedSum)(const float* weights, const float* rows, size_t stride, int count, int n, float* y);
};

// Asks for the `bytes` from p on, a line at a time.
inline void prefetch(const void* p, std::ptrdiff_t bytes)
{
    for (std::ptrdiff_t b = 0; b < bytes; b += 64) __builtin_prefetch(static_cast<const char*>(p) + b);
}

// The kernels over rows at a stride (dots, weightedSum) ask for the row this many ahead of the
// one they read.
constexpr int kRowsAhead = 8;
inline void prefetchRow(const float* row, int n) { prefetch(row, std::ptrdiff_t(n) * std::ptrdiff_t(sizeof(float))); }

// Room of at least `floats` floats for the calling thread, kept for its next call.
float* threadScratch(size_t floats);

// The floats `prepare` may write for `m`.
size_t preparedFloats(const LmMatrix& m);

const Table& portable();
// The AVX2/FMA/F16C table; null when the processor lacks one of them.
const Table* avx2();
// The AVX-512 table (F, BW, VL, DQ on top of AVX2): the quantized products of decoding and the
// float products of prompt batches in 512-bit lanes, the rest as in the AVX2 table; null when the
// processor lacks one of them. Its 4-bit products take inputs rounded to 16-bit integers per
// block of 64 (as the AVX2 table rounds them) and sum them exactly in integers.
const Table* avx512();
// The AVX-512 table with those integer sums in VNNI's single instructions: the same bits, fewer
// instructions; null without VNNI.
const Table* avx512Vnni();
// The fastest table the processor runs.
const Table& best();

}  // namespace LmKernels
