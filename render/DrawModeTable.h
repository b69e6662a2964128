// The draw-mode table: for each draw mode (the flag word AND 0x60EFF) the draw
// variant of each path, and what the software variant is made of: the format
// code of what it queues, its near and far clipper and its queue operation.
// Written once: the object rendering dispatches through it, and each software
// variant is its row's instance of the one drawing frame (render/soft/SoftDraw.cpp).
#pragma once

#include "render/DeferredQueue.h"
#include "render/Renderer.h"
#include "render/pipeline/PipelineFlags.h"

#include <array>
#include <cstddef>

// The eleven modes, in this order, then the generic row, which serves every
// mode not listed.
inline constexpr std::array<C3DDrawModeRow, 12> kDrawModeRows { {
    { PIPE_TEXTURE0, "Tex1", &C3DRenderer::DrawSoftTex1, &C3DRenderer::DrawD3DLeast, POLY_UV0,
        &C3DRenderer::ClipSoftTex1, &C3DRenderer::DeferSoftTex1 },
    { PIPE_TEXTURE0 | PIPE_TEXTURE1, "Tex2", &C3DRenderer::DrawSoftTex2, &C3DRenderer::DrawD3DLeast,
        POLY_UV0 | POLY_UV1, &C3DRenderer::ClipSoftTex2, &C3DRenderer::DeferSoftTex2 },
    { PIPE_DIFFUSE, "Diffuse", &C3DRenderer::DrawSoftDiffuse, &C3DRenderer::DrawD3DLeast, POLY_DIFFUSE,
        &C3DRenderer::ClipSoftDiffuse, &C3DRenderer::DeferSoftDiffuse },
    { PIPE_DIFFUSE | PIPE_TEXTURE0, "DiffuseTex1", &C3DRenderer::DrawSoftDiffuseTex1,
        &C3DRenderer::DrawD3DLeast, POLY_DIFFUSE | POLY_UV0, &C3DRenderer::ClipSoftDiffuseTex1,
        &C3DRenderer::DeferSoftDiffuseTex1 },
    { PIPE_DIFFUSE | PIPE_TEXTURE0 | PIPE_TEXTURE1, "DiffuseTex2", &C3DRenderer::DrawSoftDiffuseTex2,
        &C3DRenderer::DrawD3DLeast, POLY_DIFFUSE | POLY_UV0 | POLY_UV1, &C3DRenderer::ClipSoftDiffuseTex2,
        &C3DRenderer::DeferSoftDiffuseTex2 },
    { PIPE_SPECULAR, "Specular", &C3DRenderer::DrawSoftSpecular, &C3DRenderer::DrawD3DLeast, POLY_SPECULAR,
        &C3DRenderer::ClipSoftSpecular, &C3DRenderer::DeferSoftSpecular },
    { PIPE_SPECULAR | PIPE_TEXTURE0, "SpecularTex1", &C3DRenderer::DrawSoftSpecularTex1,
        &C3DRenderer::DrawD3DLeast, POLY_SPECULAR | POLY_UV0, &C3DRenderer::ClipSoftSpecularTex1,
        &C3DRenderer::DeferSoftSpecularTex1 },
    { PIPE_SPECULAR | PIPE_TEXTURE0 | PIPE_TEXTURE1, "SpecularTex2", &C3DRenderer::DrawSoftSpecularTex2,
        &C3DRenderer::DrawD3DLeast, POLY_SPECULAR | POLY_UV0 | POLY_UV1, &C3DRenderer::ClipSoftSpecularTex2,
        &C3DRenderer::DeferSoftSpecularTex2 },
    { PIPE_DIFFUSE | PIPE_SPECULAR, "DiffuseSpecular", &C3DRenderer::DrawSoftDiffuseSpecular,
        &C3DRenderer::DrawD3DLeast, POLY_DIFFUSE | POLY_SPECULAR, &C3DRenderer::ClipSoftDiffuseSpecular,
        &C3DRenderer::DeferSoftDiffuseSpecular },
    { PIPE_DIFFUSE | PIPE_SPECULAR | PIPE_TEXTURE0, "DiffuseSpecularTex1",
        &C3DRenderer::DrawSoftDiffuseSpecularTex1, &C3DRenderer::DrawD3DLeast,
        POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0, &C3DRenderer::ClipSoftDiffuseSpecularTex1,
        &C3DRenderer::DeferSoftDiffuseSpecularTex1 },
    { PIPE_DIFFUSE | PIPE_SPECULAR | PIPE_TEXTURE0 | PIPE_TEXTURE1, "DiffuseSpecularTex2",
        &C3DRenderer::DrawSoftDiffuseSpecularTex2, &C3DRenderer::DrawD3DLeast,
        POLY_DIFFUSE | POLY_SPECULAR | POLY_UV0 | POLY_UV1, &C3DRenderer::ClipSoftDiffuseSpecularTex2,
        &C3DRenderer::DeferSoftDiffuseSpecularTex2 },
    { kPipeDrawModeMask, "Generic", &C3DRenderer::DrawSoftGeneric, &C3DRenderer::DrawD3DLeast, 0,
        &C3DRenderer::ClipSoftGeneric, &C3DRenderer::DeferSoftGeneric },
} };

// The index of the row that draws `mode` (a draw mode already masked): its own
// row, else the generic row.
constexpr size_t DrawModeRowIndex(uint32_t mode)
{
    for (size_t i = 0; i + 1 < kDrawModeRows.size(); ++i)
        if (kDrawModeRows[i].mode == mode)
            return i;
    return kDrawModeRows.size() - 1;
}
