// Built with -mavx2 -mfma (see src/CMakeLists.txt) and called only after a run-time check; the
// rest of the program targets plain x86-64.
#include "assistant/CosineKernel.h"

#include <immintrin.h>

namespace CosineKernel {

double dotAvx2(const float* a, const float* b, std::size_t n)
{
    // acc0 holds lanes 0-3, acc1 lanes 4-7, acc2 lanes 8-11, acc3 lanes 12-15. A product of two
    // floats is exact in double, so the fused add rounds exactly as the portable kernel's does.
    __m256d acc0 = _mm256_setzero_pd();
    __m256d acc1 = _mm256_setzero_pd();
    __m256d acc2 = _mm256_setzero_pd();
    __m256d acc3 = _mm256_setzero_pd();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 a0 = _mm256_loadu_ps(a + i);
        const __m256 b0 = _mm256_loadu_ps(b + i);
        const __m256 a1 = _mm256_loadu_ps(a + i + 8);
        const __m256 b1 = _mm256_loadu_ps(b + i + 8);
        acc0 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(a0)), _mm256_cvtps_pd(_mm256_castps256_ps128(b0)), acc0);
        acc1 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(a0, 1)), _mm256_cvtps_pd(_mm256_extractf128_ps(b0, 1)), acc1);
        acc2 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(a1)), _mm256_cvtps_pd(_mm256_castps256_ps128(b1)), acc2);
        acc3 = _mm256_fmadd_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(a1, 1)), _mm256_cvtps_pd(_mm256_extractf128_ps(b1, 1)), acc3);
    }
    alignas(32) double lane[16];
    _mm256_store_pd(lane, acc0);
    _mm256_store_pd(lane + 4, acc1);
    _mm256_store_pd(lane + 8, acc2);
    _mm256_store_pd(lane + 12, acc3);
    for (std::size_t k = 0; i < n; ++i, ++k) lane[k] += double(a[i]) * double(b[i]);
    double quad[4];
    for (std::size_t k = 0; k < 4; ++k) quad[k] = (lane[k] + lane[k + 4]) + (lane[k + 8] + lane[k + 12]);
    return (quad[0] + quad[1]) + (quad[2] + quad[3]);
}

}  // namespace CosineKernel
