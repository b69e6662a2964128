// The K6-3D spans of 32-bit textures into 32- and 24-bit targets: every combination of
// the Z buffer, the walk, the key and the intensity.
#include "raster/k63d/RasterK63D.h"
#include "raster/k63d/RasterSpanK63D.h"

namespace {

template <uint32_t Target>
constexpr auto Spans32()
{
    return k63d::Spans<Target, 0x00004008, 0x00404008, 0x00104008, 0x00504008, 0x0020400A, 0x0060400A, 0x0030400A,
        0x0070400A, 0x0000410E, 0x0040410E, 0x0010410E, 0x0050410E, 0x0020410E, 0x0060410E, 0x0030410E,
        0x0070410E>();
}
constexpr auto k32 = Spans32<RASTER_TARGET_32>();
constexpr auto k24 = Spans32<RASTER_TARGET_24>();

} // namespace

RasterProc RasterSpan32K63D(uint32_t state, uint32_t target)
{
    if (RasterProc span = k63d::FindSpan(k32, state, target))
        return span;
    return k63d::FindSpan(k24, state, target);
}
