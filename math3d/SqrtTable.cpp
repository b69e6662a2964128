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
        float root1 = std::sqrt(x1), root2 = std::sqrt(x2);
        SqrtTable[2048 + i] = MantissaBits(root1);
        SqrtTable[i] = MantissaBits(root2);
        InvSqrtTable[2048 + i] = MantissaBits(1.0f / root1);
        InvSqrtTable[i] = MantissaBits(1.0f / root2);
    }
    // 1/sqrt(1) = 1.0 has an exponent of its own; 0xFFFF keeps the lookup just below 1.
    InvSqrtTable[2048] = 0xFFFF;
}

namespace {
struct CSqrtTablesInit {
    CSqrtTablesInit() { InitSqrtTables(); }
} s_SqrtTablesInit;
}
