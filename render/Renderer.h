// The Direct3D renderer of the 3D world: a render base (the mesh pipeline with
// the world's quad batch as its output), and what the hardware sprites use: lists
// of clip vertices, polygon records and sorted pointers, the current texture
// coordinates, transform, camera and material, and the sorted drawing of the
// polygons through the quad batch (the renderer knows the batch, not the world
// that owns it).
#pragma once

#include "gfx2d/Sprite.h"
#include "math3d/Camera.h"
#include "math3d/Material.h"
#include "math3d/Transform.h"
#include "render/Object.h"
#include "render/pipeline/RenderBase.h"

#include <cstdint>
#include <vector>

class CQuadBatch;

// A vertex of the clip and polygon lists.
struct C3DClipVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t specular = 0;
};
static_assert(sizeof(C3DClipVertex) == 40);

// Component mask bits of a polygon record.
enum : uint32_t {
    POLY_DIFFUSE = 0x1,
    POLY_SPECULAR = 0x2,
    POLY_UV0 = 0x4,
    POLY_UV1 = 0x8,
};

struct C3DPolygonRecord {
    uint32_t clipCodes = 0;
    uint32_t components = 0;
    int32_t vertexCount = 0; // -1: rejected
    float depth = 0.0f;      // the mean 1/z of its vertices
    C3DMaterial* material = nullptr;
    uint32_t secondKey = 0;
    uint32_t firstVertex = 0;
    uint32_t lastWord = 0;
};

class C3DRenderer : public C3DRenderBase, public ISpritePolygonRenderer {
public:
    // batch: the world's quad batch, which the sorted polygons are drawn through.
    // Vertex and face capacity 2048, light capacity 16.
    explicit C3DRenderer(CQuadBatch* batch);

    void ClearPolygons() override;
    void SetView(const C3DTransform& transform, C3DCamera* camera) override;
    void SetMaterial(C3DMaterial* material) override { m_material = material; }
    void AddPolygon(const C3DVector* corners, const float (*uv)[2], int count) override;
    void DrawSortedSpritePolygons() override;

    std::vector<C3DClipVertex> m_vertices;
    std::vector<C3DPolygonRecord> m_polygons;
    std::vector<C3DPolygonRecord*> m_sorted;
    float m_u = 0.0f, m_v = 0.0f;
    C3DTransform m_transform;
    C3DCamera* m_camera = nullptr;
    C3DMaterial* m_material = nullptr;
    C3DClipVertex m_scratch;
    double m_startTime = 0.0;
    double m_drawTime = 0.0;
    // The clock the draw time is measured with (null: the process clock).
    double (*m_now)() = nullptr;

private:
    double Now() const;
};

// The texture and blending of a material on the device: 0x8000 modulates the
// texture by the material's second colour as the texture factor; 0 uses the
// texture's own alpha, or the second colour's alpha through the batch's alpha
// override when the texture has at most one alpha bit; null: flat, untextured.
void SetD3DMaterial(CQuadBatch* batch, const C3DMaterial* material, uint32_t secondKey, uint32_t lastWord);
// A material colour as an ARGB word (each channel x 255, truncated, at most 255).
uint32_t PackMaterialColor(const C3DVector4& colour);
