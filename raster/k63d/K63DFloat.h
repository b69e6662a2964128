// The K6-3D records' arithmetic in C++: the 3DNow! unit's single-precision pairs,
// one lane at a time. Floats round to nearest (the program's mode; nothing here
// changes it), the unit knows no infinities (an overflow and the reciprocal of a zero
// give the largest float of their sign), every reciprocal is a true division and every
// conversion truncates toward zero, saturating at the 32-bit range.
#pragma once

#include "raster/RasterScratch.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace k63d {

// An infinite result as the unit gives it: the largest float of its sign (NaN passes).
inline float Finite(float r) { return std::fabs(r) > FLT_MAX ? std::copysign(FLT_MAX, r) : r; }
inline float Add(float a, float b) { return Finite(a + b); }
inline float Sub(float a, float b) { return Finite(a - b); }
inline float Mul(float a, float b) { return Finite(a * b); }
// 1/x: the true quotient; 1/±0 and quotients past the range give the largest float of x's sign.
inline float Rcp(float x) { return Finite(1.0f / x); }
inline int32_t Trunc(float x) { return RasterTruncSaturate(x); }
// x times 2^31 by 31 added to the exponent (0x0F800000 to the bits): exact for normal values
// below 2^97, the sign kept; 0.0 becomes 2^-96, which truncates to 0.
inline float Times2p31(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) + 0x0F800000u); }

// Floats ordered as the unit's integer compares order their bits (sign and magnitude):
// as the values, with -0.0 below +0.0.
inline int32_t Ordered(float f)
{
    const uint32_t b = std::bit_cast<uint32_t>(f);
    return (b & 0x80000000u) ? -int32_t(b & 0x7FFFFFFFu) - 1 : int32_t(b);
}
// Whether the first-named of two edges is the right one by the values compared (x steps or
// x): the greater is right; on a tie the first-named is right for negative values (sign bit).
inline bool FirstIsRight(float first, float other)
{
    const int32_t a = Ordered(first), b = Ordered(other);
    return a != b ? a > b : (std::bit_cast<uint32_t>(first) >> 31) != 0;
}

// A texture coordinate as the spans carry it: the scaled value truncated, times 64.
inline uint32_t Packed(float s) { return uint32_t(Trunc(s)) << 6; }
// The coordinate step per pixel over a whole 32-pixel block from start value us to end
// value ue: the difference truncated, shifted right by 5 (rounding toward minus infinity),
// times 64.
inline uint32_t BlockStep(float us, float ue) { return uint32_t(Trunc(Sub(ue, us)) >> 5) << 6; }
// The step over the rest of a span, from its first pixel's value us to its last pixel's ue,
// `reciprocal` being 1/(n - 1) of the table: the product truncated (toward zero), times 64.
inline uint32_t RestStep(float us, float ue, float reciprocal) { return uint32_t(Trunc(Mul(Sub(ue, us), reciprocal))) << 6; }

} // namespace k63d
