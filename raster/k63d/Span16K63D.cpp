// The K6-3D spans of 16-bit textures into 15/16-bit targets, and the lookup of every
// K6-3D span by state word and target.
#include "raster/k63d/RasterK63D.h"
#include "raster/k63d/RasterSpanK63D.h"

#include <array>

namespace {

struct SSpanEntry {
    uint32_t state; // without the twin flag
    uint32_t target;
    RasterProc span;
};

template <uint32_t Target, uint32_t... States>
constexpr std::array<SSpanEntry, sizeof...(States)> Spans()
{
    return { { { States, Target, &k63d::SSpan<States, Target>::Draw }... } };
}

// Copied and keyed, then added and subtracted with saturation; each Linear, then FastPerspective.
constexpr auto kSpans16 = Spans<RASTER_TARGET_1516, 0x00000008, 0x0020000A, 0x00400008, 0x0060000A, 0x02000008,
    0x0220000A, 0x04000008, 0x0420000A, 0x08000008, 0x0820000A>();

} // namespace

RasterProc RasterSpanK63D(uint32_t state, uint32_t target)
{
    state &= ~RASTER_LINEARTWIN;
    for (const SSpanEntry& entry : kSpans16)
        if (entry.state == state && entry.target == target)
            return entry.span;
    return nullptr;
}
