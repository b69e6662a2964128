// The hardware batch of flat, already projected polygons: pretransformed
// vertices in the 40-byte format 0x2C4, appended quad by quad (or polygon by
// polygon) and drawn with one triangle-list call per flush. The 3D world holds
// the one batch of the program; the 2D callers (sprites, texts, screen tints)
// reach it through the core.
#pragma once

#include "math3d/Vector.h"

#include <cstdint>
#include <memory>

// One vertex in the flexible vertex format 0x2C4.
struct CQuadVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(CQuadVertex) == 40);

constexpr uint32_t QUAD_BATCH_FVF = 0x2C4;
constexpr uint32_t QUAD_BATCH_CAPACITY = 65535;
constexpr uint32_t QUAD_BATCH_DRAW_FLAGS = 0x18; // do not update the extents, do not light
constexpr uint32_t QUAD_SCREEN_CLIP = 0x3F;

class CQuadBatch {
public:
    CQuadBatch();
    virtual ~CQuadBatch();
    CQuadBatch(const CQuadBatch&) = delete;
    CQuadBatch& operator=(const CQuadBatch&) = delete;

    // One corner of a screen-space quad: x and y in pixels, z a reciprocal depth
    // (larger is nearer). The caller has written the texture coordinates (and any
    // colours of its own) into the record at the write position.
    void AddQuadVertex(const C3DVector& position);
    // x, y, z and rhw as they are, then the same steps as AddQuadVertex.
    void EmitVertex(const float* position);
    void SetVertexUV0(const float* uv);
    void SetVertexUV1(const float* uv);
    // Draws everything since the last flush with one call; clears the state flags.
    void FlushQuads();

    // The record at the write position has been written: applies the colour
    // override, advances and completes the polygon being built (from its fourth
    // vertex on, each vertex V(k) becomes the triangle V(k-1), V(0), V(k)).
    void Commit();
    // Starts a quad or polygon at the write position.
    void BeginQuad() { m_quadStart = m_write; }
    // Empties the batch without drawing.
    void Rewind() { m_write = m_quadStart = m_vertices; }
    bool HasVertices() const { return m_write != m_vertices; }
    // The colour override becomes `colour` and the alpha override its top byte;
    // the two switches stay as they are.
    void SetVertexColor(uint32_t colour)
    {
        m_overrideColor = colour;
        m_overrideAlpha = colour & 0xFF000000;
    }
    uint32_t Count() const { return uint32_t(m_write - m_vertices); }
    CQuadVertex* First() { return m_vertices; }

    // The batch state, written in place by the callers that work in steps.
    CQuadVertex* m_vertices;       // QUAD_BATCH_CAPACITY records
    CQuadVertex* m_write;          // the next free record
    CQuadVertex* m_quadStart;      // the first record of the quad being built
    uint32_t m_stateFlags = 0;     // OR of the clip codes batched since the last flush
    uint32_t m_overrideColor = 0;  // ARGB
    uint32_t m_overrideAlpha = 0;  // alpha in the top byte
    uint8_t m_useColor = 0;
    uint8_t m_useAlpha = 0;

private:
    // Makes room for `records` more records: when the batch would overflow, the
    // records before the quad being built are drawn and the quad moves to the
    // front. Every append goes through it (Commit), so that the record at the
    // write position always lies inside the batch and a polygon of any length
    // up to the whole batch is written without a test of its own.
    void MakeRoom(uint32_t records);
    void Draw(CQuadVertex* first, uint32_t count);
    struct FreeStorage {
        void operator()(CQuadVertex* p) const;
    };
    // Zeroed by the allocator: its pages are only touched as the batch fills
    // (the program builds its batches at start-up).
    std::unique_ptr<CQuadVertex[], FreeStorage> m_storage;
};
