// The twelve draw variants of both paths as the draw-mode table must name
// them: the draw mode, the name, the format code (the vertex content mask of
// the queued polygons), and each path's variant, clipper and queue operation.
#pragma once

#include "render/Renderer.h"

#include <cstdint>

namespace drawmembers {

struct Member {
    uint32_t mode;
    const char* name;
    uint32_t format;
    C3DDrawVariant soft;
    C3DSoftClipper clip;
    C3DSoftQueueOperation defer;
    C3DDrawVariant d3d;
    C3DD3DClipper d3dClip;
    C3DD3DQueueClipper d3dQueue;
};

#define MORVANE_TEST_MEMBER(Mode, Name, Format)                                                              \
    Member                                                                                                   \
    {                                                                                                        \
        Mode, #Name, Format, &C3DRenderer::DrawSoft##Name, &C3DRenderer::ClipSoft##Name,                     \
            &C3DRenderer::DeferSoft##Name, &C3DRenderer::DrawD3D##Name, &C3DRenderer::ClipEmitD3D##Name,     \
            &C3DRenderer::ClipQueueD3D##Name                                                                 \
    }

inline const Member kMembers[] = {
    MORVANE_TEST_MEMBER(0x0, Generic, 0),
    MORVANE_TEST_MEMBER(0x20000, Diffuse, 1),
    MORVANE_TEST_MEMBER(0x40000, Specular, 2),
    MORVANE_TEST_MEMBER(0x60000, DiffuseSpecular, 3),
    MORVANE_TEST_MEMBER(0x1, Tex1, 4),
    MORVANE_TEST_MEMBER(0x20001, DiffuseTex1, 5),
    MORVANE_TEST_MEMBER(0x40001, SpecularTex1, 6),
    MORVANE_TEST_MEMBER(0x60001, DiffuseSpecularTex1, 7),
    MORVANE_TEST_MEMBER(0x3, Tex2, 0xC),
    MORVANE_TEST_MEMBER(0x20003, DiffuseTex2, 0xD),
    MORVANE_TEST_MEMBER(0x40003, SpecularTex2, 0xE),
    MORVANE_TEST_MEMBER(0x60003, DiffuseSpecularTex2, 0xF),
};

#undef MORVANE_TEST_MEMBER

} // namespace drawmembers
