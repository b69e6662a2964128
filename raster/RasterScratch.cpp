/*
 * Fills two lookup tables from one template and supplies float operations that saturate, so
 * extreme or NaN input still yields a finite float or a defined integer.
 */
#include "raster/RasterScratch.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>

namespace {
template <bool Reciprocal>
constexpr std::array<std::array<float, 2>, 64> MakeTable()
{
    std::array<std::array<float, 2>, 64> t {};
    for (int k = 0; k < 64; ++k) {
        const float v = Reciprocal ? (k ? float(1.0 / k) : 0.0f) : float(k);
        t[size_t(k)] = { v, v };
    }
    return t;
}
} // namespace

const std::array<std::array<float, 2>, 64> g_fRasterCountTable = MakeTable<false>();
const std::array<std::array<float, 2>, 64> g_fRasterReciprocalTable = MakeTable<true>();

int32_t g_RasterBlockEnds[256];

float RasterReciprocalEstimate(float x)
{
    if (x == 0.0f || std::isnan(x))
        return std::copysign(FLT_MAX, x);
    // The exact quotient in double, then its significand cut to 14 bits, rounded.
    const double q = 1.0 / double(x);
    if (std::fabs(q) >= double(FLT_MAX))
        return std::copysign(FLT_MAX, x);
    int exponent;
    const double m = std::frexp(q, &exponent); // 0.5 <= |m| < 1
    // For x = 3, m is 0.6667 and exponent is -1: 10922.67 rounds to 10923, and 10923 / 32768 gives
    // 0.333344.
    const double r = std::ldexp(std::round(std::ldexp(m, 14)), exponent - 14);
    // Rounding up can carry a quotient just under FLT_MAX to 2^128.
    if (std::fabs(r) > double(FLT_MAX))
        return std::copysign(FLT_MAX, x);
    return float(r);
}

int32_t RasterTruncSaturate(float x)
{
    if (std::isnan(x))
        return INT32_MIN;
    // INT32_MAX has no exact float, so the test is against 2^31.
    if (x >= 2147483648.0f)
        return INT32_MAX;
    if (x <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(x);
}
