#include "math3d/SqrtTable.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

struct LookupCase {
    float input;
    float sqrt;
    float invSqrt;
};

TEST(SqrtTables, WorkedValues)
{
    const LookupCase cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { 1.0f, 1.0f, 0.99999237f },
        { 4.0f, 2.0f, 0.49999619f },
        { 16.0f, 4.0f, 0.24999809f },
        { 2.0f, 1.4141998f, 0.70709991f },
        { 100.0f, 10.0f, 0.099999428f },
        { 0.25f, 0.5f, 1.9999847f },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FastSqrt(c.input), c.sqrt) << c.input;
        EXPECT_EQ(FastInvSqrt(c.input), c.invSqrt) << c.input;
    }
}

// Entries of the reciprocal table are the leading bits of the correctly
// rounded 1/sqrt(x); the square root and the division rounded one after the
// other in single precision miss these by one unit.
TEST(SqrtTables, ReciprocalEntriesAreRoundedOnce)
{
    struct EntryCase {
        int index;
        uint16_t entry;
    };
    const EntryCase cases[] = {
        { 398, 0x4B46 }, // 1/sqrt(2.38867188)
        { 2022, 0x00D0 }, // 1/sqrt(3.97460938)
        { 2275, 0xE5C9 }, // 1/sqrt(1.11083984)
        { 3622, 0x8100 }, // 1/sqrt(1.76855469) = 0.751953125 rounded
    };
    for (const auto& c : cases)
        EXPECT_EQ(InvSqrtTable[c.index], c.entry) << c.index;
    EXPECT_EQ(FastInvSqrt(1.76855469f), 0.751953125f);
}

TEST(SqrtTables, EntriesHoldTheLeadingMantissaBits)
{
    EXPECT_EQ(InvSqrtTable[2048], 0xFFFF);
    EXPECT_EQ(SqrtTable[2048], 0);
    EXPECT_EQ(SqrtTable[0], 0x6A09); // sqrt(2) = 1.0110101000001001...
    // The index keeps 11 mantissa bits of the input: results lie within 3e-4 relative.
    for (float x = 0.001f; x < 1e6f; x *= 1.37f) {
        float s = FastSqrt(x), r = FastInvSqrt(x);
        EXPECT_LE(s, std::sqrt(x)) << x;
        EXPECT_NEAR(s, std::sqrt(x), std::sqrt(x) * 3e-4f) << x;
        EXPECT_NEAR(r, 1.0f / std::sqrt(x), 3e-4f / std::sqrt(x)) << x;
        uint32_t bits;
        std::memcpy(&bits, &s, 4);
        EXPECT_EQ(bits & 0x7F, 0u);
    }
}

} // namespace
