// The picking table of the panorama's zones and sprites: views at any yaw,
// pitch and field of view, and where the panorama's renderer draws what is
// picked in them, from its own projection.
#pragma once

#include "math3d/Matrix.h"
#include "warp/WarpCube.h"
#include "warp/WarpItem.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace warptest {

constexpr float kPickPi = 3.1415927f;

// The views of the picking table: the view's yaw, its pitch (up, level, down) and
// its field of view (narrow, the panorama's own, wide).
struct SPickView {
    float yaw, pitch, fieldOfView; // degrees
};
inline std::vector<SPickView> PickViews()
{
    std::vector<SPickView> views;
    for (float yaw : { 0.0f, 50.0f, -140.0f })
        for (float pitch : { -60.0f, -20.0f, 0.0f, 20.0f, 60.0f })
            for (float fieldOfView : { 20.0f, 76.0f, 150.0f })
                views.push_back({ yaw, pitch, fieldOfView });
    return views;
}

// Turns the view camera as the edge turning does: the yaw about the world's
// upright axis, then the pitch about the view's own (positive looks down).
inline void SetPickView(const SPickView& v)
{
    C3DFrame& frame = g_WarpCamera.GetFrame();
    frame.SetOrientation(nullptr, CQuaternion());
    C3DMatrix m;
    m.SetAxisAngle(C3DVector(0, 1, 0), v.yaw * kPickPi / 180.0f);
    frame.Rotate(nullptr, CQuaternion(m));
    m.SetAxisAngle(C3DVector(1, 0, 0), -v.pitch * kPickPi / 180.0f);
    frame.Rotate(&frame, CQuaternion(m));
    g_WarpCamera.SetFieldOfView(v.fieldOfView * kPickPi / 180.0f, -1, -1, 4, 3);
}

// The four corners of a screen quad as the panorama's renderer places them: the
// world corners turned into the view camera's space and projected by the cube's
// own arithmetic (they stand for the corners of cube face 0).
inline std::array<C3DVector2, 4> DrawnCorners(const C3DVector* corners)
{
    CWarpCube cube;
    for (size_t k = 0; k < 4; ++k)
        cube.m_corners[k] = corners[k];
    cube.TransformCorners(g_WarpCamera);
    SWarpCubeVertex polygon[WARP_CUBE_MAX_POLYGON];
    uint32_t flags = 0;
    std::array<C3DVector2, 4> out {};
    if (cube.ClipFace(g_WarpCamera, 0, polygon, flags) != 4 || flags)
        ADD_FAILURE() << "the quad is not wholly in front of the view";
    for (size_t k = 0; k < 4; ++k)
        out[k] = C3DVector2(polygon[k].x, polygon[k].y);
    return out;
}

// Points drawn inside a convex screen quad (near each corner and inside each edge's
// middle) and points just outside it (beyond each edge's middle), `margin` pixels
// from its border.
inline void PointsAround(const std::array<C3DVector2, 4>& q, float margin, std::vector<C3DVector2>& inside,
    std::vector<C3DVector2>& outside)
{
    C3DVector2 centre(0, 0);
    for (const C3DVector2& c : q)
        centre = C3DVector2(centre.u + c.u / 4, centre.v + c.v / 4);
    for (size_t k = 0; k < 4; ++k) {
        const C3DVector2 a = q[k], b = q[(k + 1) % 4];
        const C3DVector2 mid((a.u + b.u) / 2, (a.v + b.v) / 2);
        // The edge's outward normal, away from the centre.
        float nu = b.v - a.v, nv = a.u - b.u;
        const float length = std::sqrt(nu * nu + nv * nv);
        nu /= length, nv /= length;
        if (nu * (mid.u - centre.u) + nv * (mid.v - centre.v) < 0)
            nu = -nu, nv = -nv;
        inside.push_back(C3DVector2(mid.u - nu * margin, mid.v - nv * margin));
        outside.push_back(C3DVector2(mid.u + nu * margin, mid.v + nv * margin));
        // Near the corner, on the way to the centre.
        const float du = centre.u - a.u, dv = centre.v - a.v, d = std::sqrt(du * du + dv * dv);
        inside.push_back(C3DVector2(a.u + du / d * margin * 2, a.v + dv / d * margin * 2));
    }
    inside.push_back(centre);
}


// A point of a panorama face as the cube's texture coordinates place it: face
// f's texel (u, v) of a `size`-pixel face, and the world point it is drawn at.
struct SFaceTexel {
    int face;
    float u, v;
};
inline C3DVector FaceTexelToWorld(const CWarpCube& cube, const SFaceTexel& t, int size)
{
    const size_t at = size_t(t.face) * 4;
    const C3DVector& p0 = cube.m_corners[cube.m_indices[at]];
    const C3DVector& p1 = cube.m_corners[cube.m_indices[at + 1]];
    const C3DVector& p3 = cube.m_corners[cube.m_indices[at + 3]];
    const C3DVector2 uv0 = cube.m_texCoords[at], uv1 = cube.m_texCoords[at + 1], uv3 = cube.m_texCoords[at + 3];
    // The coordinates run along the face's edges: u from corner 0 to 1, v from 0 to 3.
    const float s = (t.u / float(size) - uv0.u) / (uv1.u - uv0.u);
    const float r = (t.v / float(size) - uv0.v) / (uv3.v - uv0.v);
    return p0 + (p1 - p0) * s + (p3 - p0) * r;
}
// The face texel a world direction meets, by the same geometry; face -1 for none.
inline SFaceTexel WorldToFaceTexel(const CWarpCube& cube, const C3DVector& d, int size)
{
    for (int f = 0; f < 6; ++f) {
        const size_t at = size_t(f) * 4;
        const C3DVector& p0 = cube.m_corners[cube.m_indices[at]];
        const C3DVector& p1 = cube.m_corners[cube.m_indices[at + 1]];
        const C3DVector& p3 = cube.m_corners[cube.m_indices[at + 3]];
        const C3DVector e1 = p1 - p0, e3 = p3 - p0;
        const C3DVector n(e1.y * e3.z - e1.z * e3.y, e1.z * e3.x - e1.x * e3.z, e1.x * e3.y - e1.y * e3.x);
        const float along = n.x * d.x + n.y * d.y + n.z * d.z;
        const float k = (n.x * p0.x + n.y * p0.y + n.z * p0.z) / along;
        if (along == 0.0f || k <= 0.0f)
            continue;
        const C3DVector x = d * k - p0;
        const float s = (x.x * e1.x + x.y * e1.y + x.z * e1.z) / (e1.x * e1.x + e1.y * e1.y + e1.z * e1.z);
        const float r = (x.x * e3.x + x.y * e3.y + x.z * e3.z) / (e3.x * e3.x + e3.y * e3.y + e3.z * e3.z);
        if (s < 0.0f || s > 1.0f || r < 0.0f || r > 1.0f)
            continue;
        const C3DVector2 uv0 = cube.m_texCoords[at], uv1 = cube.m_texCoords[at + 1], uv3 = cube.m_texCoords[at + 3];
        return { f, (uv0.u + (uv1.u - uv0.u) * s) * float(size), (uv0.v + (uv3.v - uv0.v) * r) * float(size) };
    }
    return { -1, 0.0f, 0.0f };
}

} // namespace warptest
