// The AVX2/FMA/F16C kernels. Only this file is built for those instructions; LmKernels.cpp hands
// its table out only when the processor has them.
#include "engines/lm/LmKernels.h"

#if defined(__AVX2__) && defined(__FMA__) && defined(__F16C__)

#include "engines/lm/LmMatrix.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace LmKernels {

namespace {

inline float hsum(__m256 v)
{
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}

inline __m256 loadBf16(const uchar* p)
{
    const __m256i wide = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_castsi256_ps(_mm256_slli_epi32(wide, 16));
}

inline __m256 loadF16(const uchar* p) { return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }

inline float scalarBf16(const uchar* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    const uint32_t wide = uint32_t(v) << 16;
    float f;
    std::memcpy(&f, &wide, 4);
    return f;
}

inline float scalarF16(const uchar* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return _cvtsh_ss(v);
}

// n values of a bf16, f16 or f32 array as floats.
void toFloats(LmDType type, const uchar* p, int n, float* out)
{
    int i = 0;
    switch (type) {
    case LmDType::bf16:
        for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, loadBf16(p + 2 * i));
        for (; i < n; ++i) out[i] = scalarBf16(p + 2 * i);
        break;
    case LmDType::f16:
        for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, loadF16(p + 2 * i));
        for (; i < n; ++i) out[i] = scalarF16(p + 2 * i);
        break;
    default: std::memcpy(out, p, sizeof(float) * size_t(n)); break;
    }
}

// Functions of shared headers would be built here for AVX2 too, and the linker may keep either
// copy; so this file calls none: it has its own helpers and takes its scratch from LmKernels.cpp.
float* scratch(size_t floats) { return threadScratch(floats); }

int groupsOf(const LmMatrix& m)
{
    return m.format == LmMatrix::Format::q4 || m.format == LmMatrix::Format::q8 ? m.cols / m.groupSize : 0;
}

float dotAvx(const float* a, const float* b, int n)
{
    __m256 acc = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) acc = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc);
    float s = hsum(acc);
    for (; i < n; ++i) s += a[i] * b[i];
    return s;
}

void axpyAvx(float a, const float* x, float* y, int n)
{
    const __m256 va = _mm256_set1_ps(a);
    int i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, _mm256_fmadd_ps(va, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    for (; i < n; ++i) y[i] += a * x[i];
}

void dotsAvx(const float* q, const float* rows, size_t stride, int count, int n, float* out)
{
    int j = 0;
    // Four rows side by side, each summed as dotAvx sums it: their chains of additions overlap.
    for (; j + 4 <= count; j += 4) {
        const float* r[4];
        for (int k = 0; k < 4; ++k) {
            r[k] = rows + size_t(j + k) * stride;
            if (j + k + kRowsAhead < count) prefetchRow(r[k] + size_t(kRowsAhead) * stride, n);
        }
        __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256 x = _mm256_loadu_ps(q + i);
            for (int k = 0; k < 4; ++k) acc[k] = _mm256_fmadd_ps(x, _mm256_loadu_ps(r[k] + i), acc[k]);
        }
        for (int k = 0; k < 4; ++k) {
            float s = hsum(acc[k]);
            for (int t = i; t < n; ++t) s += q[t] * r[k][t];
            out[j + k] = s;
        }
    }
    for (; j < count; ++j) {
        if (j + kRowsAhead < count) prefetchRow(rows + size_t(j + kRowsAhead) * stride, n);
        out[j] = dotAvx(q, rows + size_t(j) * stride, n);
    }
}

// y in registers, 32 values at a time, while every row adds its share: each value gets the same
// products in the same order as from axpyAvx row after row.
void weightedSumAvx(const float* weights, const float* rows, size_t stride, int count, int n, float* y)
{
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        for (int j = 0; j < count; ++j) {
            const float* row = rows + size_t(j) * stride + i;
            if (j + kRowsAhead < count) prefetchRow(row + size_t(kRowsAhead) * stride, 32);
            const __m256 w = _mm256_set1_ps(weights[j]);
            for (int k = 0; k < 4; ++k) acc[k] = _mm256_fmadd_ps(w, _mm256_loadu_ps(row + 8 * k), acc[k]);
        }
        for (int k = 0; k < 4; ++k) _mm256_storeu_ps(y + i + 8 * k, acc[k]);
    }
    if (i == n) return;
    std::fill(y + i, y + n, 0.0f);
    for (int j = 0; j < count; ++j) axpyAvx(weights[j], rows + size_t(j) * stride + i, y + i, n - i);
}

// The lowest normal float: below it, scaling a value by a power of two may drop its low bits.
constexpr float kLeastNormal = 1.17549435e-38f;

// The sums of x over each group, so the bias of a group costs one product.
void groupSums(const LmMatrix& m, const float* x, float* sums)
{
    for (int g = 0; g < groupsOf(m); ++g) {
        __m256 acc = _mm256_setzero_ps();
        for (int k = 0; k + 8 <= m.groupSize; k += 8) acc = _mm256_add_ps(acc, _mm256_loadu_ps(x + g * m.groupSize + k));
        sums[g] = hsum(acc);
    }
}

// Blocks of 64 values in the 16-bit form: bigger values than this, NaN or infinity, take the float
// form, as do blocks whose largest value is so small that a group's scale times the block's step
// would leave the normal range.
constexpr float kLeastIntegerBlock = 8.27180613e-25f;  // 2^-80
constexpr float kMostIntegerValue = 1.26765060e30f;    // 2^100

// For 4-bit rows whose inputs allow it, x is kept per block of 64 values as 16-bit integers: each
// value divided by the block's step (its largest magnitude ÷ 32767) and rounded. The rows'
// nibbles are multiplied by them and summed exactly in integers (vpmaddwd); each group's sum then
// costs one conversion and one product with the group's scale times the step. The rounding moves
// each value by at most 2^-16 of its block's largest (bf16 inputs would move it by 2^-9 of
// itself), and a block is rounded alike on every thread. Lane l of vector j holds the value that
// nibble j of 16-bit half l of the block's words multiplies: the nibble is taken in place by a
// mask, its power of sixteen taken out of the exact integer sums after. After the integers: each
// scale unit's step (a group's, or a block's in groups of 128); the group sums; 2 for this form.
// Returns false, writing nothing, where the float form serves.
bool prepareIntegers(const LmMatrix& m, const float* x, float* prepared)
{
    const int blocks = m.format == LmMatrix::Format::q4 ? m.cols / 64 : 0;
    if (blocks == 0) return false;
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 most = _mm256_set1_ps(kMostIntegerValue);
    float steps[160];
    float* step = blocks <= 160 ? steps : scratch(size_t(blocks));
    for (int b = 0; b < blocks; ++b) {
        __m256 top = _mm256_setzero_ps(), wild = _mm256_setzero_ps();
        for (int k = 0; k < 64; k += 8) {
            const __m256 a = _mm256_and_ps(_mm256_loadu_ps(x + b * 64 + k), magnitude);
            wild = _mm256_or_ps(wild, _mm256_cmp_ps(a, most, _CMP_NLT_UQ));
            top = _mm256_max_ps(top, a);
        }
        if (_mm256_movemask_ps(wild) != 0) return false;
        __m128 t = _mm_max_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1));
        t = _mm_max_ps(t, _mm_movehl_ps(t, t));
        t = _mm_max_ss(t, _mm_shuffle_ps(t, t, 1));
        const float largest = _mm_cvtss_f32(t);
        if (largest > 0 && largest < kLeastIntegerBlock) return false;
        step[b] = largest / 32767.0f;
    }
    for (int b = 0; b < blocks; ++b) {
        const __m256 inverse = _mm256_set1_ps(step[b] > 0 ? 1.0f / step[b] : 0.0f);
        alignas(32) int32_t q[64];
        for (int k = 0; k < 64; k += 8)
            _mm256_store_si256(reinterpret_cast<__m256i*>(q + k), _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(x + b * 64 + k), inverse)));
        int16_t out[64];
        for (int k = 0; k < 64; ++k) {
            const int n = k % 8, lane = 2 * (k / 8) + n / 4;
            out[(n % 4) * 16 + lane] = int16_t(std::clamp(q[k], -32767, 32767));
        }
        std::memcpy(prepared + b * 32, out, sizeof out);
    }
    float* units = prepared + blocks * 32;
    const int groups = groupsOf(m);
    if (m.groupSize == 128)
        for (int b = 0; b < blocks; ++b) units[b] = step[b];
    else
        for (int g = 0; g < groups; ++g) units[g] = g * m.groupSize / 64 < blocks ? step[g * m.groupSize / 64] : 1.0f;
    // The values of a last partial block stay as they are, where the float form has them.
    std::memcpy(prepared + blocks * 64, x + blocks * 64, sizeof(float) * size_t(m.cols - blocks * 64));
    groupSums(m, x, prepared + m.cols);
    prepared[m.cols + groups] = 2.0f;
    return true;
}

// Otherwise, for 4-bit rows x is regrouped per 64 values (eight words): lane w of vector j holds the value
// that nibble j of word w multiplies, so one operation serves eight words at once. Nibble j < 7
// is taken in place, masked but not shifted, as 16^j times its value: its x is stored divided by
// 16^j, so each product, and so every sum, is exactly what it would be with the nibble shifted
// down (the powers of two are exact). Where an input is so small that the division would drop
// bits of it, x keeps its plain values and the rows shift every nibble instead; the flag after
// the group sums says which (1: in place, 0: shifted). A last partial block keeps its natural
// order. The group sums follow.
void prepare(const LmMatrix& m, const float* x, float* prepared)
{
    if (prepareIntegers(m, x, prepared)) return;
    const int blocks = m.format == LmMatrix::Format::q4 ? m.cols / 64 : 0;
    // Any value with 0 < |x| < 2^-126 × 16^6?
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 least = _mm256_set1_ps(kLeastNormal * 16777216.0f);
    __m256 small = _mm256_setzero_ps();
    for (int k = 0; k < blocks * 64; k += 8) {
        const __m256 a = _mm256_and_ps(_mm256_loadu_ps(x + k), magnitude);
        small = _mm256_or_ps(small, _mm256_and_ps(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_cmp_ps(a, least, _CMP_LT_OQ)));
    }
    const bool inPlace = _mm256_movemask_ps(small) == 0;
    __m256 scales[8];
    for (int j = 0; j < 8; ++j) scales[j] = _mm256_set1_ps(inPlace && j < 7 ? 1.0f / float(1 << (4 * j)) : 1.0f);
    for (int b = 0; b < blocks; ++b) {
        // The block's eight rows of eight values, transposed.
        const float* in = x + b * 64;
        __m256 r[8], t[8];
        for (int w = 0; w < 8; ++w) r[w] = _mm256_loadu_ps(in + w * 8);
        for (int w = 0; w < 8; w += 2) {
            t[w] = _mm256_unpacklo_ps(r[w], r[w + 1]);
            t[w + 1] = _mm256_unpackhi_ps(r[w], r[w + 1]);
        }
        for (int w = 0; w < 8; w += 4) {
            r[w] = _mm256_shuffle_ps(t[w], t[w + 2], _MM_SHUFFLE(1, 0, 1, 0));
            r[w + 1] = _mm256_shuffle_ps(t[w], t[w + 2], _MM_SHUFFLE(3, 2, 3, 2));
            r[w + 2] = _mm256_shuffle_ps(t[w + 1], t[w + 3], _MM_SHUFFLE(1, 0, 1, 0));
            r[w + 3] = _mm256_shuffle_ps(t[w + 1], t[w + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        // r[0..3]: values 0-3 of rows 0-3 (low lanes) and 4-7 (high lanes); r[4..7] the same for rows 4-7.
        float* out = prepared + b * 64;
        for (int j = 0; j < 4; ++j) {
            const __m256 low = _mm256_permute2f128_ps(r[j], r[j + 4], 0x20);
            const __m256 high = _mm256_permute2f128_ps(r[j], r[j + 4], 0x31);
            _mm256_storeu_ps(out + j * 8, _mm256_mul_ps(low, scales[j]));
            _mm256_storeu_ps(out + (j + 4) * 8, _mm256_mul_ps(high, scales[j + 4]));
        }
    }
    std::memcpy(prepared + blocks * 64, x + blocks * 64, sizeof(float) * size_t(m.cols - blocks * 64));
    groupSums(m, x, prepared + m.cols);
    if (blocks > 0) prepared[m.cols + groupsOf(m)] = inPlace ? 1.0f : 0.0f;
}

// One scale or bias of a group, converted where it is used: a call per row would cost more
// than the row's products on short rows.
template <LmDType S>
inline float scaleAt(const uchar* p, int64_t i)
{
    if constexpr (S == LmDType::bf16) return scalarBf16(p + 2 * i);
    else if constexpr (S == LmDType::f16) return scalarF16(p + 2 * i);
    else {
        float f;
        std::memcpy(&f, p + 4 * i, 4);
        return f;
    }
}

// The weights stream in from memory: asking for them this far ahead keeps more of them in flight
// than the processor's own prefetching does.
constexpr int kPrefetch = 4096;

// Row r's products over a last half block (one group of 32), in natural order, from the plain
// values both forms of x keep there.
template <int G, LmDType S>
inline float halfBlock(const LmMatrix& m, const float* xp, int r)
{
    const int64_t wordsPerRow = m.cols / 8, row = int64_t(r) * groupsOf(m);
    const float* sums = xp + m.cols;
    float total = 0;
    for (int k = m.cols / 64 * 64; k < m.cols; k += 8) {
        uint32_t word;
        std::memcpy(&word, m.weight + 4 * (r * wordsPerRow + k / 8), 4);
        float q = 0;
        for (int j = 0; j < 8; ++j) q += float((word >> (4 * j)) & 0xF) * xp[k + j];
        const int g = k / G;
        total += scaleAt<S>(m.scales, row + g) * q + (k % G == 0 ? scaleAt<S>(m.biases, row + g) * sums[g] : 0.0f);
    }
    return total;
}

// Nibble j of each word as a float: in place (16^j times it) below the top one, or shifted down.
template <bool InPlace>
inline __m256 nibble(__m256i w, int j)
{
    if (j == 7) return _mm256_cvtepi32_ps(_mm256_srli_epi32(w, 28));
    if constexpr (InPlace) return _mm256_cvtepi32_ps(_mm256_and_si256(w, _mm256_set1_epi32(0xF << (4 * j))));
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(w, 4 * j), _mm256_set1_epi32(0xF)));
}

// The R rows from r0 lie one after the other, and each block reads R × 32 of their bytes: asking
// for as many bytes a block, from whole sets of R rows ahead, keeps the weights coming in ahead of
// their use however long the rows are. Where block 0's asking starts.
inline const char* weightsAhead(const LmMatrix& m, int r0, int R)
{
    const int64_t rowBytes = m.cols / 2, setBytes = R * rowBytes;
    return reinterpret_cast<const char*>(m.weight + r0 * rowBytes) + (kPrefetch + setBytes - 1) / setBytes * setBytes;
}

// Block b's share of a row's bias products: the biases of the groups it begins.
template <int G>
inline float withBiases(float term, const float* bi, const float* sums, int b)
{
    if constexpr (G == 32) return term + std::fma(bi[2 * b], sums[2 * b], bi[2 * b + 1] * sums[2 * b + 1]);
    else if constexpr (G == 64) return std::fma(bi[b], sums[b], term);
    else return b % 2 == 0 ? std::fma(bi[b / 2], sums[b / 2], term) : term;
}

// R rows from r0 in groups of G; `groupValues` holds their scales, then their biases, as floats
// (R × groups each).
template <int R, int G, LmDType S, bool InPlace>
void q4Rows(const LmMatrix& m, const float* xp, float* y, int r0, const float* groupValues)
{
    const int groups = groupsOf(m);
    const int blocks = m.cols / 64;
    const int64_t wordsPerRow = m.cols / 8;
    const float* sums = xp + m.cols;
    const float* scales = groupValues;
    const float* biases = groupValues + R * groups;
    __m256 acc[R];
    float bias[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        acc[r] = _mm256_setzero_ps();
        bias[r] = 0;
    }
    const char* ahead = weightsAhead(m, r0, R);
    for (int b = 0; b < blocks; ++b) {
        __m256i w[R];
        __m256 blk[R];
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const uchar* at = m.weight + 4 * ((r0 + r) * wordsPerRow + b * 8);
            w[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            blk[r] = _mm256_setzero_ps();
        }
        for (int i = 0; i < R * 32; i += 64) _mm_prefetch(ahead + b * R * 32 + i, _MM_HINT_T0);
        const float* xb = xp + b * 64;
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            const __m256 x = _mm256_loadu_ps(xb + j * 8);
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r) blk[r] = _mm256_fmadd_ps(nibble<InPlace>(w[r], j), x, blk[r]);
        }
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const float* sc = scales + r * groups;
            const float* bi = biases + r * groups;
            __m256 scale;
            // Fused as written: left to itself the compiler fuses some of these and not others.
            if constexpr (G == 32) scale = _mm256_set_m128(_mm_set1_ps(sc[2 * b + 1]), _mm_set1_ps(sc[2 * b]));
            else scale = _mm256_set1_ps(sc[G == 64 ? b : b / 2]);
            bias[r] = withBiases<G>(bias[r], bi, sums, b);
            acc[r] = _mm256_fmadd_ps(blk[r], scale, acc[r]);
        }
    }
    for (int r = 0; r < R; ++r) y[r0 + r] = hsum(acc[r]) + bias[r] + halfBlock<G, S>(m, xp, r0 + r);
}

// R rows from r0 against the 16-bit form of x (prepareIntegers); `groupValues` holds their
// scales times their steps (R × units), then their biases (R × groups), as floats.
template <int R, int G, LmDType S>
void q4RowsIntegers(const LmMatrix& m, const float* xp, float* y, int r0, const float* groupValues)
{
    const int groups = groupsOf(m);
    const int blocks = m.cols / 64;
    const int units = G == 128 ? blocks : groups;
    const int64_t wordsPerRow = m.cols / 8;
    const int16_t* xi = reinterpret_cast<const int16_t*>(xp);
    const float* sums = xp + m.cols;
    const float* scales = groupValues;
    const float* biases = groupValues + R * units;
    const __m256i low = _mm256_set1_epi16(0x000F), second = _mm256_set1_epi16(0x00F0), third = _mm256_set1_epi16(0x0F00);
    __m256 acc[R];
    float bias[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        acc[r] = _mm256_setzero_ps();
        bias[r] = 0;
    }
    const char* ahead = weightsAhead(m, r0, R);
    for (int b = 0; b < blocks; ++b) {
        __m256i w[R];
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) w[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.weight + 4 * ((r0 + r) * wordsPerRow + b * 8)));
        for (int i = 0; i < R * 32; i += 64) _mm_prefetch(ahead + b * R * 32 + i, _MM_HINT_T0);
        const __m256i* xb = reinterpret_cast<const __m256i*>(xi + b * 64);
        const __m256i x0 = _mm256_loadu_si256(xb), x1 = _mm256_loadu_si256(xb + 1);
        const __m256i x2 = _mm256_loadu_si256(xb + 2), x3 = _mm256_loadu_si256(xb + 3);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            // Each pair's sum is exact in 32 bits (at most 2 × 15 × 256 × 32767 in the third),
            // and so is taking the powers of sixteen out of the second and third.
            const __m256i p0 = _mm256_madd_epi16(_mm256_and_si256(w[r], low), x0);
            const __m256i p1 = _mm256_madd_epi16(_mm256_and_si256(w[r], second), x1);
            const __m256i p2 = _mm256_madd_epi16(_mm256_and_si256(w[r], third), x2);
            const __m256i p3 = _mm256_madd_epi16(_mm256_srli_epi16(w[r], 12), x3);
            const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(p0, p3), _mm256_srai_epi32(_mm256_add_epi32(_mm256_srai_epi32(p2, 4), p1), 4));
            const float* sc = scales + r * units;
            const float* bi = biases + r * groups;
            __m256 scale;
            if constexpr (G == 32) scale = _mm256_set_m128(_mm_set1_ps(sc[2 * b + 1]), _mm_set1_ps(sc[2 * b]));
            else scale = _mm256_set1_ps(sc[b]);
            bias[r] = withBiases<G>(bias[r], bi, sums, b);
            acc[r] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(sum), scale, acc[r]);
        }
    }
    for (int r = 0; r < R; ++r) y[r0 + r] = hsum(acc[r]) + bias[r] + halfBlock<G, S>(m, xp, r0 + r);
}

template <int R, LmDType S>
void q8Rows(const LmMatrix& m, const float* x, float* y, int r0)
{
    const int groups = groupsOf(m);
    const int64_t bytesPerRow = m.cols;
    const float* sums = x + m.cols;
    __m256 acc[R];
    float biasTerm[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        acc[r] = _mm256_setzero_ps();
        biasTerm[r] = 0;
    }
    // As in q4Rows: the R rows' bytes, asked for whole sets of rows ahead at the pace they are read.
    const int64_t setBytes = R * bytesPerRow;
    const char* ahead = reinterpret_cast<const char*>(m.weight + r0 * bytesPerRow) + (kPrefetch + setBytes - 1) / setBytes * setBytes;
    for (int g = 0; g < groups; ++g) {
        __m256 blk[R];
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) blk[r] = _mm256_setzero_ps();
        for (int i = 0; i < R * m.groupSize; i += 64) _mm_prefetch(ahead + g * R * m.groupSize + i, _MM_HINT_T0);
        for (int k = g * m.groupSize; k < (g + 1) * m.groupSize; k += 8) {
            const __m256 xv = _mm256_loadu_ps(x + k);
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m.weight + (r0 + r) * bytesPerRow + k));
                blk[r] = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), xv, blk[r]);
            }
        }
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const int64_t at = int64_t(r0 + r) * groups + g;
            acc[r] = _mm256_fmadd_ps(blk[r], _mm256_set1_ps(scaleAt<S>(m.scales, at)), acc[r]);
            biasTerm[r] += scaleAt<S>(m.biases, at) * sums[g];
        }
    }
    for (int r = 0; r < R; ++r) y[r0 + r] = hsum(acc[r]) + biasTerm[r];
}

// The sets of four rows as far ahead as q4Rows asks for their weights.
int64_t setsAhead(const LmMatrix& m) { return (kPrefetch + 2 * int64_t(m.cols) - 1) / (2 * int64_t(m.cols)); }

// The scales and biases of `count` rows from r as floats; those of the set `ahead` sets on are
// asked for.
template <LmDType S>
inline void groupValues(const LmMatrix& m, int r, int count, int64_t ahead, float* scales, float* biases)
{
    const int groups = groupsOf(m);
    const int64_t scaleBytes = S == LmDType::f32 ? 4 : 2;
    const int64_t at = int64_t(r) * groups * scaleBytes, bytes = int64_t(count) * groups * scaleBytes;
    toFloats(S, m.scales + at, count * groups, scales);
    toFloats(S, m.biases + at, count * groups, biases);
    for (int64_t i = 0; i < bytes; i += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(m.scales + at + ahead * bytes + i), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(m.biases + at + ahead * bytes + i), _MM_HINT_T0);
    }
}

// Rows [rowBegin, rowEnd) of a 4-bit matrix, four at a time; each four's scales and biases are
// converted together first.
template <int G, LmDType S, bool InPlace>
void q4Matvec(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    const int groups = groupsOf(m);
    float* values = scratch(size_t(8 * groups));
    const int64_t ahead = setsAhead(m);
    auto convert = [&](int r, int count) { groupValues<S>(m, r, count, ahead, values, values + count * groups); };
    int r = rowBegin;
    for (; r + 4 <= rowEnd; r += 4) {
        convert(r, 4);
        q4Rows<4, G, S, InPlace>(m, prepared, y, r, values);
    }
    for (; r < rowEnd; ++r) {
        convert(r, 1);
        q4Rows<1, G, S, InPlace>(m, prepared, y, r, values);
    }
}

// As above, against the 16-bit form: each set's scales are multiplied by the steps of x.
template <int G, LmDType S>
void q4MatvecIntegers(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    const int groups = groupsOf(m);
    const int units = G == 128 ? m.cols / 64 : groups;
    const float* steps = prepared + m.cols / 64 * 32;
    float* values = scratch(size_t(4 * (units + 2 * groups)));
    float* converted = values + 4 * (units + groups);
    const int64_t ahead = setsAhead(m);
    auto convert = [&](int r, int count) {
        groupValues<S>(m, r, count, ahead, converted, values + count * units);
        for (int i = 0; i < count; ++i) {
            const float* from = converted + i * groups;
            float* to = values + i * units;
            if constexpr (G == 128) {
                for (int u = 0; u < units; ++u) to[u] = from[u / 2] * steps[u];
            } else {
                int u = 0;
                for (; u + 8 <= units; u += 8) _mm256_storeu_ps(to + u, _mm256_mul_ps(_mm256_loadu_ps(from + u), _mm256_loadu_ps(steps + u)));
                for (; u < units; ++u) to[u] = from[u] * steps[u];
            }
        }
    };
    int r = rowBegin;
    for (; r + 4 <= rowEnd; r += 4) {
        convert(r, 4);
        q4RowsIntegers<4, G, S>(m, prepared, y, r, values);
    }
    for (; r < rowEnd; ++r) {
        convert(r, 1);
        q4RowsIntegers<1, G, S>(m, prepared, y, r, values);
    }
}

template <int G, LmDType S>
void q4Matvec(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    const float form = m.cols >= 64 ? prepared[m.cols + groupsOf(m)] : 0.0f;
    if (form == 2)
        q4MatvecIntegers<G, S>(m, prepared, y, rowBegin, rowEnd);
    else if (form != 0)
        q4Matvec<G, S, true>(m, prepared, y, rowBegin, rowEnd);
    else
        q4Matvec<G, S, false>(m, prepared, y, rowBegin, rowEnd);
}

template <LmDType S>
void q4Matvec(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    if (m.groupSize == 32)
        q4Matvec<32, S>(m, prepared, y, rowBegin, rowEnd);
    else if (m.groupSize == 64)
        q4Matvec<64, S>(m, prepared, y, rowBegin, rowEnd);
    else
        q4Matvec<128, S>(m, prepared, y, rowBegin, rowEnd);
}

template <int R, LmMatrix::Format F>
void floatRows(const LmMatrix& m, const float* x, float* y, int r0)
{
    const int k8 = m.cols & ~7;
    const int elementBytes = F == LmMatrix::Format::f32 ? 4 : 2;
    auto load = [](const uchar* p) {
        if constexpr (F == LmMatrix::Format::bf16) return loadBf16(p);
        else if constexpr (F == LmMatrix::Format::f16) return loadF16(p);
        else return _mm256_loadu_ps(reinterpret_cast<const float*>(p));
    };
    auto scalar = [](const uchar* p) {
        if constexpr (F == LmMatrix::Format::bf16) return scalarBf16(p);
        else if constexpr (F == LmMatrix::Format::f16) return scalarF16(p);
        else {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
    };
    __m256 acc[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) acc[r] = _mm256_setzero_ps();
    for (int k = 0; k < k8; k += 8) {
        const __m256 xv = _mm256_loadu_ps(x + k);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r)
            acc[r] = _mm256_fmadd_ps(load(m.weight + (int64_t(r0 + r) * m.cols + k) * elementBytes), xv, acc[r]);
    }
    for (int r = 0; r < R; ++r) {
        float total = hsum(acc[r]);
        for (int k = k8; k < m.cols; ++k) total += scalar(m.weight + (int64_t(r0 + r) * m.cols + k) * elementBytes) * x[k];
        y[r0 + r] = total;
    }
}

template <int R>
void rows(const LmMatrix& m, const float* prepared, float* y, int r0)
{
    switch (m.format) {
    case LmMatrix::Format::q4: break;  // q4Matvec
    case LmMatrix::Format::q8:
        if (m.scaleType == LmDType::bf16)
            q8Rows<R, LmDType::bf16>(m, prepared, y, r0);
        else if (m.scaleType == LmDType::f16)
            q8Rows<R, LmDType::f16>(m, prepared, y, r0);
        else
            q8Rows<R, LmDType::f32>(m, prepared, y, r0);
        break;
    case LmMatrix::Format::bf16: floatRows<R, LmMatrix::Format::bf16>(m, prepared, y, r0); break;
    case LmMatrix::Format::f16: floatRows<R, LmMatrix::Format::f16>(m, prepared, y, r0); break;
    case LmMatrix::Format::f32: floatRows<R, LmMatrix::Format::f32>(m, prepared, y, r0); break;
    }
}

void matvec(const LmMatrix& m, const float* prepared, float* y, int rowBegin, int rowEnd)
{
    if (m.format == LmMatrix::Format::q4) {
        if (m.scaleType == LmDType::bf16)
            q4Matvec<LmDType::bf16>(m, prepared, y, rowBegin, rowEnd);
        else if (m.scaleType == LmDType::f16)
            q4Matvec<LmDType::f16>(m, prepared, y, rowBegin, rowEnd);
        else
            q4Matvec<LmDType::f32>(m, prepared, y, rowBegin, rowEnd);
        return;
    }
    int r = rowBegin;
    for (; r + 4 <= rowEnd; r += 4) rows<4>(m, prepared, y, r);
    for (; r < rowEnd; ++r) rows<1>(m, prepared, y, r);
}

void decodeRows(const LmMatrix& m, int row, int count, float* out)
{
    const int groups = groupsOf(m);
    const int scaleBytes = m.scaleType == LmDType::f32 ? 4 : 2;
    for (int r = row; r < row + count; ++r, out += m.cols) {
        switch (m.format) {
        case LmMatrix::Format::q4:
        case LmMatrix::Format::q8: {
            float* sc = scratch(size_t(2 * groups));
            float* bi = sc + groups;
            toFloats(m.scaleType, m.scales + int64_t(r) * groups * scaleBytes, groups, sc);
            toFloats(m.scaleType, m.biases + int64_t(r) * groups * scaleBytes, groups, bi);
            if (m.format == LmMatrix::Format::q4) {
                const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
                const uchar* words = m.weight + int64_t(r) * (m.cols / 2);
                for (int k = 0; k < m.cols; k += 8) {
                    uint32_t word;
                    std::memcpy(&word, words + k / 2, 4);
                    const __m256i q = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(int(word)), shifts), _mm256_set1_epi32(0xF));
                    const int g = k / m.groupSize;
                    _mm256_storeu_ps(out + k, _mm256_fmadd_ps(_mm256_cvtepi32_ps(q), _mm256_set1_ps(sc[g]), _mm256_set1_ps(bi[g])));
                }
            } else {
                const uchar* bytes = m.weight + int64_t(r) * m.cols;
                for (int k = 0; k < m.cols; k += 8) {
                    const __m256i q = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + k)));
                    const int g = k / m.groupSize;
                    _mm256_storeu_ps(out + k, _mm256_fmadd_ps(_mm256_cvtepi32_ps(q), _mm256_set1_ps(sc[g]), _mm256_set1_ps(bi[g])));
                }
            }
            break;
        }
        case LmMatrix::Format::bf16: toFloats(LmDType::bf16, m.weight + int64_t(r) * m.cols * 2, m.cols, out); break;
        case LmMatrix::Format::f16: toFloats(LmDType::f16, m.weight + int64_t(r) * m.cols * 2, m.cols, out); break;
        case LmMatrix::Format::f32: toFloats(LmDType::f32, m.weight + int64_t(r) * m.cols * 4, m.cols, out); break;
        }
    }
}

// R rows by T tokens over columns [k0, k1); one accumulator per pair, added to y after the first
// stretch, so each product sums in the same order whatever the number of tokens beside it.
template <int R, int T>
void block(const float* rows, int k, int k0, int k1, const float* x, int ldx, float* y, int ldy)
{
    __m256 acc[R][T];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 3
        for (int t = 0; t < T; ++t) acc[r][t] = _mm256_setzero_ps();
    const int end8 = k0 + ((k1 - k0) & ~7);
    for (int i = k0; i < end8; i += 8) {
        __m256 xv[T];
#pragma GCC unroll 3
        for (int t = 0; t < T; ++t) xv[t] = _mm256_loadu_ps(x + size_t(t) * ldx + i);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const __m256 rv = _mm256_loadu_ps(rows + size_t(r) * k + i);
#pragma GCC unroll 3
            for (int t = 0; t < T; ++t) acc[r][t] = _mm256_fmadd_ps(rv, xv[t], acc[r][t]);
        }
    }
    for (int r = 0; r < R; ++r)
        for (int t = 0; t < T; ++t) {
            float s = hsum(acc[r][t]);
            for (int i = end8; i < k1; ++i) s += rows[size_t(r) * k + i] * x[size_t(t) * ldx + i];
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
            for (; t + 3 <= tokens; t += 3)
                block<4, 3>(rows + size_t(r) * k, k, k0, k1, x + size_t(t) * ldx, ldx, y + size_t(t) * ldy + r, ldy);
            for (; t < tokens; ++t)
                block<4, 1>(rows + size_t(r) * k, k, k0, k1, x + size_t(t) * ldx, ldx, y + size_t(t) * ldy + r, ldy);
        }
        for (; r < rowCount; ++r)
            for (int t = 0; t < tokens; ++t)
                block<1, 1>(rows + size_t(r) * k, k, k0, k1, x + size_t(t) * ldx, ldx, y + size_t(t) * ldy + r, ldy);
    }
}

const Table kAvx2{"avx2", prepare, matvec, decodeRows, multiplyRows, dotAvx, axpyAvx, dotsAvx, weightedSumAvx};

}  // namespace

const Table* avx2Table() { return &kAvx2; }

}  // namespace LmKernels

#else

namespace LmKernels {
const Table* avx2Table() { return nullptr; }
}  // namespace LmKernels

#endif
