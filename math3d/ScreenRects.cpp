#include "math3d/ScreenRects.h"

#include "math3d/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const float kFloatMax = std::numeric_limits<float>::max();

// The point where the segment from n (in front) to c (behind) crosses the plane z = near.
C3DVector NearCrossing(float near, const C3DVector& n, const C3DVector& c)
{
    float t = (near - n.z) / (c.z - n.z);
    return C3DVector(n.x + (c.x - n.x) * t, n.y + (c.y - n.y) * t, near);
}

struct CIntBounds {
    int32_t minX = 2147483647, maxX = -2147483647, minY = 2147483647, maxY = -2147483647;

    void Add(const C3DVector& projected)
    {
        int32_t x = TruncatePixel(projected.x), y = TruncatePixel(projected.y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

void Widen(CScreenBounds& b, float x, float y)
{
    b.minX = std::min(b.minX, x);
    b.maxX = std::max(b.maxX, x);
    b.minY = std::min(b.minY, y);
    b.maxY = std::max(b.maxY, y);
}

// Neighbours of each box corner along its edges, in visiting order.
const int kBoxNeighbours[8][3] = {
    { 1, 3, 4 },
    { 0, 2, 5 },
    { 1, 3, 6 },
    { 0, 2, 7 },
    { 0, 5, 7 },
    { 1, 4, 6 },
    { 2, 5, 7 },
    { 3, 4, 6 },
};

// Steps shared by the two box rectangles; the nearest inverse depth is kept in depth.
CScreenRectHit BoxRect(const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box, float& depth)
{
    CScreenRectHit result;
    depth = -kFloatMax;
    C3DTransform t(camera.m_Frame, frame, TRANSFORM_ALL);
    uint32_t code = camera.ClipBox(t, box);
    if (code & CLIP_OUTSIDE)
        return result;
    C3DVector c = t.rotation * box.centre + t.translation;
    C3DVector a[3];
    for (int k = 0; k < 3; ++k)
        a[k] = t.rotation * (box.axis[k] * box.halfExtent[k]);
    const C3DVector corners[8] = {
        c - a[0] - a[1] + a[2],
        c + a[0] - a[1] + a[2],
        c + a[0] + a[1] + a[2],
        c - a[0] + a[1] + a[2],
        c - a[0] - a[1] - a[2],
        c + a[0] - a[1] - a[2],
        c + a[0] + a[1] - a[2],
        c - a[0] + a[1] - a[2],
    };
    uint32_t codes[8] = {};
    CScreenBounds s { kFloatMax, -kFloatMax, kFloatMax, -kFloatMax };
    bool inFront = false;
    for (int i = 0; i < 8; ++i) {
        if (code != 0)
            codes[i] = camera.ClipPoint(corners[i]);
        if (codes[i] & CLIP_NEAR)
            continue;
        inFront = true;
        float w = 1.0f / corners[i].z;
        Widen(s, corners[i].x * w, corners[i].y * w);
        depth = std::max(depth, w);
    }
    if (!inFront)
        return result;
    CScreenBounds bounds { camera.m_FocalX * s.minX + camera.m_CenterX,
        camera.m_FocalX * s.maxX + camera.m_CenterX, camera.m_FocalY * s.minY + camera.m_CenterY,
        camera.m_FocalY * s.maxY + camera.m_CenterY };
    if (code & CLIP_NEAR) {
        depth = 1.0f / camera.m_Near;
        for (int i = 0; i < 8; ++i) {
            if (!(codes[i] & CLIP_NEAR))
                continue;
            for (int n : kBoxNeighbours[i])
                if (!(codes[n] & CLIP_NEAR))
                    AddNearCrossing(camera, bounds, corners[n], corners[i]);
        }
    }
    result.rect = CScreenRect(TruncatePixel(bounds.minX) - 1, TruncatePixel(bounds.minY) - 1,
        TruncatePixel(bounds.maxX) + 1, TruncatePixel(bounds.maxY) + 1);
    result.hit = true;
    return result;
}

} // namespace

CScreenRect ProjectCameraRect(const C3DCamera& target, const C3DCamera& source, const CScreenRect& rect)
{
    C3DTransform t(target.m_Frame, source.m_Frame, TRANSFORM_ALL);
    const float inverseDepth = 0.0001f;
    C3DVector corners[4] = {
        source.Unproject(C3DVector(float(rect.left), float(rect.top), inverseDepth)),
        source.Unproject(C3DVector(float(rect.right), float(rect.top), inverseDepth)),
        source.Unproject(C3DVector(float(rect.right), float(rect.bottom), inverseDepth)),
        source.Unproject(C3DVector(float(rect.left), float(rect.bottom), inverseDepth)),
    };
    uint32_t codes[4];
    CIntBounds bounds;
    bool inFront = false;
    for (int i = 0; i < 4; ++i) {
        corners[i] = t.rotation * corners[i] + t.translation;
        codes[i] = target.ClipPoint(corners[i]);
        if (!(codes[i] & CLIP_NEAR)) {
            inFront = true;
            bounds.Add(target.Project(corners[i]));
        }
    }
    if (!inFront)
        return CScreenRect(0, 0, 0, 0);
    // Corners 1 and 3 visit 0 then 2; corners 0 and 2 visit 1 then 3.
    static const int kNeighbours[4][2] = { { 1, 3 }, { 0, 2 }, { 1, 3 }, { 0, 2 } };
    for (int i = 0; i < 4; ++i) {
        if (!(codes[i] & CLIP_NEAR))
            continue;
        for (int n : kNeighbours[i])
            if (!(codes[n] & CLIP_NEAR))
                bounds.Add(target.Project(NearCrossing(target.m_Near, corners[n], corners[i])));
    }
    return CScreenRect(bounds.minX - 1, bounds.minY - 1, bounds.maxX + 1, bounds.maxY + 1);
}

CScreenRectHit CameraRectOverlap(const C3DCamera& a, const C3DCamera& b)
{
    CScreenRectHit result;
    CScreenRect seenOnB;
    if (!ClipScreenRect(ProjectCameraRect(b, a, a.m_Viewport), b.m_Viewport, &seenOnB))
        return result;
    CScreenRect seenOnA;
    if (!ClipScreenRect(ProjectCameraRect(a, b, seenOnB), a.m_Viewport, &seenOnA))
        return result;
    result.rect = seenOnA;
    result.hit = true;
    return result;
}

CScreenRectHit ProjectBoxRect(const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box)
{
    float depth;
    return BoxRect(camera, frame, box, depth);
}

CScreenRectDepth ProjectBoxRectDepth(const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box)
{
    CScreenRectDepth result;
    CScreenRectHit r = BoxRect(camera, frame, box, result.nearestInvDepth);
    result.rect = r.rect;
    result.visible = r.hit;
    return result;
}

void AddNearCrossing(
    const C3DCamera& camera, CScreenBounds& bounds, const C3DVector& inFront, const C3DVector& behind)
{
    C3DVector p = camera.Project(NearCrossing(camera.m_Near, inFront, behind));
    Widen(bounds, p.x, p.y);
}

CScreenRectDepths ProjectSphereRect(
    const C3DCamera& camera, const C3DFrame& frame, const C3DVector& centre, float radius)
{
    const C3DFrame& view = camera.m_Frame;
    C3DVector c = view.PointFromWorld(frame.PointToWorld(centre));
    float r = ScaleZeroToOne(
        ScaleZeroToOne(ScaleZeroToOne(radius) * frame.m_WorldScale) * (1.0f / view.m_WorldScale));
    CScreenRectDepths result;
    uint32_t code = camera.ClipSphere(c, r);
    if (code & (CLIP_NEAR | CLIP_OUTSIDE)) {
        result.nearInvDepth = 1.0f / camera.m_Near;
        result.farInvDepth = 1.0f / camera.m_Far;
        return result;
    }
    float l = std::sqrt(c.x * c.x + c.z * c.z);
    float k = std::sqrt(l * l - r * r) / l, m = r / l;
    C3DVector pa(c.x * k - c.z * m, 0.0f, c.z * k + c.x * m);
    C3DVector pb(c.x * k + c.z * m, 0.0f, c.z * k - c.x * m);
    float lv = std::sqrt(c.y * c.y + c.z * c.z);
    float kv = std::sqrt(lv * lv - r * r) / lv, mv = r / lv;
    C3DVector pc(0.0f, c.y * kv - c.z * mv, c.z * kv + c.y * mv);
    C3DVector pd(0.0f, c.y * kv + c.z * mv, c.z * kv - c.y * mv);
    result.rect = CScreenRect(TruncatePixel(camera.Project(pa).x), TruncatePixel(camera.Project(pc).y),
        TruncatePixel(camera.Project(pb).x), TruncatePixel(camera.Project(pd).y));
    result.nearInvDepth = 1.0f / (c.z - r);
    result.farInvDepth = 1.0f / (c.z + r);
    return result;
}
