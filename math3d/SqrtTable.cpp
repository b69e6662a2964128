#include "math3d/SqrtTable.h"

#include <cmath>

uint16_t SqrtTable[4096];
uint16_t InvSqrtTable[4096];

static uint16_t MantissaBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return static_cast<uint16_t>((b >> 7) & 0xFFFF);
}

static float FromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

void InitSqrtTables()
{
    for (uint32_t i = 0; i < 2048; ++i) {
        float x1 = FromBits(0x3F800000u | (i << 12));
        float x2 = FromBits(0x40000000u | (i << 12));
        // The roots are formed in double and rounded to float once: a float
        // square root followed by a float division rounds twice and gets
        // a dozen reciprocal entries one unit wrong.
        double root1 = std::sqrt(double(x1)), root2 = std::sqrt(double(x2));
        SqrtTable[2048 + i] = MantissaBits(static_cast<float>(root1));
        SqrtTable[i] = MantissaBits(static_cast<float>(root2));
        InvSqrtTable[2048 + i] = MantissaBits(static_cast<float>(1.0 / root1));
        InvSqrtTable[i] = MantissaBits(static_cast<float>(1.0 / root2));
    }
    // 1/sqrt(1) = 1.0 has an exponent of its own; 0xFFFF keeps the lookup just below 1.
    InvSqrtTable[2048] = 0xFFFF;
}

namespace {
struct CSqrtTablesInit {
    CSqrtTablesInit() { InitSqrtTables(); }
} s_SqrtTablesInit;
}
