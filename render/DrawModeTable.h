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

// A row named after its members: DrawSoft<Name>, DrawD3D<Name>, ClipSoft<Name>,
// DeferSoft<Name>, ClipEmitD3D<Name> and ClipQueueD3D<Name>.
#define MORVANE_DRAW_MODE_ROW(Mode, Name, Format)                                                              \
    C3DDrawModeRow                                                                                             \
    {                                                                                                          \
        Mode, #Name, &C3DRenderer::DrawSoft##Name, &C3DRenderer::DrawD3D##Name, Format,                        \
            &C3DRenderer::ClipSoft##Name, &C3DRenderer::DeferSoft##Name, &C3DRenderer::ClipEmitD3D##Name,      \
            &C3DRenderer::ClipQueueD3D##Name                                                                   \
    }

// The eleven modes, in this order, then the generic row, which serves every
// mode not listed.
inline constexpr std::array<C3DDrawModeRow, 12> kDrawModeRows { {
    MORVANE_DRAW_MODE_ROW(PIPE_TEXTURE0, Tex1, POLY_UV0),
    MORVANE_DRAW_MODE_ROW(PIPE_TEXTURE0 | PIPE_TEXTURE1, Tex2, POLY_UV0 | POLY_UV1),
    MORVANE_DRAW_MODE_ROW(PIPE_DIFFUSE, Diffuse, POLY_DIFFUSE),
    MORVANE_DRAW_MODE_ROW(PIPE_DIFFUSE | PIPE_TEXTURE0, DiffuseTex1, POLY_DIFFUSE | POLY_UV0),
    MORVANE_DRAW_MODE_ROW(PIPE_DIFFUSE | PIPE_TEXTURE0 | PIPE_TEXTURE1, DiffuseTex2,
        POLY_DIFFUSE | POLY_UV0 | POLY_UV1),
    MORVANE_DRAW_MODE_ROW(PIPE_SPECULAR, Specular, POLY_SPECULAR),
    MORVANE_DRAW_MODE_ROW(PIPE_SPECULAR | PIPE_TEXTURE0, SpecularTex1, POLY_SPECULAR | POLY_UV0),
    MORVANE_DRAW_MODE_ROW(PIPE_SPECULAR | PIPE_TEXTURE0 | PIPE_TEXTURE1, SpecularTex2,
        POLY_SPECULAR | POLY_UV0 | POLY_UV1),
    MORVANE_DRAW_MODE_ROW(PIPE_DIFFUSE | PIPE_SPECULAR, DiffuseSpecular, POLY_DIFFUSE | POLY_SPECULAR),
    MORVANE_DRAW_MODE_ROW(PIPE_DIFFUSE | PIPE_SPECULAR | PIPE_TEXTURE0, DiffuseSpecularTex1,
        POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0),
    MORVANE_DRAW_MODE_ROW(PIPE_DIFFUSE | PIPE_SPECULAR | PIPE_TEXTURE0 | PIPE_TEXTURE1, DiffuseSpecularTex2,
        POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0 | POLY_UV1),
    MORVANE_DRAW_MODE_ROW(kPipeDrawModeMask, Generic, 0),
} };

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
