// Square roots and reciprocal square roots of positive floats by table lookup
// on the bit pattern, for the software renderer's per-vertex code.
//
// Index = (bits >> 12) & 0xFFF: the lowest exponent bit and the 11 leading
// mantissa bits; entries 0..2047 stand for [2, 4), 2048..4095 for [1, 2).
// Each entry holds mantissa bits 22..7 of the result, so results carry 16
// mantissa bits. Filled during static initialisation.
#pragma once

#include "math3d/Vector.h"

#include <cstdint>
#include <cstring>

extern uint16_t SqrtTable[4096];
extern uint16_t InvSqrtTable[4096];

// Fills both tables (done once at start-up; calling it again changes nothing).
void InitSqrtTables();

inline float FastSqrt(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    if (b == 0)
        return 0.0f;
    uint32_t r = (((b + 0x3F800000u) >> 1) & 0x7F800000u) | (uint32_t(SqrtTable[(b >> 12) & 0xFFF]) << 7);
    float f;
    std::memcpy(&f, &r, 4);
    return f;
}

inline float FastInvSqrt(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    if (b == 0)
        return 0.0f;
    uint32_t r = ((0x5F000000u - ((b >> 23) << 22)) & 0xFF800000u)
        | (uint32_t(InvSqrtTable[(b >> 12) & 0xFFF]) << 7);
    float f;
    std::memcpy(&f, &r, 4);
    return f;
}

// The vector times the fast reciprocal square root of its squared length; the
// zero vector stays zero.
inline C3DVector FastNormalize(const C3DVector& v)
{
    return v * FastInvSqrt(v.SquaredLength());
}
