#include "assistant/CosineKernel.h"

namespace CosineKernel {

double dotPortable(const float* a, const float* b, std::size_t n)
{
    double lane[16] = {};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        for (std::size_t k = 0; k < 16; ++k) lane[k] += double(a[i + k]) * double(b[i + k]);
    }
    for (std::size_t k = 0; i < n; ++i, ++k) lane[k] += double(a[i]) * double(b[i]);
    // The same pairing as the vector kernel's reduction.
    double quad[4];
    for (std::size_t k = 0; k < 4; ++k) quad[k] = (lane[k] + lane[k + 4]) + (lane[k + 8] + lane[k + 12]);
    return (quad[0] + quad[1]) + (quad[2] + quad[3]);
}

bool avx2Available()
{
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return available;
}

Dot dot()
{
    static const Dot chosen = avx2Available() ? &dotAvx2 : &dotPortable;
    return chosen;
}

}  // namespace CosineKernel
