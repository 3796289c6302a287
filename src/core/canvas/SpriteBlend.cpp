/*
 * Blends a sprite onto 32-bit pixels row by row, after cutting the drawn area down to what clip,
 * target and sprite have in common. The row routine is picked once for the processor: the AVX2 one
 * hands its leftover pixels to the SSE2 one, which hands its own to the plain loop. All three must
 * give identical bits, because which of them handles a pixel depends on its position in the row
 * and on the machine.
 */
#include "canvas/SpriteBlend.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLIVET_SPRITE_BLEND_X86 1
#endif

namespace SpriteBlend {

namespace {

// Bytes ahead of the blend that the picture is asked for: far enough for the memory to answer
// in time, near enough to stay within the rows being drawn.
constexpr int readAhead = 4096;

// x × a / 255 per channel, rounded as Qt rounds it.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a)
{
    // Two channels are multiplied at once, each in a 16-bit lane. The largest sum, 65025 + 254 +
    // 128 = 65407, still fits its lane, so nothing carries into the neighbour. Example: 200 × 128
    // = 25600, plus 100 plus 128 is 25828, and the high byte is 100.
    std::uint32_t t = (x & 0x00ff00ffu) * a;
    t = ((t + ((t >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    x = ((x >> 8) & 0x00ff00ffu) * a;
    x = (x + ((x >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return x | t;
}

inline void blendPixel(std::uint32_t& d, std::uint32_t s)
{
    const std::uint32_t alpha = s >> 24;
    if (alpha == 255) {
        d = s;
    } else if (alpha != 0) {
        // The plain addition cannot carry between channels as long as the source is premultiplied:
        // its channels are at most alpha and the scaled ones at most 255 − alpha. 0x80400000 over
        // opaque white gives 0xFFBF7F7F.
        d = s + byteMul(d, 255 - alpha);
    }
}

void rowPlain(std::uint32_t* d, const std::uint32_t* s, int n)
{
    for (int i = 0; i < n; ++i) blendPixel(d[i], s[i]);
}

#if PLIVET_SPRITE_BLEND_X86
void rowSse2(std::uint32_t* d, const std::uint32_t* s, int n)
{
    const __m128i alphaMask = _mm_set1_epi32(int(0xff000000u));
    const __m128i low = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(0xff);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // Sixteen pixels are one 64-byte cache line, so each line is requested once. A prefetch
        // beyond the end of the picture does not fault.
        if ((i & 15) == 0) _mm_prefetch(reinterpret_cast<const char*>(s + i) + readAhead, _MM_HINT_T0);
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i alpha = _mm_and_si128(src, alphaMask);
        // Shortcuts for four clear or four opaque pixels. A mixed group needs no test per pixel:
        // alpha 0 gives the factor 255, which returns the target unchanged, and alpha 255 gives
        // the factor 0.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xffff) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), src);
            continue;
        }
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // 255 − alpha in both 16-bit lanes of every pixel.
        __m128i a = _mm_srli_epi32(src, 24);
        a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        a = _mm_sub_epi16(full, a);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(dst, 8), a);
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(dst, low), a);
        ag = _mm_add_epi16(ag, _mm_add_epi16(_mm_srli_epi16(ag, 8), half));
        rb = _mm_add_epi16(rb, _mm_add_epi16(_mm_srli_epi16(rb, 8), half));
        // Alpha and green already sit in the high bytes of their lanes and are only masked; red
        // and blue are shifted down.
        const __m128i scaled = _mm_or_si128(_mm_andnot_si128(low, ag), _mm_srli_epi16(rb, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi8(src, scaled));
    }
    rowPlain(d + i, s + i, n - i);
}

// The attribute enables AVX2 for this function alone, so it may be called only after the processor
// check in bestRow.
__attribute__((target("avx2"))) void rowAvx2(std::uint32_t* d, const std::uint32_t* s, int n)
{
    const __m256i alphaMask = _mm256_set1_epi32(int(0xff000000u));
    const __m256i low = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m256i full = _mm256_set1_epi16(0xff);
    // Copies each pixel's alpha byte into both of its 16-bit lanes; −1 writes a zero. The shuffle
    // works within 128-bit halves, hence the pattern appears twice.
    const __m256i alphaLanes = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                                                7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        if ((i & 15) == 0) _mm_prefetch(reinterpret_cast<const char*>(s + i) + readAhead, _MM_HINT_T0);
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if (_mm256_testz_si256(src, alphaMask)) continue;
        // True when every alpha bit is set, that is, when all eight pixels are opaque.
        if (_mm256_testc_si256(src, alphaMask)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), src);
            continue;
        }
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i a = _mm256_sub_epi16(full, _mm256_shuffle_epi8(src, alphaLanes));
        __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(dst, 8), a);
        __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(dst, low), a);
        ag = _mm256_add_epi16(ag, _mm256_add_epi16(_mm256_srli_epi16(ag, 8), half));
        rb = _mm256_add_epi16(rb, _mm256_add_epi16(_mm256_srli_epi16(rb, 8), half));
        const __m256i scaled = _mm256_or_si256(_mm256_andnot_si256(low, ag), _mm256_srli_epi16(rb, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_add_epi8(src, scaled));
    }
    // Leaves the wide registers clean for the plain SSE and float code after it.
    _mm256_zeroupper();
    rowSse2(d + i, s + i, n - i);
}
#endif

using Row = void (*)(std::uint32_t*, const std::uint32_t*, int);

Row bestRow()
{
#if PLIVET_SPRITE_BLEND_X86
    return __builtin_cpu_supports("avx2") ? &rowAvx2 : &rowSse2;
#else
    return &rowPlain;
#endif
}

}  // namespace

bool blendsOnto(const QImage& target)
{
    return target.format() == QImage::Format_ARGB32_Premultiplied || target.format() == QImage::Format_RGB32;
}

void blend(QImage& target, QPoint at, const QImage& source, QRect clip)
{
    // Checked before bits(), which would detach a shared image for nothing.
    if (!blendsOnto(target)) return;
    blend(target.bits(), target.bytesPerLine(), target.size(), at, source, clip);
}

// Cannot check the format of the target, so the caller must ensure it is one that blendsOnto
// accepts.
void blend(uchar* bits, qsizetype bytesPerLine, QSize size, QPoint at, const QImage& source, QRect clip)
{
    if (source.format() != QImage::Format_ARGB32_Premultiplied) return;
    // A negative `at` is fine: with (−10, −5) the area starts at the target's corner and reading
    // starts at column 10, row 5 of the source.
    const QRect area = clip & QRect(QPoint(0, 0), size) & QRect(at, source.size());
    if (area.isEmpty()) return;
    static const Row row = bestRow();
#if PLIVET_SPRITE_BLEND_X86
    // The rows' first bytes asked for all at once: the blend's own reading ahead starts only with
    // the first row.
    const auto* first = reinterpret_cast<const char*>(source.constScanLine(area.top() - at.y())) + 4 * (area.left() - at.x());
    for (int offset = 0; offset < readAhead; offset += 64) _mm_prefetch(first + offset, _MM_HINT_T0);
#endif
    // QRect's bottom is the last row inside it, hence the inclusive comparison.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* d = reinterpret_cast<std::uint32_t*>(bits + y * bytesPerLine) + area.left();
        const auto* s = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y - at.y())) + (area.left() - at.x());
        row(d, s, area.width());
    }
}

}  // namespace SpriteBlend
