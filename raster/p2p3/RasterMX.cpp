// The Pentium MMX triangle set-ups and edge walkers: the x87 kernel's families with the
// Pentium MMX switch.
#include "raster/p2p3/RasterMX.h"

#include "raster/p2p3/RasterKernel.h"

using namespace raster_x87;

// The switches are template arguments, so each combination is its own instantiation of the kernel.
// A set-up and its edge walker must name the same switches, because the walker steps the values
// that set-up prepared; changing one of a pair means changing the other.
void RasterTriangleLinearMX() { Setup<kX87Mmx>("RasterTriangleLinearMX"); }
void RasterEdgeLinearMX() { Edge<kX87Mmx>(); }
void RasterTriangleFastPerspectiveMX() { Setup<kX87Mmx | kPerspective>("RasterTriangleFastPerspectiveMX"); }
void RasterEdgeFastPerspectiveMX() { Edge<kX87Mmx | kPerspective>(); }
void RasterTriangleLinearGouraudmonoMX() { Setup<kX87Mmx | kGouraud>("RasterTriangleLinearGouraudmonoMX"); }
void RasterEdgeLinearGouraudmonoMX() { Edge<kX87Mmx | kGouraud>(); }
void RasterTriangleFastPerspectiveGouraudmonoMX()
{
    Setup<kX87Mmx | kPerspective | kGouraud>("RasterTriangleFastPerspectiveGouraudmonoMX");
}
void RasterEdgeFastPerspectiveGouraudmonoMX() { Edge<kX87Mmx | kPerspective | kGouraud>(); }
// Without kPerspective the edges carry z already scaled by 2^31, so a span of this family has to
// start its depth from the affine form.
void RasterTriangleLinearZi32MX() { Setup<kX87Mmx | kZ>("RasterTriangleLinearZi32MX"); }
void RasterEdgeLinearZi32MX() { Edge<kX87Mmx | kZ>(); }
void RasterTriangleFastPerspectiveZi32MX() { Setup<kX87Mmx | kPerspective | kZ>("RasterTriangleFastPerspectiveZi32MX"); }
void RasterEdgeFastPerspectiveZi32MX() { Edge<kX87Mmx | kPerspective | kZ>(); }
void RasterTriangleLinearZi32GouraudmonoMX() { Setup<kX87Mmx | kZ | kGouraud>("RasterTriangleLinearZi32GouraudmonoMX"); }
void RasterEdgeLinearZi32GouraudmonoMX() { Edge<kX87Mmx | kZ | kGouraud>(); }
void RasterTriangleFastPerspectiveZi32GouraudmonoMX()
{
    Setup<kX87Mmx | kPerspective | kZ | kGouraud>("RasterTriangleFastPerspectiveZi32GouraudmonoMX");
}
void RasterEdgeFastPerspectiveZi32GouraudmonoMX() { Edge<kX87Mmx | kPerspective | kZ | kGouraud>(); }
// This pair has no slot in kFamilies, whose eight entries are used up by the three switches, so
// FamilyOfState has to pick it before the table lookup.
void RasterTriangleZi32b15MX() { Setup<kX87Mmx | kZ | kDepthOnly>("RasterTriangleZi32b15MX"); }
void RasterEdgeZi32b15MX() { Edge<kX87Mmx | kZ | kDepthOnly>(); }

namespace {

// The textured families by their switches (perspective 1, intensity 2, Z buffer 4).
constexpr SFamily kFamilies[8] = {
    { RasterTriangleLinearMX, RasterEdgeLinearMX },
    { RasterTriangleFastPerspectiveMX, RasterEdgeFastPerspectiveMX },
    { RasterTriangleLinearGouraudmonoMX, RasterEdgeLinearGouraudmonoMX },
    { RasterTriangleFastPerspectiveGouraudmonoMX, RasterEdgeFastPerspectiveGouraudmonoMX },
    { RasterTriangleLinearZi32MX, RasterEdgeLinearZi32MX },
    { RasterTriangleFastPerspectiveZi32MX, RasterEdgeFastPerspectiveZi32MX },
    { RasterTriangleLinearZi32GouraudmonoMX, RasterEdgeLinearZi32GouraudmonoMX },
    { RasterTriangleFastPerspectiveZi32GouraudmonoMX, RasterEdgeFastPerspectiveZi32GouraudmonoMX },
};

// Depth alone into the 16-bit Z buffer, or a textured family.
SFamily FamilyOfState(uint32_t state)
{
    // The whole word is compared, not single bits: 0x806 matches, while the same state with one
    // more bit goes on to the table.
    if (state == (RASTER_ZB15 | RASTER_ZBUFFER | RASTER_DEPTH))
        return { RasterTriangleZi32b15MX, RasterEdgeZi32b15MX };
    // The index is the sum of the switches, so the order of the table is fixed: perspective with
    // the Z buffer is 1 + 4 = 5, the FastPerspectiveZi32 pair.
    return FamilyOf(kFamilies, state);
}

} // namespace

// Both lookups go through FamilyOfState, so one state word gives a set-up and an edge walker of
// the same family.
RasterProc RasterTriangleMX(uint32_t state) { return FamilyOfState(state).triangle; }
RasterProc RasterEdgeMX(uint32_t state) { return FamilyOfState(state).edge; }
