#pragma once

#include <cstddef>

// Dot products of float vectors summed in double precision, for cosine similarity. Products of
// two floats are exact in double, and every kernel adds them in the same order (sixteen lanes,
// element i into lane i mod 16, lanes summed in one fixed order), so all kernels give the same
// bits and a result never depends on the machine it was computed on.
namespace CosineKernel {

using Dot = double (*)(const float* a, const float* b, std::size_t n);

// Plain C++.
double dotPortable(const float* a, const float* b, std::size_t n);
// AVX2 and FMA; only to be called where the processor has both (see avx2Available).
double dotAvx2(const float* a, const float* b, std::size_t n);
bool avx2Available();

// The fastest kernel this processor runs, chosen once.
Dot dot();

}  // namespace CosineKernel
