// The pipeline's occlusion tests: the object test of stage one (an object's
// bounding box against the occluder, before any vertex is transformed) and the
// per-face pass, each in the forms of the processor families.
#include "math3d/Camera.h"
#include "math3d/Transform.h"
#include "os/estimate.h"
#include "platform/Clock.h"
#include "render/Mesh.h"
#include "render/occlusion/OcclusionBuffer.h"
#include "render/pipeline/MeshCounts.h"
#include "render/pipeline/Pipeline.h"

#include <algorithm>
#include <cfloat>
#include <xmmintrin.h>

namespace {

// How a family's form differs.
struct CBoxTestForm {
    bool nearIsBeyond; // a corner at exactly the near distance counts as beyond it
    bool missHides; // a rectangle that misses the viewport counts as hidden
    bool estimate; // 1/z from the processor's reciprocal estimate
};

constexpr CBoxTestForm kPortableForm { false, true, false };
constexpr CBoxTestForm kCmovForm { true, false, false };
constexpr CBoxTestForm k3DNowForm { false, false, false };
constexpr CBoxTestForm kSseForm { false, false, true };

float Reciprocal(float z, bool estimate)
{
    return estimate ? _mm_cvtss_f32(OsRcpSs(_mm_set_ss(z))) : 1.0f / z;
}

// The rectangle wholly left of, right of, above or below the viewport.
bool MissesViewport(const C3DCamera& camera, float x0, float y0, float x1, float y1)
{
    const CScreenRect& v = camera.m_Viewport;
    return x1 < float(v.left) || float(v.right) < x0 || float(v.top) > y1 || float(v.bottom) < y0;
}

bool BoxOccluded(const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box,
    const COcclusionBuffer& occluder, const CBoxTestForm& form)
{
    const C3DVector centre = transform.rotation * box.centre + transform.translation;
    C3DVector half[3];
    for (int k = 0; k < 3; ++k)
        half[k] = transform.rotation * (box.axis[k] * box.halfExtent[k]);
    float minU = FLT_MAX, maxU = -FLT_MAX, minV = FLT_MAX, maxV = -FLT_MAX, nearest = -FLT_MAX;
    for (int i = 0; i < 8; ++i) {
        C3DVector p = centre;
        for (int k = 0; k < 3; ++k)
            p = ((i >> k) & 1) ? p + half[k] : p - half[k];
        const bool beyond = form.nearIsBeyond ? !(p.z < camera.m_Near) : p.z > camera.m_Near;
        if (!beyond)
            return false;
        const float r = Reciprocal(p.z, form.estimate);
        const float u = p.x * r, v = p.y * r;
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
        nearest = std::max(nearest, r);
    }
    const float x0 = camera.m_FocalX * minU + camera.m_CenterX,
                x1 = camera.m_FocalX * maxU + camera.m_CenterX;
    const float y0 = camera.m_FocalY * minV + camera.m_CenterY,
                y1 = camera.m_FocalY * maxV + camera.m_CenterY;
    if (MissesViewport(camera, x0, y0, x1, y1))
        return form.missHides;
    return !occluder.IsVisible(x0, y0, x1, y1, nearest);
}

} // namespace

bool C3DPipeline::IsBoxOccluded(
    const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const
{
    return m_occluder && BoxOccluded(camera, transform, box, *m_occluder, kPortableForm);
}

bool C3DPipeline::IsBoxOccludedCmov(
    const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const
{
    return m_occluder && BoxOccluded(camera, transform, box, *m_occluder, kCmovForm);
}

bool C3DPipeline::IsBoxOccluded3DNow(
    const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const
{
    return m_occluder && BoxOccluded(camera, transform, box, *m_occluder, k3DNowForm);
}

bool C3DPipeline::IsBoxOccludedSse(
    const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const
{
    return m_occluder && BoxOccluded(camera, transform, box, *m_occluder, kSseForm);
}

bool C3DPipeline::IsBoxOccludedByFamily(
    const C3DCamera& camera, const C3DTransform& transform, const C3DBox& box) const
{
    switch (KernelFamily(m_features)) {
    case EKernelFamily::Sse:
        return IsBoxOccludedSse(camera, transform, box);
    case EKernelFamily::Amd3DNow:
        return IsBoxOccluded3DNow(camera, transform, box);
    case EKernelFamily::Cmov:
        return IsBoxOccludedCmov(camera, transform, box);
    default:
        return IsBoxOccluded(camera, transform, box);
    }
}

namespace {

// How a family's per-face pass differs.
struct CFaceTestForm {
    uint8_t skipped; // a face whose code has one of these bits is left as it is
    bool missHides; // a face missing the viewport is hidden (else left as it is, untested)
    bool sseViewport; // the viewport test of the SSE comparisons (hit: x0 < right, x1 >= left, y0 < bottom, y1 >= top)
    uint32_t visibleFeature; // the feature bit whose slot of IsVisible the form calls (0: the processor's)
};

constexpr uint8_t kNearFarHidden = CLIP_NEAR | CLIP_FAR | FACE_HIDDEN;
constexpr CFaceTestForm kPortableFaceForm { kNearFarHidden, true, false, 0 };
// The x87 form tests a face with a far corner too.
constexpr CFaceTestForm kCmovFaceForm { CLIP_NEAR | FACE_HIDDEN, true, false, CPU_FEATURE_CMOV };
constexpr CFaceTestForm kSseFaceForm { kNearFarHidden, false, true, CPU_FEATURE_SSE };

bool FaceMissesViewport(const C3DCamera& camera, const CFaceTestForm& form, float x0, float y0, float x1, float y1)
{
    if (!form.sseViewport)
        return MissesViewport(camera, x0, y0, x1, y1);
    const CScreenRect& v = camera.m_Viewport;
    return !(x0 < float(v.right) && x1 >= float(v.left) && y0 < float(v.bottom) && y1 >= float(v.top));
}

// The per-face pass in a family's form.
void CullFacesByForm(C3DPipeline& pipe, const C3DCamera& camera, const C3DMesh& mesh, const CFaceTestForm& form)
{
    if (!pipe.m_occluder)
        return;
    const COcclusionBuffer& occluder = *pipe.m_occluder;
    const POcclusionVisible body
        = form.visibleFeature ? ChooseOcclusionSlot(OcclusionVisibleSlots(), form.visibleFeature).body : nullptr;
    auto visible = [&](float x0, float y0, float x1, float y1, float depth) {
        return body ? body(occluder, x0, y0, x1, y1, depth) : occluder.IsVisible(x0, y0, x1, y1, depth);
    };
    uint8_t* codes = pipe.m_currentFaceCodes ? pipe.m_currentFaceCodes : pipe.m_faceCodes.data();
    const uint16_t* corners = mesh.corners.data();
    const uint32_t faces = std::min(MeshFaceCount(mesh, false), pipe.m_faceCapacity);
    const uint32_t vertices = pipe.m_vertexCapacity;
    for (uint32_t f = 0; f < faces; ++f) {
        if (codes[f] & form.skipped)
            continue;
        const uint16_t a = corners[3 * f], b = corners[3 * f + 1], c = corners[3 * f + 2];
        if (a >= vertices || b >= vertices || c >= vertices)
            continue;
        const C3DVector4 &p = pipe.m_screen[a], &q = pipe.m_screen[b], &r = pipe.m_screen[c];
        const float x0 = std::min({ p.x, q.x, r.x }), x1 = std::max({ p.x, q.x, r.x });
        const float y0 = std::min({ p.y, q.y, r.y }), y1 = std::max({ p.y, q.y, r.y });
        if (pipe.m_clipUnion != 0 && FaceMissesViewport(camera, form, x0, y0, x1, y1)) {
            if (form.missHides)
                codes[f] = FACE_HIDDEN;
            continue;
        }
        if (!visible(x0, y0, x1, y1, std::max({ p.w, q.w, r.w })))
            codes[f] = FACE_HIDDEN;
    }
}

} // namespace

void C3DPipeline::CullFacesByOcclusion(const C3DCamera& camera, const C3DMesh& mesh)
{
    CullFacesByForm(*this, camera, mesh, kPortableFaceForm);
}

void C3DPipeline::CullFacesByOcclusionCmov(const C3DCamera& camera, const C3DMesh& mesh)
{
    CullFacesByForm(*this, camera, mesh, kCmovFaceForm);
}

void C3DPipeline::CullFacesByOcclusionSse(const C3DCamera& camera, const C3DMesh& mesh)
{
    CullFacesByForm(*this, camera, mesh, kSseFaceForm);
}

void C3DPipeline::CullFacesByOcclusionByFamily(const C3DCamera& camera, const C3DMesh& mesh)
{
    switch (KernelFamily(m_features)) {
    case EKernelFamily::Sse:
        return CullFacesByOcclusionSse(camera, mesh);
    case EKernelFamily::Cmov:
        return CullFacesByOcclusionCmov(camera, mesh);
    default:
        // The 3DNow! family has no form of its own.
        return CullFacesByOcclusion(camera, mesh);
    }
}
