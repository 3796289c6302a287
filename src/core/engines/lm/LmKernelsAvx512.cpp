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
// The scales and biases of the groups a row reaches a little later, from byte `at` of each.
inline void prefetchGroups(const LmMatrix& m, int64_t at)
{
    _mm_prefetch(reinterpret_cast<const char*>(m.scales + at), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(m.biases + at), _MM_HINT_T0);
}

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
            prefetchGroups(m, (at + ahead) * scaleBytes);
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

// Where the integer form of 4-bit inputs is written, the flag saying so: past anything the
// float form writes.
constexpr float kIntegerForm = 3.0f;

float& formFlag(const LmMatrix& m, float* prepared) { return prepared[preparedFloats(m) - 1]; }

// Blocks of 64 values in the integer form only within these magnitudes, as in the AVX2 table.
constexpr float kLeastIntegerBlock = 8.27180613e-25f;  // 2^-80
constexpr float kMostIntegerValue = 1.26765060e30f;    // 2^100

// The integer rows go faster than the float ones, so their weights are asked for further ahead:
// with long rows (a few KiB, four read side by side) 4 KiB ahead lands mostly in rows already
// being read, and the products of such rows measured faster on one core this way.
constexpr int kIntegerPrefetch = 12288;

int unitSize(const LmMatrix& m) { return m.groupSize < 64 ? m.groupSize : 64; }
int roundUp16(int n) { return (n + 15) / 16 * 16; }

// For 4-bit rows of whole blocks of 128 values, x as 16-bit integers: each value divided by the
// step of its block of 64 (the block's largest magnitude ÷ 32767) and rounded, as the AVX2 table
// rounds it. Lane l of vector j of a block holds the value nibble j of 16-bit half l multiplies,
// so a row's nibbles are multiplied and summed exactly in integers, a word to a lane;
// each block then costs one conversion and one product with its scales times the steps. After
// the integers: the step of each scale unit (a group, or a block of 64 in groups of 128), then
// the group sums, each padded to sixteen. Returns false, writing nothing, where the float form
// serves.
bool prepareIntegers(const LmMatrix& m, const float* x, float* prepared)
{
    if (!isQ4(m) || m.cols % kBlock != 0) return false;
    const int halves = m.cols / 64;
    const __m512 most = _mm512_set1_ps(kMostIntegerValue);
    float steps[320];
    if (halves > 320) return false;
    for (int b = 0; b < halves; ++b) {
        __m512 top = _mm512_setzero_ps();
        __mmask16 wild = 0;
        for (int k = 0; k < 64; k += 16) {
            const __m512 a = _mm512_abs_ps(_mm512_loadu_ps(x + b * 64 + k));
            wild |= _mm512_cmp_ps_mask(a, most, _CMP_NLT_UQ);
            top = _mm512_max_ps(top, a);
        }
        if (wild) return false;
        const float largest = _mm512_reduce_max_ps(top);
        if (largest > 0 && largest < kLeastIntegerBlock) return false;
        steps[b] = largest / 32767.0f;
    }
    const __m512i most16 = _mm512_set1_epi32(32767), least16 = _mm512_set1_epi32(-32767);
    // Picks lanes j, j+4, … of two vectors of 32 values into the low 16 lanes.
    __m512i pick[4];
    for (int j = 0; j < 4; ++j) {
        alignas(64) int16_t idx[32];
        for (int i = 0; i < 32; ++i) idx[i] = int16_t(i < 16 ? (i < 8 ? j + 4 * i : 32 + j + 4 * (i - 8)) : 0);
        pick[j] = _mm512_load_si512(idx);
    }
    __m512i* out = reinterpret_cast<__m512i*>(prepared);
    for (int b = 0; b < m.cols / kBlock; ++b) {
        __m512i values[4];  // 32 values each, in order
        for (int v = 0; v < 4; ++v) {
            __m256i half[2];
            for (int h = 0; h < 2; ++h) {
                const int k = b * kBlock + v * 32 + h * 16;
                const float step = steps[k / 64];
                const __m512 inverse = _mm512_set1_ps(step > 0 ? 1.0f / step : 0.0f);
                __m512i q = _mm512_cvtps_epi32(_mm512_mul_ps(_mm512_loadu_ps(x + k), inverse));
                q = _mm512_max_epi32(_mm512_min_epi32(q, most16), least16);
                half[h] = _mm512_cvtepi32_epi16(q);
            }
            values[v] = _mm512_inserti64x4(_mm512_castsi256_si512(half[0]), half[1], 1);
        }
        for (int j = 0; j < 4; ++j) {
            const __m512i low = _mm512_permutex2var_epi16(values[0], pick[j], values[1]);
            const __m512i high = _mm512_permutex2var_epi16(values[2], pick[j], values[3]);
            _mm512_storeu_si512(out + b * 4 + j, _mm512_inserti64x4(low, _mm512_castsi512_si256(high), 1));
        }
    }
    const int units = m.cols / unitSize(m), groups = m.cols / m.groupSize;
    float* unitSteps = prepared + m.cols / 2;
    for (int u = 0; u < roundUp16(units); ++u) unitSteps[u] = u < units ? steps[u * unitSize(m) / 64] : 0.0f;
    float* sums = unitSteps + roundUp16(units);
    for (int g = 0; g < groups; ++g) {
        __m512 acc = _mm512_setzero_ps();
        for (int k = 0; k < m.groupSize; k += 16) acc = _mm512_add_ps(acc, _mm512_loadu_ps(x + g * m.groupSize + k));
        sums[g] = _mm512_reduce_add_ps(acc);
    }
    for (int g = groups; g < roundUp16(groups); ++g) sums[g] = 0.0f;
    return true;
}

void prepareIntegerForm(const LmMatrix& m, const float* x, float* prepared)
{
    if (prepareIntegers(m, x, prepared)) {
        formFlag(m, prepared) = kIntegerForm;
        return;
    }
    prepare(m, x, prepared);
    formFlag(m, prepared) = 0.0f;
}

#pragma GCC push_options
#pragma GCC target("avx512vnni")

// sum + the products of a's and b's 16-bit pairs, each lane summing its two: one instruction with
// VNNI, two without. The sums are exact either way, so both compute the same bits. (GCC keeps
// both intrinsics opaque: the two are never fused into the VNNI instruction.)
template <bool Vnni>
inline __m512i addPairProducts(__m512i sum, __m512i a, __m512i b)
{
    if constexpr (Vnni)
        return _mm512_dpwssd_epi32(sum, a, b);
    else
        return _mm512_add_epi32(sum, _mm512_madd_epi16(a, b));
}

// Rows r0 … r0+R-1 against the integer form, in groups of G. Each sixteen scale units of a row
// cost one load of their scales, one product with their steps, and one load of the biases of
// their groups; within them a block's scale per lane is one permute of those sixteen.
template <int R, int G, LmDType S, bool Vnni>
void q4RowsIntegers(const LmMatrix& m, const float* xp, float* y, int r0)
{
    constexpr int U = G < 64 ? G : 64;
    constexpr int scaleBytes = S == LmDType::f32 ? 4 : 2;
    const int groups = m.cols / G, units = m.cols / U, words = m.cols / 8;
    const int64_t end = int64_t(m.rows) * groups;
    const __m512i* xi = reinterpret_cast<const __m512i*>(xp);
    const float* unitSteps = xp + m.cols / 2;
    const float* sums = unitSteps + roundUp16(units);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Lane p of a block sums word p: values 8p … 8p+7 of the block.
    const __m512i firstUnitOfLane = _mm512_srli_epi32(lanes, U == 32 ? 2 : 3);
    const __m512i unitsPerBlock = _mm512_set1_epi32(kBlock / U);
    const __m512i halfOfLane = _mm512_srli_epi32(lanes, 1);
    const __m512i low = _mm512_set1_epi16(0x000F);
    const int64_t ahead = int64_t(kIntegerPrefetch) * 2 / G;
    __m512 acc[R];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) acc[r] = _mm512_setzero_ps();
    for (int u = 0; u < units; u += 16) {
        const int count = units - u < 16 ? units - u : 16;
        const int g = u * U / G, groupCount = G == 128 ? (count + 1) / 2 : count;
        const __m512 steps = _mm512_loadu_ps(unitSteps + u);
        const __m512 groupSums = _mm512_maskz_loadu_ps(__mmask16((1u << groupCount) - 1), sums + g);
        __m512 scale[R];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const int64_t at = int64_t(r0 + r) * groups + g;
            prefetchGroups(m, (at + ahead) * scaleBytes);
            __m512 s = loadGroups<S>(m.scales, at, groupCount, end);
            if constexpr (G == 128) s = _mm512_permutexvar_ps(halfOfLane, s);
            scale[r] = _mm512_mul_ps(s, steps);
            acc[r] = _mm512_fmadd_ps(loadGroups<S>(m.biases, at, groupCount, end), groupSums, acc[r]);
        }
        __m512i unitOfLane = firstUnitOfLane;
        const int firstBlock = u * U / kBlock, endBlock = (u + count) * U / kBlock;
        for (int b = firstBlock; b < endBlock; ++b, unitOfLane = _mm512_add_epi32(unitOfLane, unitsPerBlock)) {
            const __m512i x0 = _mm512_loadu_si512(xi + 4 * b), x1 = _mm512_loadu_si512(xi + 4 * b + 1);
            const __m512i x2 = _mm512_loadu_si512(xi + 4 * b + 2), x3 = _mm512_loadu_si512(xi + 4 * b + 3);
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                const uchar* at = m.weight + 4 * (int64_t(r0 + r) * words + b * 16);
                __m512i w = _mm512_loadu_si512(at);
                // One read of the block, not one folded into each of the operations below.
                __asm__("" : "+v"(w));
                _mm_prefetch(reinterpret_cast<const char*>(at) + kIntegerPrefetch, _MM_HINT_T0);
                // Each lane's sum is exact: at most 8 × 15 × 32767.
                __m512i sum = _mm512_madd_epi16(_mm512_and_si512(w, low), x0);
                sum = addPairProducts<Vnni>(sum, _mm512_and_si512(_mm512_srli_epi16(w, 4), low), x1);
                sum = addPairProducts<Vnni>(sum, _mm512_and_si512(_mm512_srli_epi16(w, 8), low), x2);
                sum = addPairProducts<Vnni>(sum, _mm512_srli_epi16(w, 12), x3);
                acc[r] = _mm512_fmadd_ps(_mm512_cvtepi32_ps(sum), _mm512_permutexvar_ps(unitOfLane, scale[r]), acc[r]);
            }
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) y[r0 + r] = _mm512_reduce_add_ps(acc[r]);
}

template <int G, LmDType S, bool Vnni>
void q4MatvecIntegers(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    int r = rowBegin;
    for (; r + 4 <= rowEnd; r += 4) q4RowsIntegers<4, G, S, Vnni>(m, prepared, y, r);
    for (; r < rowEnd; ++r) q4RowsIntegers<1, G, S, Vnni>(m, prepared, y, r);
}

template <LmDType S, bool Vnni>
void q4MatvecIntegers(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    if (m.groupSize == 32)
        q4MatvecIntegers<32, S, Vnni>(m, prepared, y, rowBegin, rowEnd);
    else if (m.groupSize == 64)
        q4MatvecIntegers<64, S, Vnni>(m, prepared, y, rowBegin, rowEnd);
    else
        q4MatvecIntegers<128, S, Vnni>(m, prepared, y, rowBegin, rowEnd);
}

template <bool Vnni>
void matvecIntegers(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    if (!isQ4(m) || prepared[preparedFloats(m) - 1] != kIntegerForm) {
        matvec(m, prepared, y, rowBegin, rowEnd);
        return;
    }
    if (m.scaleType == LmDType::bf16)
        q4MatvecIntegers<LmDType::bf16, Vnni>(m, prepared, y, rowBegin, rowEnd);
    else if (m.scaleType == LmDType::f16)
        q4MatvecIntegers<LmDType::f16, Vnni>(m, prepared, y, rowBegin, rowEnd);
    else
        q4MatvecIntegers<LmDType::f32, Vnni>(m, prepared, y, rowBegin, rowEnd);
}

#pragma GCC pop_options

const Table& table()
{
    static const Table t = [] {
        Table out = *avx2Table();
        out.name = "avx512";
        out.prepare = prepareIntegerForm;
        out.matvec = matvecIntegers<false>;
        out.multiplyRows = multiplyRows;
        return out;
    }();
    return t;
}

const Table& vnniTable()
{
    static const Table t = [] {
        Table out = table();
        out.name = "avx512vnni";
        out.matvec = matvecIntegers<true>;
        return out;
    }();
    return t;
}

}  // namespace

const Table* avx512Table() { return avx2Table() ? &table() : nullptr; }
const Table* avx512VnniTable() { return avx2Table() ? &vnniTable() : nullptr; }

}  // namespace LmKernels

#else

namespace LmKernels {
const Table* avx512Table() { return nullptr; }
const Table* avx512VnniTable() { return nullptr; }
}  // namespace LmKernels

#endif
