// One vertex of a draw mode into the quad batch, shared by the Direct3D draw
// variants (a face drawn whole) and their clippers (a cut or kept corner).
#pragma once

#include "gfx2d/QuadBatch.h"
#include "math3d/Vector.h"
#include "render/DeferredQueue.h"

#include <cstdint>

namespace d3dvertex {

// The words a mode does not carry, as a fresh clip vertex has them, so that no
// picture shows what an earlier draw left in the batch.
inline constexpr C3DClipVertex kFresh {};

// Writes the mode's colour words and pairs into the record at the batch's
// write position (the words it does not carry from a fresh clip vertex), then
// the screen record (screen x, screen y, depth value, 1/z), which emits the
// vertex: the batch's overrides on the diffuse word, the advance, and from the
// polygon's fourth vertex on the triangle list.
template <uint32_t Attrs>
inline void Emit(CQuadBatch& batch, uint32_t diffuse, uint32_t specular, const C3DVector2& uv0,
    const C3DVector2& uv1, const C3DVector4& screen)
{
    CQuadVertex* v = batch.m_write;
    v->diffuse = (Attrs & POLY_DIFFUSE) != 0 ? diffuse : kFresh.diffuse;
    v->specular = (Attrs & POLY_SPECULAR) != 0 ? specular : kFresh.specular;
    v->u0 = (Attrs & POLY_UV0) != 0 ? uv0.u : kFresh.u0;
    v->v0 = (Attrs & POLY_UV0) != 0 ? uv0.v : kFresh.v0;
    v->u1 = (Attrs & POLY_UV1) != 0 ? uv1.u : kFresh.u1;
    v->v1 = (Attrs & POLY_UV1) != 0 ? uv1.v : kFresh.v1;
    const float position[4] = { screen.x, screen.y, screen.z, screen.w };
    batch.EmitVertex(position);
}

} // namespace d3dvertex
