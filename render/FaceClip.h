// Cutting a face at the camera's near and far planes, written once for both
// drawing paths and instantiated per draw mode over the attributes it carries
// (POLY_DIFFUSE, POLY_SPECULAR, POLY_UV0, POLY_UV1):
// - ClipFace cuts a face against the slab between both planes in one walk and
//   hands every resulting vertex to a sink: the software path's raster records,
//   the Direct3D path's vertex buffer;
// - QueueClippedFace cuts a face against one plane (near when the face code has
//   the near bit, else far) and appends the polygon to a deferred queue;
// - QueueWholeFace appends a face that crosses neither plane as it stands.
// Each reads the face at a cursor over the pipeline's arrays of the current
// object and moves nothing. Colours are cut in their float form (each byte
// times the float nearest 1/255) and texture pairs linearly in camera space,
// with the one parameter t of the cut's camera-space position; a cut lies on
// its plane, so its 1/z is 1/d exactly and its depth value A - B/d.
#pragma once

#include "math3d/Camera.h"
#include "math3d/Material.h"
#include "math3d/Vector.h"
#include "render/DeferredQueue.h"
#include "render/pipeline/Pipeline.h"

#include <cstdint>
#include <vector>

// The face being drawn: the cursors a draw variant moves over the mesh and the
// pipeline's face codes, one face at a time.
struct C3DFaceCursor {
    const uint16_t* positions = nullptr; // the face's three position indices
    const uint16_t* colours = nullptr; // its three colour indices (modes with colours)
    const uint8_t* code = nullptr; // its face code
};

// A vertex a cut or a kept corner gives: its screen record (screen x, screen y,
// depth value, 1/z) and the attributes of the mode in their working form.
struct C3DClipPoint {
    C3DVector4 screen;
    C3DVector4 diffuse, specular; // r, g, b, a in 0..1
    C3DVector2 uv[2];
};

namespace faceclip {

struct CCorner {
    C3DVector4 position; // camera space
    C3DClipPoint point; // as a kept corner
    uint8_t code = 0;
};

template <uint32_t Attrs>
inline void LoadCorners(const C3DPipeline& pipe, const C3DFaceCursor& face, CCorner (&corners)[3])
{
    for (int k = 0; k < 3; ++k) {
        const uint16_t index = face.positions[k];
        CCorner& c = corners[k];
        c.position = pipe.m_positions[index];
        c.point.screen = pipe.m_screen[index];
        c.code = pipe.m_clipCodes[index];
        if constexpr ((Attrs & POLY_DIFFUSE) != 0)
            c.point.diffuse = UnpackARGB(pipe.m_currentDiffuse[face.colours[k]]);
        if constexpr ((Attrs & POLY_SPECULAR) != 0)
            c.point.specular = UnpackARGB(pipe.m_currentSpecular[face.colours[k]]);
        if constexpr ((Attrs & POLY_UV0) != 0)
            c.point.uv[0] = pipe.m_stageCoords[0][k];
        if constexpr ((Attrs & POLY_UV1) != 0)
            c.point.uv[1] = pipe.m_stageCoords[1][k];
    }
}

// Where a cut at camera-space (x, y) on the plane z = d, w = 1/d, lands on the
// screen: the perspective projection of the draw variants.
struct CPerspectivePlace {
    C3DVector2 operator()(const C3DCamera& camera, float x, float y, float /*d*/, float w) const
    {
        return C3DVector2(x * camera.m_FocalX * w + camera.m_CenterX, y * camera.m_FocalY * w + camera.m_CenterY);
    }
};

// The point of the edge from `from` to `to` at the plane z = d.
template <uint32_t Attrs, class Place = CPerspectivePlace>
inline C3DClipPoint Cut(
    const CCorner& from, const CCorner& to, float d, const C3DCamera& camera, const Place& place = Place())
{
    const float t = (d - from.position.z) / (to.position.z - from.position.z);
    const float x = from.position.x + (to.position.x - from.position.x) * t;
    const float y = from.position.y + (to.position.y - from.position.y) * t;
    const float w = 1.0f / d;
    const C3DVector2 at = place(camera, x, y, d, w);
    C3DClipPoint p;
    p.screen = C3DVector4(at.u, at.v, camera.m_DepthA - w * camera.m_DepthB, w);
    if constexpr ((Attrs & POLY_DIFFUSE) != 0)
        p.diffuse = from.point.diffuse + (to.point.diffuse - from.point.diffuse) * t;
    if constexpr ((Attrs & POLY_SPECULAR) != 0)
        p.specular = from.point.specular + (to.point.specular - from.point.specular) * t;
    if constexpr ((Attrs & POLY_UV0) != 0)
        p.uv[0] = from.point.uv[0] + (to.point.uv[0] - from.point.uv[0]) * t;
    if constexpr ((Attrs & POLY_UV1) != 0)
        p.uv[1] = from.point.uv[1] + (to.point.uv[1] - from.point.uv[1]) * t;
    return p;
}

// The plane a corner lies beyond (near tested first), 0 between the planes.
inline uint8_t Side(uint8_t code)
{
    return (code & CLIP_NEAR) ? uint8_t(CLIP_NEAR) : (code & CLIP_FAR) ? uint8_t(CLIP_FAR) : uint8_t(0);
}

inline float PlaneDistance(uint8_t side, const C3DCamera& camera)
{
    return side == CLIP_NEAR ? camera.m_Near : camera.m_Far;
}

template <uint32_t Attrs> inline C3DClipVertex QueuedVertex(const C3DClipPoint& p)
{
    C3DClipVertex v;
    if constexpr ((Attrs & POLY_DIFFUSE) != 0)
        v.diffuse = PackARGB(p.diffuse);
    if constexpr ((Attrs & POLY_SPECULAR) != 0)
        v.specular = PackARGB(p.specular);
    if constexpr ((Attrs & POLY_UV0) != 0) {
        v.u0 = p.uv[0].u;
        v.v0 = p.uv[0].v;
    }
    if constexpr ((Attrs & POLY_UV1) != 0) {
        v.u1 = p.uv[1].u;
        v.v1 = p.uv[1].v;
    }
    v.x = p.screen.x;
    v.y = p.screen.y;
    v.z = p.screen.z;
    v.rhw = p.screen.w;
    return v;
}

} // namespace faceclip

// Cuts the face against the slab between the near and the far plane. Its
// edges are walked 2 -> 0, 0 -> 1, 1 -> 2; for each, the sink gets the cut with
// the plane the previous corner lies beyond, the cut with the plane the current
// corner lies beyond (a corner beyond near is not tested for far), and the
// current corner when it lies between the planes; an edge whose corners lie
// beyond the same plane gives nothing. t is measured from the previous corner.
// So the sink gets three to five points, or none when all three corners lie
// beyond one plane; the corner codes are trusted to agree with the depths.
// `place` puts the cuts on the screen (the kept corners come with the screen
// records the pipeline projected).
template <uint32_t Attrs, class Sink, class Place>
void ClipFace(
    const C3DPipeline& pipe, const C3DFaceCursor& face, const C3DCamera& camera, Sink&& sink, const Place& place)
{
    faceclip::CCorner corners[3];
    faceclip::LoadCorners<Attrs>(pipe, face, corners);
    int previous = 2;
    for (int current = 0; current < 3; previous = current++) {
        const faceclip::CCorner& p = corners[previous];
        const faceclip::CCorner& c = corners[current];
        const uint8_t ps = faceclip::Side(p.code);
        const uint8_t cs = faceclip::Side(c.code);
        if (ps != 0 && ps != cs)
            sink(faceclip::Cut<Attrs>(p, c, faceclip::PlaneDistance(ps, camera), camera, place));
        if (cs != 0 && cs != ps)
            sink(faceclip::Cut<Attrs>(p, c, faceclip::PlaneDistance(cs, camera), camera, place));
        if (cs == 0)
            sink(c.point);
    }
}

template <uint32_t Attrs, class Sink>
void ClipFace(const C3DPipeline& pipe, const C3DFaceCursor& face, const C3DCamera& camera, Sink&& sink)
{
    ClipFace<Attrs>(pipe, face, camera, sink, faceclip::CPerspectivePlace());
}

// Cuts the face at one plane, near when its code has CLIP_NEAR, else far (a face
// crossing both is cut at near only; its corners beyond far are kept as they
// are), and queues the polygon: a record (format Attrs) whose first vertex is
// the vertex list's size, then each vertex in the order of the edge walk from
// 2 -> 0, t measured from the corner inside the plane. The depth key is the
// mean 1/z of the polygon's vertices. A cut that leaves fewer than three
// vertices queues nothing.
template <uint32_t Attrs>
void QueueClippedFace(const C3DPipeline& pipe, const C3DFaceCursor& face, const C3DCamera& camera,
    C3DMaterial* material, uintptr_t second, uint32_t objectParam, std::vector<C3DClipVertex>& vertices,
    std::vector<C3DDeferredPolygon>& polygons)
{
    const uint8_t code = *face.code;
    const uint8_t plane = (code & CLIP_NEAR) ? uint8_t(CLIP_NEAR) : uint8_t(CLIP_FAR);
    const float d = faceclip::PlaneDistance(plane, camera);
    C3DDeferredPolygon& record = polygons.emplace_back();
    record.objectParam = objectParam;
    record.clipCodes = code;
    record.format = Attrs;
    record.material = material;
    record.second = second;
    record.firstVertex = uint32_t(vertices.size());

    faceclip::CCorner corners[3];
    faceclip::LoadCorners<Attrs>(pipe, face, corners);
    const auto queue = [&](const C3DClipPoint& p) {
        vertices.push_back(faceclip::QueuedVertex<Attrs>(p));
        ++record.vertexCount;
        record.depth += p.screen.w;
    };
    int previous = 2;
    for (int current = 0; current < 3; previous = current++) {
        const faceclip::CCorner& p = corners[previous];
        const faceclip::CCorner& c = corners[current];
        const bool pIn = (p.code & plane) == 0;
        const bool cIn = (c.code & plane) == 0;
        if (pIn && !cIn)
            queue(faceclip::Cut<Attrs>(p, c, d, camera));
        else if (!pIn && cIn)
            queue(faceclip::Cut<Attrs>(c, p, d, camera));
        if (cIn)
            queue(c.point);
    }
    if (record.vertexCount < 3) {
        vertices.resize(record.firstVertex);
        polygons.pop_back();
        return;
    }
    record.depth /= float(record.vertexCount);
}

// Queues a face that crosses neither plane as a triangle: its corners' screen
// records whole, its colour words as they stand, its texture pairs; the depth
// key is (w0 + w1 + w2) times the float 1/3, summed in corner order.
template <uint32_t Attrs>
void QueueWholeFace(const C3DPipeline& pipe, const C3DFaceCursor& face, C3DMaterial* material,
    uintptr_t second, uint32_t objectParam, std::vector<C3DClipVertex>& vertices,
    std::vector<C3DDeferredPolygon>& polygons)
{
    C3DDeferredPolygon& record = polygons.emplace_back();
    record.objectParam = objectParam;
    record.clipCodes = *face.code;
    record.format = Attrs;
    record.vertexCount = 3;
    record.material = material;
    record.second = second;
    record.firstVertex = uint32_t(vertices.size());
    for (int k = 0; k < 3; ++k) {
        const C3DVector4& s = pipe.m_screen[face.positions[k]];
        C3DClipVertex& v = vertices.emplace_back();
        v.x = s.x;
        v.y = s.y;
        v.z = s.z;
        v.rhw = s.w;
        if constexpr ((Attrs & POLY_DIFFUSE) != 0)
            v.diffuse = pipe.m_currentDiffuse[face.colours[k]];
        if constexpr ((Attrs & POLY_SPECULAR) != 0)
            v.specular = pipe.m_currentSpecular[face.colours[k]];
        if constexpr ((Attrs & POLY_UV0) != 0) {
            v.u0 = pipe.m_stageCoords[0][k].u;
            v.v0 = pipe.m_stageCoords[0][k].v;
        }
        if constexpr ((Attrs & POLY_UV1) != 0) {
            v.u1 = pipe.m_stageCoords[1][k].u;
            v.v1 = pipe.m_stageCoords[1][k].v;
        }
        record.depth += s.w;
    }
    record.depth *= 0.33333334f;
}
