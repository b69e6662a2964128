// The queue of polygons drawn at the end of a 3D frame, farthest first: a list
// of clip vertices and a list of records that name their vertices by index. The
// software and Direct3D draw variants, their clippers and the hardware sprites
// append to a renderer's two lists; the readers sort the records by depth key.
#pragma once

#include <cstdint>
#include <vector>

class CQuadBatch;
struct C3DMaterial;
struct CD3DRenderState;

// A queued vertex: screen x, screen y, depth value and 1/z, the texture
// coordinates of stages 0 and 1, and the diffuse and specular words (ARGB).
struct C3DClipVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t specular = 0;
};
static_assert(sizeof(C3DClipVertex) == 40);

// The vertex fields a polygon carries besides the position (its format code),
// also the attribute sets of the clip and queue templates (render/FaceClip.h).
enum : uint32_t {
    POLY_DIFFUSE = 0x1,
    POLY_SPECULAR = 0x2,
    POLY_UV0 = 0x4,
    POLY_UV1 = 0x8,
};

struct C3DDeferredPolygon {
    uint32_t clipCodes = 0; // the face's clip code, or the OR of the corners' codes
    uint32_t format = 0; // POLY_ bits
    uint32_t vertexCount = 0;
    float depth = 0.0f; // the mean 1/z of its vertices: the sort key, ascending
    C3DMaterial* material = nullptr; // not owned
    // A second key that the readers switch materials on with the material:
    // null from the software draw variants, the hardware path's secondary value.
    uintptr_t second = 0;
    uint32_t firstVertex = 0; // an index into the clip-vertex list, which may move as it grows
    uint32_t objectParam = 0; // the renderer's object parameter when it was queued
};

// Empties `sorted` and fills it with a pointer to every record, farthest first:
// by depth key ascending, records of equal keys in the order they were queued.
// Both paths' end-of-frame drawings and the sprite drawings sort through it.
void SortDeferredPolygons(std::vector<C3DDeferredPolygon>& polygons, std::vector<C3DDeferredPolygon*>& sorted);

// One record as a polygon of the batch: the batch's polygon starts at its write
// position and takes the record's clip codes into its flags; each vertex then
// carries the words the record's format names, and for the others those of a
// fresh clip vertex (so no polygon shows what an earlier draw left in the
// batch), and is emitted with its position (overrides applied, the polygon
// made a triangle list). A record whose vertices lie outside the list emits
// nothing, with an error line.
void EmitDeferredPolygon(const std::vector<C3DClipVertex>& vertices, const C3DDeferredPolygon& record, CQuadBatch& batch);

// Sorts the queue and draws it through the batch, farthest first: at every
// change of the pair (material, second key), starting from (null, 0), the batch
// is flushed and the material set on the device; each record is then emitted
// (EmitDeferredPolygon). The batch is flushed at the end. Nothing is emptied but
// `sorted`; an empty queue draws nothing.
void DrawDeferredPolygons(const std::vector<C3DClipVertex>& vertices, std::vector<C3DDeferredPolygon>& polygons,
    std::vector<C3DDeferredPolygon*>& sorted, CQuadBatch& batch, CD3DRenderState& state);
