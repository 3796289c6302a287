// The AVX-512 kernels for the quantized matrix–vector product of decoding, the step that reads
// every weight once per token, and for the float products of prompt batches. Everything else
// comes from the AVX2 table. Only this file is built
// for these instructions; LmKernels.cpp hands its table out only when the processor has them.
#include "engines/lm/LmKernels.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512DQ__)

#include "engines/lm/LmMatrix.h"

// GCC 12's 512-bit intrinsics start from deliberately undefined registers, which its flow
// analysis takes for uninitialised values.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstring>

namespace LmKernels {

const Table* avx2Table();  // LmKernelsAvx2.cpp

namespace {

// As in LmKernelsAvx2.cpp, this file calls no function of a shared header: the linker could keep
// the copy built here for processors without these instructions.

// 4-bit rows go in blocks of 128 values (sixteen words). Lane w of vector j of a block holds the
// value that nibble j of word w multiplies, so one shift turns sixteen words into their j-th
// values. A last partial block is padded with zeros; the group sums follow the padded values.
constexpr int kBlock = 128;

// The weights stream in from memory: asking for them this far ahead keeps more of them in flight
// than the processor's own prefetching does (a quarter more tokens/s on one core).
constexpr int kPrefetch = 4096;

int paddedCols(const LmMatrix& m) { return (m.cols + kBlock - 1) / kBlock * kBlock; }

bool isQ4(const LmMatrix& m) { return m.format == LmMatrix::Format::q4; }

bool isQuantized(const LmMatrix& m) { return m.format == LmMatrix::Format::q4 || m.format == LmMatrix::Format::q8; }

void prepare(const LmMatrix& m, const float* x, float* prepared)
{
    if (!isQuantized(m)) {
        avx2Table()->prepare(m, x, prepared);
        return;
    }
    int sumsAt = m.cols;
    if (isQ4(m)) {
        const int padded = paddedCols(m);
        for (int b = 0; b < padded; b += kBlock)
            for (int j = 0; j < 8; ++j)
                for (int w = 0; w < 16; ++w) {
                    const int k = b + w * 8 + j;
                    prepared[b + j * 16 + w] = k < m.cols ? x[k] : 0.0f;
                }
        sumsAt = padded;
    } else {
        std::memcpy(prepared, x, sizeof(float) * size_t(m.cols));
    }
    float* sums = prepared + sumsAt;
    const int groups = m.cols / m.groupSize;
    for (int g = 0; g < groups; ++g) {
        __m512 acc = _mm512_setzero_ps();
        for (int k = 0; k < m.groupSize; k += 16) acc = _mm512_add_ps(acc, _mm512_loadu_ps(x + g * m.groupSize + k));
        sums[g] = _mm512_reduce_add_ps(acc);
    }
    // The 4-bit rows read the sums sixteen at a time.
    for (int g = groups; g % 16 != 0; ++g) sums[g] = 0.0f;
}

inline float scalarBf16(const uchar* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    const uint32_t wide = uint32_t(v) << 16;
    float f;
    std::memcpy(&f, &wide, 4);
    return f;
}

// One scale or bias as a float.
template <LmDType S>
inline float scaleAt(const uchar* p, int64_t i)
{
    if constexpr (S == LmDType::bf16) {
        return scalarBf16(p + 2 * i);
    } else if constexpr (S == LmDType::f16) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return _cvtsh_ss(v);
    } else {
        float f;
        std::memcpy(&f, p + 4 * i, 4);
        return f;
    }
}

// Sixteen scales or biases from p as floats. Plain loads only: masked ones stall on weights
// streaming in from memory on some processors.
template <LmDType S>
inline __m512 loadScales16(const uchar* p)
{
    if constexpr (S == LmDType::bf16)
        return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))), 16));
    else if constexpr (S == LmDType::f16)
        return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    else
        return _mm512_loadu_ps(reinterpret_cast<const float*>(p));
}

// The bias of a group adds bias × (sum of the group's x): the row's share of it.
template <LmDType S>
inline float biasTerm(const uchar* biases, const float* sums, int groups)
{
    constexpr int bytes = S == LmDType::f32 ? 4 : 2;
    __m512 acc = _mm512_setzero_ps();
    int g = 0;
    for (; g + 16 <= groups; g += 16) acc = _mm512_fmadd_ps(loadScales16<S>(biases + g * bytes), _mm512_loadu_ps(sums + g), acc);
    float total = _mm512_reduce_add_ps(acc);
    for (; g < groups; ++g) total += scaleAt<S>(biases, g) * sums[g];
    return total;
}

// The scales or biases of groups [at, at + count) of a matrix holding `end` of them, count ≤ 16,
// as floats; the lanes past `count` are zero, whatever the next row holds. Sixteen are read at
// once unless that would run past the matrix's last group.
template <LmDType S>
inline __m512 loadGroups(const uchar* p, int64_t at, int count, int64_t end)
{
    constexpr int bytes = S == LmDType::f32 ? 4 : 2;
    if (at + 16 <= end) return _mm512_maskz_mov_ps(__mmask16((1u << count) - 1), loadScales16<S>(p + at * bytes));
    alignas(64) uchar copy[64] = {};
    std::memcpy(copy, p + at * bytes, size_t(count) * bytes);
    return loadScales16<S>(copy);
}

// Rows r0 … r0+R-1 over one block of 4-bit values: `lanes` words of each row from word `word`
// on (all sixteen but in a row's last block). Lane l of `groupOfLane` names the lane of `scale`
// that holds the group of that lane's word.
template <int R, bool Last>
inline void q4Block(const LmMatrix& m, const float* xb, int word, int lanes, __m512i groupOfLane, const __m512* scale,
                    __m512* acc, int r0)
{
    // vpermps reads only the low four bits of each lane: the nibble needs no mask.
    const __m512 values = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const int words = m.cols / 8;
    __m512i w[R];
    __m512 blk[R];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
        const uchar* at = m.weight + 4 * (int64_t(r0 + r) * words + word);
        w[r] = Last ? _mm512_maskz_loadu_epi32(__mmask16((1u << lanes) - 1), at) : _mm512_loadu_si512(at);
        // Left to itself the compiler folds this load into each of the eight shifts below: eight
        // reads of sixteen words that mostly straddle two cache lines cost more than all the
        // arithmetic (a third fewer GB/s on one core). The empty statement keeps one read.
        __asm__("" : "+v"(w[r]));
        _mm_prefetch(reinterpret_cast<const char*>(at) + kPrefetch, _MM_HINT_T0);
        blk[r] = _mm512_setzero_ps();
    }
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        const __m512 x = _mm512_loadu_ps(xb + j * 16);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const __m512 q = _mm512_permutexvar_ps(_mm512_srli_epi32(w[r], unsigned(4 * j)), values);
            blk[r] = _mm512_fmadd_ps(q, x, blk[r]);
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) acc[r] = _mm512_fmadd_ps(blk[r], _mm512_permutexvar_ps(groupOfLane, scale[r]), acc[r]);
}

// Each sixteen groups of a row cost one load of their scales and one of their biases; within
// them a block's scale per lane is one permute of those sixteen.
template <int R, LmDType S>
void q4Rows(const LmMatrix& m, const float* xp, float* y, int r0)
{
    const int groups = m.cols / m.groupSize;
    const int64_t end = int64_t(m.rows) * groups;
    const float* sums = xp + paddedCols(m);
    // Which of the sixteen groups lane w of a chunk's first block belongs to: its word covers
    // values w*8 … w*8+7. Each next block moves on by the groups a block holds.
    const unsigned groupShift = m.groupSize == 32 ? 2 : m.groupSize == 64 ? 3 : 4;
    const __m512i firstGroupOfLane =
        _mm512_srli_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), groupShift);
    const __m512i groupsPerBlock = _mm512_set1_epi32(kBlock / m.groupSize);
    // The scales and biases stream in beside the weights, as far ahead.
    constexpr int scaleBytes = S == LmDType::f32 ? 4 : 2;
    const int64_t ahead = int64_t(kPrefetch) * 2 / m.groupSize;
    __m512 acc[R];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) acc[r] = _mm512_setzero_ps();
    int word = 0;
    for (int g = 0; g < groups; g += 16) {
        const int count = groups - g < 16 ? groups - g : 16;
        const __m512 groupSums = _mm512_loadu_ps(sums + g);
        __m512 scale[R];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const int64_t at = int64_t(r0 + r) * groups + g;
            _mm_prefetch(reinterpret_cast<const char*>(m.scales + (at + ahead) * scaleBytes), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(m.biases + (at + ahead) * scaleBytes), _MM_HINT_T0);
            scale[r] = loadGroups<S>(m.scales, at, count, end);
            acc[r] = _mm512_fmadd_ps(loadGroups<S>(m.biases, at, count, end), groupSums, acc[r]);
        }
        const int chunkEnd = (g + count) * m.groupSize / 8;
        __m512i groupOfLane = firstGroupOfLane;
        for (; word + 16 <= chunkEnd; word += 16, groupOfLane = _mm512_add_epi32(groupOfLane, groupsPerBlock))
            q4Block<R, false>(m, xp + word * 8, word, 16, groupOfLane, scale, acc, r0);
        if (word < chunkEnd) {
            q4Block<R, true>(m, xp + word * 8, word, chunkEnd - word, groupOfLane, scale, acc, r0);
            word = chunkEnd;
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) y[r0 + r] = _mm512_reduce_add_ps(acc[r]);
}

template <int R, LmDType S>
void q8Rows(const LmMatrix& m, const float* x, float* y, int r0)
{
    constexpr int scaleBytes = S == LmDType::f32 ? 4 : 2;
    const int groups = m.cols / m.groupSize;
    const float* sums = x + m.cols;
    __m512 acc[R];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) acc[r] = _mm512_setzero_ps();
    for (int g = 0; g < groups; ++g) {
        __m512 blk[R];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) blk[r] = _mm512_setzero_ps();
        for (int k = g * m.groupSize; k < (g + 1) * m.groupSize; k += 16) {
            const __m512 xv = _mm512_loadu_ps(x + k);
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.weight + int64_t(r0 + r) * m.cols + k));
                blk[r] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(bytes)), xv, blk[r]);
            }
        }
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            acc[r] = _mm512_fmadd_ps(blk[r], _mm512_set1_ps(scaleAt<S>(m.scales, int64_t(r0 + r) * groups + g)), acc[r]);
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
        y[r0 + r] = _mm512_reduce_add_ps(acc[r]) + biasTerm<S>(m.biases + int64_t(r0 + r) * groups * scaleBytes, sums, groups);
}

template <int R, LmDType S>
void quantizedRows(const LmMatrix& m, const float* prepared, float* y, int r0)
{
    if (isQ4(m))
        q4Rows<R, S>(m, prepared, y, r0);
    else
        q8Rows<R, S>(m, prepared, y, r0);
}

template <int R>
void rows(const LmMatrix& m, const float* prepared, float* y, int r0)
{
    if (m.scaleType == LmDType::bf16)
        quantizedRows<R, LmDType::bf16>(m, prepared, y, r0);
    else if (m.scaleType == LmDType::f16)
        quantizedRows<R, LmDType::f16>(m, prepared, y, r0);
    else
        quantizedRows<R, LmDType::f32>(m, prepared, y, r0);
}

void matvec(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    if (!isQuantized(m)) {
        avx2Table()->matvec(m, prepared, y, rowBegin, rowEnd);
        return;
    }
    int r = rowBegin;
    for (; r + 4 <= rowEnd; r += 4) rows<4>(m, prepared, y, r);
    for (; r < rowEnd; ++r) rows<1>(m, prepared, y, r);
}

// R rows by T tokens over columns [k0, k1); one accumulator per pair, added to y after the first
// stretch, so each product sums in the same order whatever the number of tokens beside it.
template <int R, int T>
void block(const float* rows, int k, int k0, int k1, const float* x, int ldx, float* y, int ldy)
{
    __m512 acc[R][T];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 6
        for (int t = 0; t < T; ++t) acc[r][t] = _mm512_setzero_ps();
    const int end16 = k0 + ((k1 - k0) & ~15);
    for (int i = k0; i < end16; i += 16) {
        __m512 xv[T];
#pragma GCC unroll 6
        for (int t = 0; t < T; ++t) xv[t] = _mm512_loadu_ps(x + size_t(t) * ldx + i);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const __m512 rv = _mm512_loadu_ps(rows + size_t(r) * k + i);
#pragma GCC unroll 6
            for (int t = 0; t < T; ++t) acc[r][t] = _mm512_fmadd_ps(rv, xv[t], acc[r][t]);
        }
    }
    for (int r = 0; r < R; ++r)
        for (int t = 0; t < T; ++t) {
            float s = _mm512_reduce_add_ps(acc[r][t]);
            for (int i = end16; i < k1; ++i) s += rows[size_t(r) * k + i] * x[size_t(t) * ldx + i];
            float& out = y[size_t(t) * ldy + r];
            out = k0 == 0 ? s : out + s;
        }
}

// Columns are taken a stretch at a time, so the rows' and the tokens' stretches stay in cache
// while every pair of them is multiplied.
constexpr int kStretch = 512;

void multiplyRows(const float* rows, int rowCount, int k, const float* x, int ldx, int tokens, float* y, int ldy)
{
    for (int k0 = 0; k0 < k; k0 += kStretch) {
        const int k1 = k0 + kStretch < k ? k0 + kStretch : k;
        int r = 0;
        for (; r + 4 <= rowCount; r += 4) {
            int t = 0;
            for (; t + 6 <= tokens; t += 6)
                block<4, 6>(rows + size_t(r) * k, k, k0, k1, x + size_t(t) * ldx, ldx, y + size_t(t) * ldy + r, ldy);
            for (; t + 2 <= tokens; t += 2)
                block<4, 2>(rows + size_t(r) * k, k, k0, k1, x + size_t(t) * ldx, ldx, y + size_t(t) * ldy + r, ldy);
            for (; t < tokens; ++t)
                block<4, 1>(rows + size_t(r) * k, k, k0, k1, x + size_t(t) * ldx, ldx, y + size_t(t) * ldy + r, ldy);
        }
        for (; r < rowCount; ++r)
            for (int t = 0; t < tokens; ++t)
                block<1, 1>(rows + size_t(r) * k, k, k0, k1, x + size_t(t) * ldx, ldx, y + size_t(t) * ldy + r, ldy);
    }
}

const Table& table()
{
    static const Table t = [] {
        Table out = *avx2Table();
        out.name = "avx512";
        out.prepare = prepare;
        out.matvec = matvec;
        out.multiplyRows = multiplyRows;
        return out;
    }();
    return t;
}

}  // namespace

const Table* avx512Table() { return avx2Table() ? &table() : nullptr; }

}  // namespace LmKernels

#else

namespace LmKernels {
const Table* avx512Table() { return nullptr; }
}  // namespace LmKernels

#endif
