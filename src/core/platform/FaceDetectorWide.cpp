#include "platform/FaceDetectorWide.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

// Everything dlib takes from the standard library comes in here first, built for the plain
// instruction set: a template instantiated from this file then has the plain build's code, so
// the linker may keep this file's copy for the whole program without harm. Only what follows the
// pragma is built for AVX2, and dlib is renamed there, so none of its code is shared with the
// plain build of it in FaceDetector.cpp. tests/checks/wide_code.sh holds the program to that.
#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cassert>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <forward_list>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <iosfwd>
#include <iostream>
#include <istream>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <ostream>
#include <queue>
#include <random>
#include <set>
#include <sstream>
#include <stack>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <immintrin.h>

// Before the pragma: its inline functions live outside the renamed namespace, and must not be
// built for AVX2 under the names the plain build uses.
#include <dlib/simd/simd_check.h>

#pragma GCC push_options
#pragma GCC target("avx2")

// The pragma leaves the compiler's instruction-set macros as they were, so dlib is told here. Its
// SSE3 and SSE4.1 paths stay off: they sum a vector's four lanes in another order than its SSE2
// path does, which moves scores in their last bits. Without FMA nothing is fused either.
#undef DLIB_HAVE_SSE3
#undef DLIB_HAVE_SSE41
#ifndef DLIB_HAVE_AVX
#define DLIB_HAVE_AVX
#endif
#ifndef DLIB_HAVE_AVX2
#define DLIB_HAVE_AVX2
#endif

#define dlib plivet_wide_dlib
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>
#undef dlib

namespace plivet_wide_dlib {

// dlib's bilinear resize of a gray picture (interpolation.h), which builds every level of the
// detector's pyramids, with the same arithmetic for every pixel: dlib's vector loop steps through
// the columns four at a time in single precision from the same start on every row, so where each
// column falls is worked out once per picture instead of once per row, each source row's pixels
// beside those columns are picked out once (and kept for the next row that reads them), and eight
// pixels at a time are weighed in the order dlib weighs them. The columns past dlib's vector loop
// go its scalar way, copied as it is. Found by argument-dependent lookup, this beats dlib's template for these types.
void resize_image(const array2d<unsigned char>& in, array2d<unsigned char>& out, interpolate_bilinear)
{
    if (out.size() == 0 || in.size() == 0) return;
    const long inRows = in.nr();
    const long inCols = in.nc();
    const long outRows = out.nr();
    const long outCols = out.nc();
    const double x_scale = (inCols - 1) / (double)std::max<long>((outCols - 1), 1);
    const double y_scale = (inRows - 1) / (double)std::max<long>((outRows - 1), 1);

    thread_local std::vector<int> lefts;
    thread_local std::vector<float> fracs, invFracs;
    lefts.clear();
    fracs.clear();
    invFracs.clear();
    long vectorCols = 0;  // the columns dlib's vector loop covers
    {
        const double x = -4 * x_scale;
        __m128 vx = _mm_setr_ps(float(x), float(x + x_scale), float(x + 2 * x_scale), float(x + 3 * x_scale));
        const __m128 step = _mm_set1_ps(float(4 * x_scale));
        for (;; vectorCols += 4) {
            vx = _mm_add_ps(vx, step);
            const __m128i left = _mm_cvttps_epi32(vx);
            const __m128 frac = _mm_sub_ps(vx, _mm_cvtepi32_ps(left));
            const __m128 inv = _mm_sub_ps(_mm_set1_ps(1), frac);
            alignas(16) int l[4];
            alignas(16) float f[4], i[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(l), left);
            _mm_store_ps(f, frac);
            _mm_store_ps(i, inv);
            if (l[3] + 1 >= inCols) break;
            lefts.insert(lefts.end(), l, l + 4);
            fracs.insert(fracs.end(), f, f + 4);
            invFracs.insert(invFracs.end(), i, i + 4);
        }
    }
    // A source row's pixels at each column's left and right neighbour, as floats; a row read as the
    // bottom of one output row is mostly the top of the next, so two are kept.
    struct Gathered {
        long row = -1;
        std::vector<float> left, right;
    };
    thread_local Gathered kept[2];
    for (Gathered& g : kept) {
        g.row = -1;
        g.left.resize(static_cast<std::size_t>(vectorCols));
        g.right.resize(static_cast<std::size_t>(vectorCols));
    }
    const auto gathered = [&](long row, const Gathered* keep) -> const Gathered& {
        for (const Gathered& g : kept)
            if (g.row == row) return g;
        Gathered& g = &kept[0] == keep ? kept[1] : kept[0];
        const unsigned char* pixels = &in[row][0];
        for (long c = 0; c < vectorCols; ++c) {
            g.left[static_cast<std::size_t>(c)] = pixels[lefts[static_cast<std::size_t>(c)]];
            g.right[static_cast<std::size_t>(c)] = pixels[lefts[static_cast<std::size_t>(c)] + 1];
        }
        g.row = row;
        return g;
    };

    double y = -y_scale;
    for (long r = 0; r < outRows; ++r) {
        y += y_scale;
        const long top = static_cast<long>(std::floor(y));
        const long bottom = std::min(top + 1, inRows - 1);
        const double tb_frac = y - top;
        const Gathered& upper = gathered(top, nullptr);
        const Gathered& lower = gathered(bottom, &upper);
        const float tb = float(tb_frac);
        const float invTb = float(1 - tb_frac);
        const float* frac = fracs.data();
        const float* inv = invFracs.data();
        unsigned char* dst = &out[r][0];
        const __m256 vTb = _mm256_set1_ps(tb);
        const __m256 vInvTb = _mm256_set1_ps(invTb);
        const __m256d half = _mm256_set1_pd(0.5);
        long c = 0;
        for (; c + 8 <= vectorCols; c += 8) {
            const __m256 i8 = _mm256_loadu_ps(inv + c);
            const __m256 f8 = _mm256_loadu_ps(frac + c);
            const __m256 tl = _mm256_loadu_ps(upper.left.data() + c);
            const __m256 tr = _mm256_loadu_ps(upper.right.data() + c);
            const __m256 bl = _mm256_loadu_ps(lower.left.data() + c);
            const __m256 br = _mm256_loadu_ps(lower.right.data() + c);
            __m256 value = _mm256_mul_ps(_mm256_mul_ps(vInvTb, i8), tl);
            value = _mm256_add_ps(value, _mm256_mul_ps(_mm256_mul_ps(vInvTb, f8), tr));
            value = _mm256_add_ps(value, _mm256_mul_ps(_mm256_mul_ps(vTb, i8), bl));
            value = _mm256_add_ps(value, _mm256_mul_ps(_mm256_mul_ps(vTb, f8), br));
            // value + 0.5 in double, cut towards zero, as dlib converts each pixel.
            const __m128i low = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(value)), half));
            const __m128i high = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(value, 1)), half));
            const __m128i words = _mm_packs_epi32(low, high);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + c), _mm_packus_epi16(words, words));
        }
        for (; c < vectorCols; ++c) {
            const float tlf = invTb * inv[c];
            const float trf = invTb * frac[c];
            const float blf = tb * inv[c];
            const float brf = tb * frac[c];
            const std::size_t k = static_cast<std::size_t>(c);
            const float value = tlf * upper.left[k] + trf * upper.right[k] + blf * lower.left[k] + brf * lower.right[k];
            dst[c] = static_cast<unsigned char>(value + 0.5);
        }
        c = vectorCols;
        double x = -x_scale + c * x_scale;
        for (; c < outCols; ++c) {
            x += x_scale;
            const long left = static_cast<long>(std::floor(x));
            const long right = std::min(left + 1, inCols - 1);
            const float lr_frac = x - left;

            float tl = 0, tr = 0, bl = 0, br = 0;

            assign_pixel(tl, in[top][left]);
            assign_pixel(tr, in[top][right]);
            assign_pixel(bl, in[bottom][left]);
            assign_pixel(br, in[bottom][right]);

            float temp = (1 - tb_frac) * ((1 - lr_frac) * tl + lr_frac * tr) + tb_frac * ((1 - lr_frac) * bl + lr_frac * br);

            assign_pixel(out[r][c], temp);
        }
    }
}

}  // namespace plivet_wide_dlib

namespace FaceDetectorWide {

namespace {

using Detector = plivet_wide_dlib::frontal_face_detector;

// Read from the plain build's model once; each thread then scans with a copy of its own.
const Detector& prototype(const std::string& model)
{
    static const Detector detector = [&] {
        Detector d;
        std::istringstream in(model);
        plivet_wide_dlib::deserialize(d, in);
        return d;
    }();
    return detector;
}

}  // namespace

std::vector<Window> search(const std::string& model, const uchar* pixels, int width, int height, qsizetype stride,
                           bool enlarged, double threshold)
{
    thread_local Detector detector = prototype(model);
    plivet_wide_dlib::array2d<unsigned char> image(height, width);
    for (int y = 0; y < height; ++y) {
        const uchar* row = pixels + y * stride;
        std::copy(row, row + width, &image[y][0]);
    }
    if (enlarged) plivet_wide_dlib::pyramid_up(image);
    std::vector<plivet_wide_dlib::rect_detection> found;
    detector(image, found, threshold);
    std::vector<Window> out;
    out.reserve(found.size());
    for (const auto& d : found)
        out.push_back({d.rect.left(), d.rect.top(), d.rect.right(), d.rect.bottom(), d.detection_confidence});
    return out;
}

std::vector<uchar> resized(const uchar* pixels, int width, int height, qsizetype stride, int toWidth, int toHeight)
{
    plivet_wide_dlib::array2d<unsigned char> image(height, width);
    for (int y = 0; y < height; ++y) std::copy(pixels + y * stride, pixels + y * stride + width, &image[y][0]);
    plivet_wide_dlib::array2d<unsigned char> out(toHeight, toWidth);
    plivet_wide_dlib::resize_image(image, out, plivet_wide_dlib::interpolate_bilinear());
    std::vector<uchar> bytes;
    for (int y = 0; y < toHeight; ++y) bytes.insert(bytes.end(), &out[y][0], &out[y][0] + toWidth);
    return bytes;
}

}  // namespace FaceDetectorWide

#pragma GCC pop_options

namespace FaceDetectorWide {

bool available()
{
    // The runtime checks the processor's bit and that the system saves the wide registers.
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
}

}  // namespace FaceDetectorWide

#else

namespace FaceDetectorWide {

bool available() { return false; }

std::vector<Window> search(const std::string&, const uchar*, int, int, qsizetype, bool, double) { return {}; }

std::vector<uchar> resized(const uchar*, int, int, qsizetype, int, int) { return {}; }

}  // namespace FaceDetectorWide

#endif
