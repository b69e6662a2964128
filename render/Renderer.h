// The renderers of the 3D world, one class for both paths: a render base (the
// mesh pipeline with its output: the world's quad batch, or the software
// rasteriser and its state block), the deferred queue (clip vertices, polygon
// records and sorted pointers), the cursors of the face being drawn and the
// object parameter; what the hardware sprites use (the current texture
// coordinates, transform, camera and material, and the sorted drawing of the
// polygons through the quad batch: the renderer knows the batch, not the world
// that owns it); and on the software path the raster vertices and the near and
// far clippers and queue operations of every draw mode (render/soft/).
#pragma once

#include "gfx2d/Sprite.h"
#include "math3d/Camera.h"
#include "math3d/Material.h"
#include "math3d/Transform.h"
#include "render/DeferredQueue.h"
#include "render/FaceClip.h"
#include "render/Object.h"
#include "render/pipeline/RenderBase.h"

#include <cstdint>
#include <vector>

class CQuadBatch;

class C3DRenderer : public C3DRenderBase, public ISpritePolygonRenderer {
public:
    // batch: the world's quad batch, which the sorted polygons are drawn
    // through; state: the world's Direct3D block, which sets their materials.
    // Vertex and face capacity 2048, light capacity 16; the queue's three lists
    // reserved for 2048 entries.
    explicit C3DRenderer(CQuadBatch* batch, CD3DRenderState* state = nullptr);

    void ClearPolygons() override;
    void SetView(const C3DTransform& transform, C3DCamera* camera) override;
    void SetMaterial(C3DMaterial* material) override { m_material = material; }
    void AddPolygon(const C3DVector* corners, const float (*uv)[2], int count) override;
    // Draws the queue farthest first (DrawDeferredPolygons) through the batch
    // and the Direct3D block, adding the time to the draw time.
    void DrawSortedSpritePolygons() override;

    // --- The software path (render/soft/) -------------------------------------

    // Raster vertices: the colour (r, g, b) of the record at g_pRasterVertexEnd,
    // then its screen x, screen y and 1/z (the screen record's first, second and
    // fourth values), which advances to the next record.
    static void SetRasterVertexColor(const C3DVector4& colour);
    static void EmitRasterVertex(const C3DVector4& screen);
    // Draws the records up to g_pRasterVertexEnd when there are three or more:
    // through the rasteriser's DrawTriangle when the selected state carries
    // RASTER_LINEARTWIN, else by the selected triangle routine. The end pointer stays.
    void FlushRasterPolygon();

    // The near and far clippers of the draw modes: the face at m_face cut to the
    // slab between the planes into the raster records and drawn. The records
    // carry positions, stage-0 coordinates and diffuse colour only, so the modes
    // with specular colour or a second stage fill what the mode without fills.
    void ClipSoftGeneric(const C3DCamera& camera);
    void ClipSoftDiffuse(const C3DCamera& camera);
    void ClipSoftSpecular(const C3DCamera& camera);
    void ClipSoftDiffuseSpecular(const C3DCamera& camera);
    void ClipSoftTex1(const C3DCamera& camera);
    void ClipSoftDiffuseTex1(const C3DCamera& camera);
    void ClipSoftSpecularTex1(const C3DCamera& camera);
    void ClipSoftDiffuseSpecularTex1(const C3DCamera& camera);
    void ClipSoftTex2(const C3DCamera& camera);
    void ClipSoftDiffuseTex2(const C3DCamera& camera);
    void ClipSoftSpecularTex2(const C3DCamera& camera);
    void ClipSoftDiffuseSpecularTex2(const C3DCamera& camera);

    // The queue operations of the draw modes: the face at m_face, which crosses
    // the near or the far plane, cut at one plane and queued with the mode's
    // attributes (FaceClip.h), the renderer's object parameter in its record.
    void DeferSoftGeneric(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftDiffuse(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftSpecular(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftDiffuseSpecular(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftTex1(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftDiffuseTex1(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftSpecularTex1(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftDiffuseSpecularTex1(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftTex2(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftDiffuseTex2(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftSpecularTex2(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    void DeferSoftDiffuseSpecularTex2(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);

    // The queue: vertices, records, and the sort's pointers.
    std::vector<C3DClipVertex> m_vertices;
    std::vector<C3DDeferredPolygon> m_polygons;
    std::vector<C3DDeferredPolygon*> m_sorted;
    // The face being drawn: set by a draw variant for each face, read by the
    // clippers and queue operations.
    C3DFaceCursor m_face;
    // Set by the object renderer for the duration of one object; copied into
    // every polygon queued from it.
    uint32_t m_objectParam = 0;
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
    template <uint32_t Attrs> void ClipSoft(const C3DCamera& camera);
    template <uint32_t Attrs> void DeferSoft(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
};
