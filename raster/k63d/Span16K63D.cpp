// The K6-3D spans of 16-bit textures into 15/16-bit targets: each state Linear, then
// FastPerspective.
#include "raster/k63d/RasterK63D.h"
#include "raster/k63d/RasterSpanK63D.h"

namespace {

using k63d::Spans;

// Copied and keyed; added and subtracted with saturation.
constexpr auto kPlain = Spans<RASTER_TARGET_1516, 0x00000008, 0x0020000A, 0x00400008, 0x0060000A, 0x02000008,
    0x0220000A, 0x04000008, 0x0420000A, 0x08000008, 0x0820000A>();
// Lit by the intensity: alone, keyed, added.
constexpr auto kLit = Spans<RASTER_TARGET_1516, 0x00100008, 0x0030000A, 0x00500008, 0x0070000A, 0x02100008,
    0x0230000A>();
// The variable modes: the blend of the lit texel (alone, keyed), the scaled texel added and subtracted.
constexpr auto kVar = Spans<RASTER_TARGET_1516, 0x10100008, 0x1030000A, 0x10500008, 0x1070000A, 0x12000008,
    0x1220000A, 0x14000008, 0x1420000A, 0x18000008, 0x1820000A>();
// With the 32-bit Z buffer: copied, keyed, lit, lit and keyed, blended (Z tested, not written).
constexpr auto kZi32 = Spans<RASTER_TARGET_1516, 0x0000010E, 0x0020010E, 0x0040010E, 0x0060010E, 0x0010010E,
    0x0030010E, 0x0050010E, 0x0070010E, 0x1010010E, 0x1030010E, 0x1050010E, 0x1070010E>();
// With the Z buffer, tested and not written: the saturating and variable add and subtractions, the lit add.
constexpr auto kZi32Blends = Spans<RASTER_TARGET_1516, 0x0200010E, 0x0220010E, 0x0400010E, 0x0420010E,
    0x0800010E, 0x0820010E, 0x1200010E, 0x1220010E, 0x1400010E, 0x1420010E, 0x1800010E, 0x1820010E, 0x0210010E,
    0x0230010E>();

} // namespace

RasterProc RasterSpan16K63D(uint32_t state)
{
    for (RasterProc span : { k63d::FindSpan(kPlain, state, RASTER_TARGET_1516),
             k63d::FindSpan(kLit, state, RASTER_TARGET_1516), k63d::FindSpan(kVar, state, RASTER_TARGET_1516),
             k63d::FindSpan(kZi32, state, RASTER_TARGET_1516),
             k63d::FindSpan(kZi32Blends, state, RASTER_TARGET_1516) })
        if (span)
            return span;
    return nullptr;
}
