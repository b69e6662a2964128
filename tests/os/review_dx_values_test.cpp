#include "os/d3d.h"
#include "os/ddraw.h"

#include <gtest/gtest.h>

namespace {

// The flag values are the platform's: descriptions and capabilities built by the
// engine carry them, and no two memory placements may share a bit.
TEST(ReviewDXValuesTest, SurfaceCapabilityAndDescriptionFlagsHaveThePlatformValues)
{
    struct Row {
        const char* name;
        DWORD value, expected;
    };
    const Row rows[] = {
        { "DDSCAPS_SYSTEMMEMORY", DDSCAPS_SYSTEMMEMORY, 0x800 },
        { "DDSCAPS_TEXTURE", DDSCAPS_TEXTURE, 0x1000 },
        { "DDSCAPS_VIDEOMEMORY", DDSCAPS_VIDEOMEMORY, 0x4000 },
        { "DDSCAPS_ZBUFFER", DDSCAPS_ZBUFFER, 0x20000 },
        { "DDSCAPS_MIPMAP", DDSCAPS_MIPMAP, 0x400000 },
        { "DDSCAPS_ALLOCONLOAD", DDSCAPS_ALLOCONLOAD, 0x4000000 },
        { "DDSCAPS_LOCALVIDMEM", DDSCAPS_LOCALVIDMEM, 0x10000000 },
        { "DDSCAPS_NONLOCALVIDMEM", DDSCAPS_NONLOCALVIDMEM, 0x20000000 },
        { "DDSCAPS2_TEXTUREMANAGE", DDSCAPS2_TEXTUREMANAGE, 0x10 },
        { "DDSCAPS2_HINTANTIALIASING", DDSCAPS2_HINTANTIALIASING, 0x100 },
        { "DDSD_LINEARSIZE", DDSD_LINEARSIZE, 0x80000 },
        { "DDSD_TEXTURESTAGE", DDSD_TEXTURESTAGE, 0x100000 },
        { "D3DDD_COLORMODEL", D3DDD_COLORMODEL, 0x1 },
        { "D3DDD_DEVCAPS", D3DDD_DEVCAPS, 0x2 },
        { "D3DDD_TRICAPS", D3DDD_TRICAPS, 0x40 },
        { "D3DDEVCAPS_TEXTUREVIDEOMEMORY", D3DDEVCAPS_TEXTUREVIDEOMEMORY, 0x200 },
        { "D3DDEVCAPS_TEXTURENONLOCALVIDMEM", D3DDEVCAPS_TEXTURENONLOCALVIDMEM, 0x1000 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.name;
}

} // namespace
