// The families of the two triangle set-up and edge-walking kernels, the x87 one
// (raster/p2p3/RasterKernel.h) and the K6-3D one (raster/k63d/RasterK63D.cpp): the
// switches that choose a family, what a family's edges carry and the rows its walker
// keeps, the preparation of its vertices (in each kernel's own arithmetic), and the
// family of a textured state.
#pragma once

#include "raster/RasterSetup.h"

#include <cstdint>

namespace raster_family {

// The switches of a family. The first three index a kernel's table of the eight
// families of a textured state.
constexpr uint32_t kPerspective = 1; // perspective texturing
constexpr uint32_t kGouraud = 2;     // the intensity
constexpr uint32_t kZ = 4;           // the 32-bit Z buffer
// Depth alone (with kZ): x and the affine depth value carried, no texture, no target row.
constexpr uint32_t kDepthOnly = 8;
// The shadow receiver: x alone, the target's and the Z buffer's rows, no gradient; the
// walker keeps the shadow terms on the current row (g_fShadowRowC/A/B = row x
// g_fShadowDyC/A/B + g_fShadowOrgC/A/B, one step of g_fShadowDy per row).
constexpr uint32_t kShadow = 16;
// The first switch a kernel may number for itself.
constexpr uint32_t kKernelSwitch = 32;

template <uint32_t F>
constexpr bool Has(uint32_t s)
{
    return (F & s) != 0;
}

// Whether the edges carry z: the perspective divisor, or the affine depth value.
template <uint32_t F>
constexpr bool kCarriesZ = Has<F>(kPerspective | kZ);
template <uint32_t F>
constexpr bool kTextured = !Has<F>(kDepthOnly | kShadow);
// The rows the walker keeps: the target's but for depth alone, the Z buffer's with it or the shadow.
template <uint32_t F>
constexpr bool kTargetRow = !Has<F>(kDepthOnly);
template <uint32_t F>
constexpr bool kZRow = Has<F>(kZ | kShadow);

// Once per vertex, in place, in the kernel's arithmetic A: the half-pixel bias, the
// texture scales (times z in perspective), the affine depth value times 2^31, the
// intensity at the scale of the spans. A gives Bias(x), Scale(t, scale),
// Scale(t, scale, z), Depth(z) and Intensity(i).
template <uint32_t F, class A>
void Prepare(CRasterVertex& v)
{
    v.x = A::Bias(v.x);
    v.y = A::Bias(v.y);
    if constexpr (kTextured<F>) {
        if constexpr (Has<F>(kPerspective)) {
            v.u = A::Scale(v.u, g_fRasterUScale, v.z);
            v.v = A::Scale(v.v, g_fRasterVScale, v.z);
        } else {
            v.u = A::Scale(v.u, g_fRasterUScale);
            v.v = A::Scale(v.v, g_fRasterVScale);
        }
    }
    if constexpr (Has<F>(kZ) && !Has<F>(kPerspective))
        v.z = A::Depth(v.z);
    if constexpr (Has<F>(kGouraud))
        v.c2 = A::Intensity(v.c2);
}

// The index of a textured state's family among the eight (its switches kPerspective,
// kGouraud and kZ); -1 for a state without texture, or with a Z buffer other than the
// 32-bit one.
inline int TexturedFamily(uint32_t state)
{
    constexpr uint32_t kZi32 = RASTER_DEPTH | RASTER_ZBUFFER | RASTER_Z32;
    if (!(state & RASTER_TEXTURE))
        return -1;
    const bool z = (state & RASTER_ZBUFFER) != 0;
    if (z && (state & kZi32) != kZi32)
        return -1;
    const bool perspective = (state & RASTER_PERSPECTIVE) != 0;
    const bool gouraud = (state & RASTER_GOURAUDMONO) != 0;
    return int((perspective ? kPerspective : 0) | (gouraud ? kGouraud : 0) | (z ? kZ : 0));
}

} // namespace raster_family
