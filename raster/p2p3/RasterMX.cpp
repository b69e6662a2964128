// The Pentium MMX triangle set-ups and edge walkers: the x87 kernel's families with the
// Pentium MMX switch.
#include "raster/p2p3/RasterMX.h"

#include "raster/p2p3/RasterKernel.h"

using namespace raster_x87;

void RasterTriangleLinearMX() { Setup<kMmx>("RasterTriangleLinearMX"); }
void RasterEdgeLinearMX() { Edge<kMmx>(); }
void RasterTriangleFastPerspectiveMX() { Setup<kMmx | kPerspective>("RasterTriangleFastPerspectiveMX"); }
void RasterEdgeFastPerspectiveMX() { Edge<kMmx | kPerspective>(); }
void RasterTriangleLinearGouraudmonoMX() { Setup<kMmx | kGouraud>("RasterTriangleLinearGouraudmonoMX"); }
void RasterEdgeLinearGouraudmonoMX() { Edge<kMmx | kGouraud>(); }
void RasterTriangleFastPerspectiveGouraudmonoMX()
{
    Setup<kMmx | kPerspective | kGouraud>("RasterTriangleFastPerspectiveGouraudmonoMX");
}
void RasterEdgeFastPerspectiveGouraudmonoMX() { Edge<kMmx | kPerspective | kGouraud>(); }
void RasterTriangleLinearZi32MX() { Setup<kMmx | kZ>("RasterTriangleLinearZi32MX"); }
void RasterEdgeLinearZi32MX() { Edge<kMmx | kZ>(); }
void RasterTriangleFastPerspectiveZi32MX() { Setup<kMmx | kPerspective | kZ>("RasterTriangleFastPerspectiveZi32MX"); }
void RasterEdgeFastPerspectiveZi32MX() { Edge<kMmx | kPerspective | kZ>(); }
void RasterTriangleLinearZi32GouraudmonoMX() { Setup<kMmx | kZ | kGouraud>("RasterTriangleLinearZi32GouraudmonoMX"); }
void RasterEdgeLinearZi32GouraudmonoMX() { Edge<kMmx | kZ | kGouraud>(); }
void RasterTriangleFastPerspectiveZi32GouraudmonoMX()
{
    Setup<kMmx | kPerspective | kZ | kGouraud>("RasterTriangleFastPerspectiveZi32GouraudmonoMX");
}
void RasterEdgeFastPerspectiveZi32GouraudmonoMX() { Edge<kMmx | kPerspective | kZ | kGouraud>(); }
void RasterTriangleZi32b15MX() { Setup<kMmx | kZ | kDepthOnly>("RasterTriangleZi32b15MX"); }
void RasterEdgeZi32b15MX() { Edge<kMmx | kZ | kDepthOnly>(); }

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
    if (state == (RASTER_ZB15 | RASTER_ZBUFFER | RASTER_DEPTH))
        return { RasterTriangleZi32b15MX, RasterEdgeZi32b15MX };
    return FamilyOf(kFamilies, state);
}

} // namespace

RasterProc RasterTriangleMX(uint32_t state) { return FamilyOfState(state).triangle; }
RasterProc RasterEdgeMX(uint32_t state) { return FamilyOfState(state).edge; }
