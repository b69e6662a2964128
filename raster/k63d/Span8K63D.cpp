// The K6-3D spans of 8-bit paletted textures into 15/16-bit targets: each state Linear,
// then FastPerspective (twin flag aside).
#include "raster/k63d/RasterK63D.h"
#include "raster/k63d/RasterSpanK63D.h"

namespace {

using k63d::Spans;

// Without Z buffer: copied, keyed, lit, lit and keyed; added and subtracted with saturation,
// the lit add; the scaled colour added and subtracted; the lit colour blended, keyed too.
constexpr auto kPlain = Spans<RASTER_TARGET_1516, 0x00008008, 0x0020800A, 0x00408008, 0x0060800A, 0x00108008,
    0x0030800A, 0x00508008, 0x0070800A>();
constexpr auto kBlends = Spans<RASTER_TARGET_1516, 0x02008008, 0x0220800A, 0x04008008, 0x0420800A, 0x08008008,
    0x0820800A, 0x02108008, 0x0230800A>();
constexpr auto kVar = Spans<RASTER_TARGET_1516, 0x12008008, 0x1220800A, 0x14008008, 0x1420800A, 0x18008008,
    0x1820800A, 0x10108008, 0x1030800A, 0x10508008, 0x1070800A>();
// With the 32-bit Z buffer: copied, keyed, lit, lit and keyed (Z written, not for keyed
// pixels); then tested and not written: added and subtracted, the lit add, the scaled
// colour added and subtracted, the lit colour blended, keyed too.
constexpr auto kZi32 = Spans<RASTER_TARGET_1516, 0x0000810E, 0x0020810E, 0x0040810E, 0x0060810E, 0x0010810E,
    0x0030810E, 0x0050810E, 0x0070810E>();
constexpr auto kZi32Blends = Spans<RASTER_TARGET_1516, 0x0200810E, 0x0220810E, 0x0400810E, 0x0420810E,
    0x0800810E, 0x0820810E, 0x0210810E, 0x0230810E>();
constexpr auto kZi32Var = Spans<RASTER_TARGET_1516, 0x1200810E, 0x1220810E, 0x1400810E, 0x1420810E, 0x1800810E,
    0x1820810E, 0x1010810E, 0x1030810E, 0x1050810E, 0x1070810E>();

} // namespace

RasterProc RasterSpan8K63D(uint32_t state)
{
    for (RasterProc span : { k63d::FindSpan(kPlain, state, RASTER_TARGET_1516),
             k63d::FindSpan(kBlends, state, RASTER_TARGET_1516), k63d::FindSpan(kVar, state, RASTER_TARGET_1516),
             k63d::FindSpan(kZi32, state, RASTER_TARGET_1516),
             k63d::FindSpan(kZi32Blends, state, RASTER_TARGET_1516),
             k63d::FindSpan(kZi32Var, state, RASTER_TARGET_1516) })
        if (span)
            return span;
    return nullptr;
}
