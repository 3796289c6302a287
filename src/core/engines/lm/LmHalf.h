#pragma once

#include "engines/lm/LmTensor.h"

#include <cstdint>
#include <cstring>

// Conversions of the 16-bit float formats weights are stored in. Reads never assume alignment.
namespace LmHalf {

inline float fromBf16(uint16_t bits)
{
    const uint32_t wide = uint32_t(bits) << 16;
    float f;
    std::memcpy(&f, &wide, sizeof f);
    return f;
}

inline float fromF16(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);  // infinity or NaN
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {  // subnormal: normalise
        int e = -1;
        do {
            ++e;
            mantissa <<= 1;
        } while ((mantissa & 0x400) == 0);
        bits = sign | (uint32_t(112 - e) << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Element `i` of a float tensor's data (bf16, f16 or f32).
inline float load(LmDType dtype, const unsigned char* data, int64_t i)
{
    switch (dtype) {
    case LmDType::bf16: {
        uint16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        return fromBf16(v);
    }
    case LmDType::f16: {
        uint16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        return fromF16(v);
    }
    case LmDType::f32: {
        float v;
        std::memcpy(&v, data + 4 * i, 4);
        return v;
    }
    default: return 0;
    }
}

inline bool isFloat(LmDType dtype) { return dtype == LmDType::bf16 || dtype == LmDType::f16 || dtype == LmDType::f32; }

}  // namespace LmHalf
