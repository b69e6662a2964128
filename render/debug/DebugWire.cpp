// The wire output of a renderer: the outline of every face the transform kept,
// one face at a time into the wire target, the faces that cross the near or
// far plane cut there by the draw variants' clipper (render/FaceClip.h) with
// the cuts projected by the camera's kind.
#include "math3d/ScreenRect.h"
#include "render/FaceClip.h"
#include "render/Mesh.h"
#include "render/debug/DebugDraw.h"
#include "render/pipeline/MeshCounts.h"
#include "render/pipeline/RenderBase.h"

#include <algorithm>

namespace {

// Parallel projection: the cut's x and y as they stand.
struct CParallelPlace {
    C3DVector2 operator()(const C3DCamera& camera, float x, float y, float, float) const
    {
        return C3DVector2(camera.m_FocalX * x + camera.m_CenterX, camera.m_FocalY * y + camera.m_CenterY);
    }
};

// Projection from the eye offset point E: where the line from E through the
// cut meets the plane z = 0.
struct COffsetEyePlace {
    C3DVector2 operator()(const C3DCamera& camera, float x, float y, float d, float) const
    {
        const C3DVector& e = camera.m_Eye;
        const float a = d / (d - e.z), b = 1.0f - a;
        return C3DVector2(camera.m_FocalX * (b * x + a * e.x) + camera.m_CenterX,
            camera.m_FocalY * (b * y + a * e.y) + camera.m_CenterY);
    }
};

C2DPoint ScreenPoint(const C3DVector4& screen)
{
    return C2DPoint(TruncatePixel(screen.x), TruncatePixel(screen.y));
}

template <class Place>
void DrawWireFaces(C3DRenderBase& base, const C3DCamera& camera, const C3DMesh& mesh, const Place& place)
{
    C3DWireTarget* target = base.WireTarget();
    const uint8_t* codes = base.m_currentFaceCodes;
    if (!target || !codes)
        return;
    const uint32_t faces = std::min(MeshFaceCount(mesh, false), base.m_faceCapacity);
    C3DFaceCursor face;
    for (uint32_t f = 0; f < faces; ++f) {
        ++base.m_drawCounters[0];
        const uint8_t code = codes[f];
        if (code & FACE_HIDDEN)
            continue;
        ++base.m_drawCounters[1];
        face.positions = mesh.corners.data() + 3 * size_t(f);
        face.code = codes + f;
        target->Start();
        if (!(code & (CLIP_NEAR | CLIP_FAR))) {
            for (int k = 0; k < 3; ++k)
                target->Add(ScreenPoint(base.m_screen[face.positions[k]]));
        } else {
            ClipFace<0>(
                base, face, camera, [target](const C3DClipPoint& p) { target->Add(ScreenPoint(p.screen)); },
                place);
        }
        target->DrawOutline();
    }
}

} // namespace

void C3DRenderBase::DrawWirePerspective(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawWireFaces(*this, camera, mesh, faceclip::CPerspectivePlace());
}

void C3DRenderBase::DrawWireParallel(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawWireFaces(*this, camera, mesh, CParallelPlace());
}

void C3DRenderBase::DrawWireOffsetEye(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawWireFaces(*this, camera, mesh, COffsetEyePlace());
}
