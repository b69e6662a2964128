// The draw-mode table: for each draw mode (the flag word AND 0x60EFF) the draw
// variant of each path, and what the variants are made of: the format code of
// what they queue (the vertex content mask), and each path's near and far
// clipper and queue operation. Written once: the object rendering dispatches
// through it, and each variant of either path is its row's instance of the one
// drawing frame (render/DrawFrame.h).
#pragma once

#include "render/DeferredQueue.h"
#include "render/Renderer.h"
#include "render/pipeline/PipelineFlags.h"

#include <array>
#include <cstddef>

// The eleven modes with a variant of their own, then the generic one, which
// serves every mode not listed: X(name, draw mode, POLY_ attributes) for each.
// The table's rows and the members of each path are made from this one list.
#define MORVANE_FOR_EACH_DRAW_MODE(X)                                                                        \
    X(Tex1, PIPE_TEXTURE0, POLY_UV0)                                                                         \
    X(Tex2, PIPE_TEXTURE0 | PIPE_TEXTURE1, POLY_UV0 | POLY_UV1)                                              \
    X(Diffuse, PIPE_DIFFUSE, POLY_DIFFUSE)                                                                   \
    X(DiffuseTex1, PIPE_DIFFUSE | PIPE_TEXTURE0, POLY_DIFFUSE | POLY_UV0)                                    \
    X(DiffuseTex2, PIPE_DIFFUSE | PIPE_TEXTURE0 | PIPE_TEXTURE1, POLY_DIFFUSE | POLY_UV0 | POLY_UV1)         \
    X(Specular, PIPE_SPECULAR, POLY_SPECULAR)                                                                \
    X(SpecularTex1, PIPE_SPECULAR | PIPE_TEXTURE0, POLY_SPECULAR | POLY_UV0)                                 \
    X(SpecularTex2, PIPE_SPECULAR | PIPE_TEXTURE0 | PIPE_TEXTURE1, POLY_SPECULAR | POLY_UV0 | POLY_UV1)      \
    X(DiffuseSpecular, PIPE_DIFFUSE | PIPE_SPECULAR, POLY_DIFFUSE | POLY_SPECULAR)                           \
    X(DiffuseSpecularTex1, PIPE_DIFFUSE | PIPE_SPECULAR | PIPE_TEXTURE0,                                     \
        POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0)                                                             \
    X(DiffuseSpecularTex2, PIPE_DIFFUSE | PIPE_SPECULAR | PIPE_TEXTURE0 | PIPE_TEXTURE1,                     \
        POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0 | POLY_UV1)                                                  \
    X(Generic, kPipeDrawModeMask, 0)

// A row named after its members: DrawSoft<Name>, DrawD3D<Name>, ClipSoft<Name>,
// DeferSoft<Name>, ClipEmitD3D<Name> and ClipQueueD3D<Name>.
#define MORVANE_DRAW_MODE_ROW(Name, Mode, Format)                                                            \
    C3DDrawModeRow { Mode, #Name, &C3DRenderer::DrawSoft##Name, &C3DRenderer::DrawD3D##Name, Format,         \
        &C3DRenderer::ClipSoft##Name, &C3DRenderer::DeferSoft##Name, &C3DRenderer::ClipEmitD3D##Name,        \
        &C3DRenderer::ClipQueueD3D##Name },

inline constexpr std::array<C3DDrawModeRow, 12> kDrawModeRows { { MORVANE_FOR_EACH_DRAW_MODE(
    MORVANE_DRAW_MODE_ROW) } };

#undef MORVANE_DRAW_MODE_ROW

// The index of the row that draws `mode` (a draw mode already masked): its own
// row, else the generic row.
constexpr size_t DrawModeRowIndex(uint32_t mode)
{
    for (size_t i = 0; i + 1 < kDrawModeRows.size(); ++i)
        if (kDrawModeRows[i].mode == mode)
            return i;
    return kDrawModeRows.size() - 1;
}

// The row of a mode of the table, checked at compile time.
template <uint32_t Mode> constexpr size_t DrawModeRowOf()
{
    static_assert(Mode == kPipeDrawModeMask || DrawModeRowIndex(Mode) + 1 < kDrawModeRows.size(),
        "a draw mode of the table");
    return DrawModeRowIndex(Mode);
}
