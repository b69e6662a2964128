// The Pentium II/III triangle set-ups and edge walkers: the x87 kernel's families
// without the Pentium MMX switch.
#include "raster/p2p3/RasterPII.h"

#include "raster/p2p3/RasterKernel.h"
#include "raster/p2p3/RasterZi32b.h"
#include "raster/p2p3/ShadowFlatPII.h"

using namespace raster_x87;

// No switch at all is the base form: affine u and v, without intensity, depth or the Pentium MMX
// differences.
void RasterTriangleLinearPII() { Setup<0>("RasterTriangleLinearPII"); }
void RasterEdgeLinearPII() { Edge<0>(); }
void RasterTriangleFastPerspectivePII() { Setup<kPerspective>("RasterTriangleFastPerspectivePII"); }
void RasterEdgeFastPerspectivePII() { Edge<kPerspective>(); }
void RasterTriangleLinearGouraudmonoPII() { Setup<kGouraud>("RasterTriangleLinearGouraudmonoPII"); }
void RasterEdgeLinearGouraudmonoPII() { Edge<kGouraud>(); }
void RasterTriangleFastPerspectiveGouraudmonoPII()
{
    Setup<kPerspective | kGouraud>("RasterTriangleFastPerspectiveGouraudmonoPII");
}
void RasterEdgeFastPerspectiveGouraudmonoPII() { Edge<kPerspective | kGouraud>(); }
void RasterTriangleLinearZi32PII() { Setup<kZ>("RasterTriangleLinearZi32PII"); }
void RasterEdgeLinearZi32PII() { Edge<kZ>(); }
void RasterTriangleFastPerspectiveZi32PII() { Setup<kPerspective | kZ>("RasterTriangleFastPerspectiveZi32PII"); }
void RasterEdgeFastPerspectiveZi32PII() { Edge<kPerspective | kZ>(); }
void RasterTriangleLinearZi32GouraudmonoPII() { Setup<kZ | kGouraud>("RasterTriangleLinearZi32GouraudmonoPII"); }
void RasterEdgeLinearZi32GouraudmonoPII() { Edge<kZ | kGouraud>(); }
void RasterTriangleFastPerspectiveZi32GouraudmonoPII()
{
    Setup<kPerspective | kZ | kGouraud>("RasterTriangleFastPerspectiveZi32GouraudmonoPII");
}
void RasterEdgeFastPerspectiveZi32GouraudmonoPII() { Edge<kPerspective | kZ | kGouraud>(); }
// kDepthOnly is added to kZ and does not replace it, since the pair still needs the Z row and the
// depth gradient. It serves both Z formats; the element width is chosen by the span.
void SetupZi32bPII() { Setup<kZ | kDepthOnly>("SetupZi32bPII"); }
void EdgeZi32bPII() { Edge<kZ | kDepthOnly>(); }
// kZ is left out although the state has the Z buffer bit: the span reads the stored depths and
// interpolates none, so no depth gradient is needed.
void SetupShadowFlatPII() { Setup<kShadow>("SetupShadowFlatPII"); }
void EdgeShadowFlatPII() { Edge<kShadow>(); }

namespace {

// The families by their switches (perspective 1, intensity 2, Z buffer 4).
constexpr SFamily kFamilies[8] = {
    { RasterTriangleLinearPII, RasterEdgeLinearPII },
    { RasterTriangleFastPerspectivePII, RasterEdgeFastPerspectivePII },
    { RasterTriangleLinearGouraudmonoPII, RasterEdgeLinearGouraudmonoPII },
    { RasterTriangleFastPerspectiveGouraudmonoPII, RasterEdgeFastPerspectiveGouraudmonoPII },
    { RasterTriangleLinearZi32PII, RasterEdgeLinearZi32PII },
    { RasterTriangleFastPerspectiveZi32PII, RasterEdgeFastPerspectiveZi32PII },
    { RasterTriangleLinearZi32GouraudmonoPII, RasterEdgeLinearZi32GouraudmonoPII },
    { RasterTriangleFastPerspectiveZi32GouraudmonoPII, RasterEdgeFastPerspectiveZi32GouraudmonoPII },
};

// Compared as a whole word, so a state that differs in one bit is not taken for the shadow.
constexpr uint32_t kShadowState = RASTER_SHADOW | RASTER_Z32 | RASTER_ZTEXTURE16 | RASTER_ZBUFFER | RASTER_DEPTH | RASTER_FLAT;

// Depth alone, the shadow, or a textured family.
SFamily FamilyOfState(uint32_t state)
{
    // The span lookup doubles as the test: it is non-null for 0x106 and 0x806 alone, which keeps
    // the set-up and the span agreed on the depth-only states.
    if (RasterSpanZi32b(state))
        return { SetupZi32bPII, EdgeZi32bPII };
    if (state == kShadowState)
        return { SetupShadowFlatPII, EdgeShadowFlatPII };
    // Intensity with the Z buffer, for example, is 2 + 4 = 6, the LinearZi32Gouraudmono entry.
    return FamilyOf(kFamilies, state);
}

} // namespace

RasterProc RasterTrianglePII(uint32_t state) { return FamilyOfState(state).triangle; }
RasterProc RasterEdgePII(uint32_t state) { return FamilyOfState(state).edge; }

RasterProc RasterSpanPII(uint32_t kind, uint32_t state)
{
    // Either class bit is enough. Kind 0x604 has neither and gets null here, even for the
    // depth-only state 0x806.
    if (!(kind & (RASTER_CLASS_MMX_CMOV | RASTER_CLASS_SSE)))
        return nullptr;
    // The x87 form wins when both class bits are set, as in kind 0x628; the SSE form is left for
    // kinds with the SSE bit alone.
    if (state == kShadowState)
        return (kind & RASTER_CLASS_MMX_CMOV) ? ShadowFlatPII : ShadowFlatPIII;
    // A textured state ends here as null, so the caller has to find its span elsewhere.
    return RasterSpanZi32b(state);
}
