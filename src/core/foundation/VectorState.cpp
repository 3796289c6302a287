/*
 * Zeroes the upper halves of the vector registers when the processor has AVX, and does nothing on
 * other processors.
 */
#include "foundation/VectorState.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

__attribute__((target("avx"))) void zeroUpper() { _mm256_zeroupper(); }

}  // namespace

void clearWideVectorState()
{
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx) zeroUpper();
}
#else
void clearWideVectorState() {}
#endif
