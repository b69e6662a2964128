/*
 * Draws six textured cube faces around the viewer for a given camera. TransformCorners turns the
 * corners into camera space and marks those nearer than the near plane; ClipFace then makes a
 * face's polygon of three to five vertices, or none, and Project works out a corner's screen place
 * on first need. DrawSoftware and DrawHardware share these steps and differ in how they bind and
 * fill a face. Corner flags and projected corners are shared state, so TransformCorners must start
 * each pass and one projection camera must serve all of it.
 */
#include "warp/WarpCube.h"

#include "gfx2d/QuadBatch.h"
#include "gfx2d/QuadPlacement.h"
#include "math3d/Matrix.h"
#include "math3d/Quaternion.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectX.h"
#include "raster/RasterSetup.h"
#include "warp/WarpRenderer.h"

namespace {

constexpr float kCorners[8][3] = {
    { -10, 10, 10 }, { 10, 10, 10 }, { 10, -10, 10 }, { -10, -10, 10 },
    { -10, 10, -10 }, { 10, 10, -10 }, { 10, -10, -10 }, { -10, -10, -10 },
};

// Going round a face must visit neighbouring corners in order, because ClipFace treats entries k
// and k + 1, and 3 and 0, as edges. The position k also picks the entry of the face's coordinate
// table.
constexpr uint16_t kFaceCorners[WARP_CUBE_FACES][4] = {
    { 0, 1, 2, 3 }, { 7, 6, 5, 4 }, { 3, 2, 6, 7 }, { 4, 5, 1, 0 }, { 3, 7, 4, 0 }, { 6, 2, 1, 5 },
};

// Per face, whether each corner's u and v are the high bound. Every face is laid
// as the cube view's camera of that face sees it: u to its right, v downwards,
// so that a face picture and the sprites on it stand as the face cameras place
// them. The right-hand face departs from the cube's texture table for that: the
// table's (lo, hi), (hi, hi), (hi, lo), (lo, lo) showed it turned half round, so
// a face picture laid out for that table is now the one drawn turned half round
// (docs/panorama.md).
struct SCornerUv {
    bool uHigh, vHigh;
};
constexpr SCornerUv kLowHigh[4] = { { false, true }, { true, true }, { true, false }, { false, false } };
constexpr SCornerUv kHighLow[4] = { { true, false }, { false, false }, { false, true }, { true, true } };
constexpr const SCornerUv* kFaceUv[WARP_CUBE_FACES] = { kLowHigh, kHighLow, kLowHigh, kLowHigh, kHighLow, kHighLow };

// The point where the edge from `from` (in front) to `to` (behind) meets the near plane.
SWarpCubeVertex Crossing(const C3DCamera& camera, const C3DVector& from, const C3DVector2& fromUv,
    const C3DVector& to, const C3DVector2& toUv)
{
    // from.z is at least the near distance and to.z is below it, so the divisor is never zero and
    // f stays from 0 to below 1. For z going from 10 to -10, f = (2 - 10) / (-10 - 10) = 0.4, and
    // 10 - 20 * 0.4 = 2.
    const float f = (WARP_CUBE_NEAR - from.z) / (to.z - from.z);
    const C3DVector p = from + (to - from) * f;
    SWarpCubeVertex out;
    // The point lies at z = 2, so 1 / z is the fixed 0.5 used here and stored in w; changing
    // WARP_CUBE_NEAR means changing these three halves too.
    out.x = p.x * camera.m_FocalX * 0.5f + camera.m_CenterX;
    out.y = p.y * camera.m_FocalY * 0.5f + camera.m_CenterY;
    out.w = 0.5f;
    out.u = fromUv.u + (toUv.u - fromUv.u) * f;
    out.v = fromUv.v + (toUv.v - fromUv.v) * f;
    return out;
}

void SetRenderState(IDirect3DDevice3* device, DWORD state, DWORD value)
{
    D3DSaid(device->SetRenderState(D3DRENDERSTATETYPE(state), value), "IDirect3DDevice3::SetRenderState");
}

void SetStageState(IDirect3DDevice3* device, DWORD state, DWORD value)
{
    D3DSaid(device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(state), value), "IDirect3DDevice3::SetTextureStageState");
}

} // namespace

CWarpCube::CWarpCube()
    : m_corners(8)
    , m_viewCorners(8)
    , m_screenCorners(8)
    , m_cornerFlags(8)
    , m_texCoords(4 * WARP_CUBE_FACES)
    , m_indices(4 * WARP_CUBE_FACES)
{
    BuildGeometry(512);
}

void CWarpCube::SetCoordinates(float lo, float hi)
{
    for (int c = 0; c < 8; ++c)
        m_corners[size_t(c)] = C3DVector(kCorners[c][0], kCorners[c][1], kCorners[c][2]);
    for (int f = 0; f < WARP_CUBE_FACES; ++f)
        for (int k = 0; k < 4; ++k) {
            const size_t i = size_t(f * 4 + k);
            m_indices[i] = kFaceCorners[f][k];
            m_texCoords[i] = C3DVector2(kFaceUv[f][k].uHigh ? hi : lo, kFaceUv[f][k].vHigh ? hi : lo);
        }
}

void CWarpCube::BuildGeometry(int32_t size)
{
    if (size <= 0)
        return;
    m_faceSize = size;
    SetCoordinates(1.0f / float(size), 1.0f - 1.0f / float(size));
}

void CWarpCube::BuildGeometryInTexture(int32_t textureSize, int32_t faceSize)
{
    if (textureSize <= 0 || faceSize <= 0)
        return;
    // The software cube's texels 1 and size - 1 at the corners, over the texture's size.
    m_faceSize = faceSize;
    // A 768 face in a 1024 texture gets 1 / 1024 and 767 / 1024, about 0.749. With both sizes
    // equal the bounds are those of BuildGeometry.
    SetCoordinates(1.0f / float(textureSize), float(faceSize - 1) / float(textureSize));
}

C3DVector CWarpCube::ViewPoint(int face, float u, float v) const
{
    // The face's corners where its u and v are low and high, as SetCoordinates lays them.
    const C3DVector* at[2][2] = {};
    for (int k = 0; k < 4; ++k)
        at[kFaceUv[face][k].uHigh][kFaceUv[face][k].vHigh] = &m_viewCorners[kFaceCorners[face][k]];
    // The corners show texels 1 and size - 1, so the span between them is size - 2, and values
    // outside that range go past the edges. For a 512 face, u = 256 gives 255 / 510 = 0.5, the
    // middle.
    const float span = float(m_faceSize - 2);
    const float fu = (u - 1.0f) / span, fv = (v - 1.0f) / span;
    const C3DVector& origin = *at[0][0];
    return origin + (*at[1][0] - origin) * fu + (*at[0][1] - origin) * fv;
}

void CWarpCube::TransformCorners(const C3DCamera& camera)
{
    C3DMatrix m;
    // The transpose of a rotation matrix is its inverse, so this takes the corners into camera
    // space. The camera's position is not read: moving the camera does not shift the cube.
    m.SetQuaternion(camera.GetFrame().GetOrientation(nullptr));
    for (size_t c = 0; c < 8; ++c) {
        m_viewCorners[c] = m.TransposeMultiply(m_corners[c]);
        // Plain assignment also clears the projected mark, so that no screen place from the former
        // view survives. A corner exactly at z = 2 counts as in front.
        m_cornerFlags[c] = m_viewCorners[c].z < WARP_CUBE_NEAR ? WARP_CORNER_BEHIND : 0;
    }
}

const C3DVector& CWarpCube::Project(const C3DCamera& camera, int corner)
{
    const size_t c = size_t(corner);
    // Three faces meet at each corner, so the result is kept for the later ones. ClipFace asks
    // only for corners in front, which keeps v.z at 2 or more and w at 0.5 or less.
    if (!(m_cornerFlags[c] & WARP_CORNER_PROJECTED)) {
        const C3DVector& v = m_viewCorners[c];
        const float w = 1.0f / v.z;
        m_screenCorners[c] = C3DVector(camera.m_FocalX * v.x * w + camera.m_CenterX,
            v.y * camera.m_FocalY * w + camera.m_CenterY, w);
        m_cornerFlags[c] |= WARP_CORNER_PROJECTED;
    }
    return m_screenCorners[c];
}

int CWarpCube::ClipFace(const C3DCamera& camera, int face, SWarpCubeVertex* out, uint32_t& orFlags)
{
    const uint16_t* corners = &m_indices[size_t(face) * 4];
    const C3DVector2* uv = &m_texCoords[size_t(face) * 4];
    uint32_t andFlags = 0xFFFFFFFF;
    orFlags = 0;
    for (int k = 0; k < 4; ++k) {
        andFlags &= m_cornerFlags[corners[k]];
        orFlags |= m_cornerFlags[corners[k]];
    }
    andFlags &= ~WARP_CORNER_PROJECTED;
    // The projected mark is bookkeeping, not a side of a plane, and must not reach the caller's
    // state flags.
    orFlags &= ~WARP_CORNER_PROJECTED;
    if (andFlags & 0x3F)
        return 0;

    int count = 0;
    if (!(orFlags & WARP_CORNER_BEHIND)) {
        for (int k = 0; k < 4; ++k) {
            const C3DVector& s = Project(camera, corners[k]);
            out[count++] = { s.x, s.y, s.z, uv[k].u, uv[k].v };
        }
        return count;
    }
    // Sutherland-Hodgman against the near plane, from the edge (corner 3, corner 0) on.
    int p = 3;
    // With only corner 0 behind, the first step adds the crossing on edge 3 to 0, the next adds
    // the crossing on edge 0 to 1 and corner 1, then corners 2 and 3 follow: five vertices, the
    // most a flat face can give.
    for (int c = 0; c < 4; p = c, ++c) {
        const bool cBehind = m_cornerFlags[corners[c]] & WARP_CORNER_BEHIND;
        const bool pBehind = m_cornerFlags[corners[p]] & WARP_CORNER_BEHIND;
        const C3DVector& cv = m_viewCorners[corners[c]];
        const C3DVector& pv = m_viewCorners[corners[p]];
        if (!cBehind) {
            // Coming back in front, the crossing goes before the corner to keep the vertices in
            // order round the face. Both calls pass the front corner first, so two faces sharing
            // an edge get the same point on it.
            if (pBehind)
                out[count++] = Crossing(camera, cv, uv[c], pv, uv[p]);
            const C3DVector& s = Project(camera, corners[c]);
            out[count++] = { s.x, s.y, s.z, uv[c].u, uv[c].v };
        } else if (!pBehind) {
            out[count++] = Crossing(camera, pv, uv[p], cv, uv[c]);
        }
    }
    return count;
}

void CWarpCube::DrawSoftware(const C3DCamera& camera, CPixelBuffer* const* faces)
{
    TransformCorners(camera);
    for (int f = 0; f < WARP_CUBE_FACES; ++f) {
        CPixelBuffer* face = faces ? faces[f] : nullptr;
        if (face)
            face->LockWithFlags(PB_LOCK_WRITE, 0);
        // A face without pixels (released) is not drawn.
        CPixelBuffer* texture = face && face->m_data ? face : nullptr;
        if (m_renderer) {
            m_renderer->SetTexture(texture);
            m_renderer->SetDepthTexture(nullptr);
            m_renderer->SelectRoutine(WARP_PANORAMA_REQUEST);
        }
        SWarpCubeVertex polygon[WARP_CUBE_MAX_POLYGON];
        uint32_t orFlags = 0;
        const int count = ClipFace(camera, f, polygon, orFlags);
        if (m_renderer && texture && count >= 3 && g_pfnRasterTriangle) {
            RasterClearVertices();
            for (int i = 0; i < count; ++i)
                RasterAppendVertex({ polygon[i].x, polygon[i].y, polygon[i].w, polygon[i].u, polygon[i].v, 0, 0, 0, 0 });
            g_pfnRasterTriangle();
        }
        if (face) {
            face->m_flags &= PB_KEEP_ON_UNLOCK;
            face->Unlock();
        }
    }
}

void CWarpCube::DrawHardware(const C3DCamera& camera, CPixelBuffer* const* faces)
{
    IDirect3DDevice3* device = g_D3DDevice;
    if (!device || !m_batch)
        return;
    uint32_t unused[2];
    uint32_t* saved = m_savedStates ? m_savedStates : unused;
    // Projected as the software cube is, in the device's pixels.
    const C3DCamera deviceCamera = DeviceCamera(camera);
    TransformCorners(camera);
    for (int f = 0; f < WARP_CUBE_FACES; ++f) {
        auto* surface = dynamic_cast<CDirectDrawSurface*>(faces ? faces[f] : nullptr);
        SetRenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        DWORD value = 0;
        D3DSaid(device->GetRenderState(D3DRENDERSTATETYPE(D3DRENDERSTATE_ZWRITEENABLE), &value), "IDirect3DDevice3::GetRenderState");
        saved[1] = value;
        value = 0;
        D3DSaid(device->GetRenderState(D3DRENDERSTATETYPE(D3DRENDERSTATE_ZENABLE), &value), "IDirect3DDevice3::GetRenderState");
        saved[0] = value;
        SetRenderState(device, D3DRENDERSTATE_ZWRITEENABLE, 0);
        SetRenderState(device, D3DRENDERSTATE_ZENABLE, 0);
        SetStageState(device, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        D3DSaid(device->SetTexture(0, surface ? surface->m_texture : nullptr), "IDirect3DDevice3::SetTexture");
        SetRenderState(device, D3DRENDERSTATE_ALPHATESTENABLE, 1);
        SetRenderState(device, D3DRENDERSTATE_ALPHAREF, 1);
        SetRenderState(device, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        SetRenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        SetRenderState(device, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        SetRenderState(device, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        SetStageState(device, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        SetStageState(device, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        // One texel a pixel, as the software cube reads its faces.
        SetQuadSampling(device, false);

        SWarpCubeVertex polygon[WARP_CUBE_MAX_POLYGON];
        uint32_t orFlags = 0;
        const int count = ClipFace(deviceCamera, f, polygon, orFlags);
        if (count > 0) {
            m_batch->BeginQuad();
            m_batch->m_stateFlags |= orFlags | 0x0F;
            for (int i = 0; i < count; ++i) {
                CQuadVertex* v = m_batch->m_write;
                v->x = polygon[i].x;
                v->y = polygon[i].y;
                // w lies between 0 and 0.5, so depth runs from 0.5 at the near plane towards 1: a
                // point at z = 10 gets 0.9. rhw carries 1 / z for perspective-correct texturing.
                v->z = 1.0f - polygon[i].w;
                v->rhw = polygon[i].w;
                v->u0 = polygon[i].u;
                v->v0 = polygon[i].v;
                m_batch->Commit();
            }
        }
        // Flushed per face, while this face's texture and states are still set; the next turn
        // binds another texture.
        m_batch->FlushQuads();
        // Only the two depth states are put back; the blend, alpha test and stage settings stay in
        // force after the call.
        SetRenderState(device, D3DRENDERSTATE_ZWRITEENABLE, saved[1]);
        SetRenderState(device, D3DRENDERSTATE_ZENABLE, saved[0]);
    }
}
