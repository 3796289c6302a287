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

#pragma GCC push_options
#pragma GCC target("avx2")

// The pragma leaves the compiler's instruction-set macros as they were, so dlib is told here. Its
// SSE3 and SSE4.1 paths stay off: they sum a vector's four lanes in another order than its SSE2
// path does, which moves scores in their last bits. Without FMA nothing is fused either.
#include <dlib/simd/simd_check.h>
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

}  // namespace FaceDetectorWide

#endif
