// The renderers of the 3D world, one class for both paths: a render base (the
// mesh pipeline with its output: the world's quad batch, or the software
// rasteriser and its state block), the deferred queue (clip vertices, polygon
// records and sorted pointers), the cursors of the face being drawn and the
// object parameter; what the hardware sprites use (the current texture
// coordinates, transform, camera and material, and the sorted drawing of the
// polygons through the quad batch: the renderer knows the batch, not the world
// that owns it); on the software path the draw variants, the raster vertices
// and the near and far clippers and queue operations of every draw mode
// (render/soft/), and on the Direct3D path the draw variants and the near and
// far clippers of every draw mode into the batch and into the queue
// (render/d3d/).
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
#include <list>
#include <span>
#include <vector>

class C3DFrame;
class C3DMesh;
class CQuadBatch;
class C3DRenderer;

// A draw variant: draws every face of the prepared object, queueing the faces
// its material defers.
using C3DDrawVariant = void (C3DRenderer::*)(const C3DCamera& camera, const C3DMesh& mesh);
// The software path's near and far clipper of a draw mode, and its queue
// operation, each for the face at the renderer's cursor.
using C3DSoftClipper = void (C3DRenderer::*)(const C3DCamera& camera);
using C3DSoftQueueOperation
    = void (C3DRenderer::*)(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
// The Direct3D path's clipper of a draw mode into the quad batch, and its
// queue clipper (with the secondary value as the record's second key), each
// for the face at the renderer's cursor.
using C3DD3DClipper = void (C3DRenderer::*)(const C3DCamera& camera);
using C3DD3DQueueClipper
    = void (C3DRenderer::*)(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
// A row of the draw-mode table: the draw mode (flag word AND 0x60EFF), the
// variant of each path that draws it, and what the variants are made of: the
// format code of the polygons they queue (the POLY_ attributes their vertices
// carry), and each path's clipper and queue operation.
struct C3DDrawModeRow {
    uint32_t mode;
    const char* name;
    C3DDrawVariant soft;
    C3DDrawVariant d3d;
    uint32_t format;
    C3DSoftClipper clip;
    C3DSoftQueueOperation defer;
    C3DD3DClipper d3dClip;
    C3DD3DQueueClipper d3dQueue;
};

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

    // The software draw variants, one per row of the draw-mode table: the
    // object's faces group by group, each group's material applied to the
    // rasteriser (or its faces queued), each face skipped, drawn at once, cut
    // at the near and far planes or queued, with the attributes of the row's
    // format code (render/soft/SoftDraw.cpp).
    void DrawSoftGeneric(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftDiffuse(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftSpecular(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftDiffuseSpecular(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftTex1(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftDiffuseTex1(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftSpecularTex1(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftDiffuseSpecularTex1(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftTex2(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftDiffuseTex2(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftSpecularTex2(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawSoftDiffuseSpecularTex2(const C3DCamera& camera, const C3DMesh& mesh);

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

    // --- The Direct3D path (render/d3d/) ----------------------------------------

    // The Direct3D draw variants, one per row of the draw-mode table: the
    // drawing frame of both paths (render/DrawFrame.h) with each group's
    // material applied by the Direct3D block (CD3DRenderState::ApplyMaterial);
    // a group drawn now has each face written into the quad batch with the
    // row's words (the others as a fresh clip vertex has them) or cut by the
    // row's clipper, and the batch flushed after its last face (also when it
    // had none); a deferred group's faces are queued whole or through the row's
    // queue clipper, with the secondary value as second key. With a per-face
    // secondary list the material is applied again (the batch flushed first
    // while drawing now) wherever a face's entry differs from the last one
    // (render/d3d/D3DDraw.cpp).
    void DrawD3DGeneric(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DDiffuse(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DSpecular(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DDiffuseSpecular(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DTex1(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DDiffuseTex1(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DSpecularTex1(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DDiffuseSpecularTex1(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DTex2(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DDiffuseTex2(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DSpecularTex2(const C3DCamera& camera, const C3DMesh& mesh);
    void DrawD3DDiffuseSpecularTex2(const C3DCamera& camera, const C3DMesh& mesh);

    // The near and far clippers of the draw modes on the direct path: the face
    // at m_face cut to the slab between the planes (ClipFace) straight into the
    // quad batch as one polygon from its write position, the face code ORed into
    // the batch's flags (also when nothing is left of the face). Each vertex
    // gets the mode's colour words (packed again from their float form), pairs
    // and screen record, the words it does not carry those of a fresh clip
    // vertex, then the batch's overrides. The batch makes room as it fills.
    void ClipEmitD3DGeneric(const C3DCamera& camera);
    void ClipEmitD3DDiffuse(const C3DCamera& camera);
    void ClipEmitD3DSpecular(const C3DCamera& camera);
    void ClipEmitD3DDiffuseSpecular(const C3DCamera& camera);
    void ClipEmitD3DTex1(const C3DCamera& camera);
    void ClipEmitD3DDiffuseTex1(const C3DCamera& camera);
    void ClipEmitD3DSpecularTex1(const C3DCamera& camera);
    void ClipEmitD3DDiffuseSpecularTex1(const C3DCamera& camera);
    void ClipEmitD3DTex2(const C3DCamera& camera);
    void ClipEmitD3DDiffuseTex2(const C3DCamera& camera);
    void ClipEmitD3DSpecularTex2(const C3DCamera& camera);
    void ClipEmitD3DDiffuseSpecularTex2(const C3DCamera& camera);

    // The queue clippers of the draw modes on the deferred path: the software
    // path's queue operation (QueueClippedFace) with the secondary value as the
    // record's second key (pointer-sized, as the record's).
    void ClipQueueD3DGeneric(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DDiffuse(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DSpecular(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DDiffuseSpecular(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DTex1(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DDiffuseTex1(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DSpecularTex1(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DDiffuseSpecularTex1(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DTex2(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DDiffuseTex2(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DSpecularTex2(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
    void ClipQueueD3DDiffuseSpecularTex2(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);

    // --- Object rendering (render/ObjectRender.cpp) ----------------------------

    // Empties the deferred queue and the material copies of the last frame.
    void BeginFrame();
    // Draws one object on the software path: `flags` is the caller's flag word
    // (bits 20 to 31 are read), `tag` the object parameter its queued polygons carry.
    void RenderSoftware(
        const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags, uint32_t tag);
    // The same sequence on the Direct3D path (object parameter 0).
    void RenderDirect3D(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags);
    // The face-material list of the mesh's groups, through the override slots,
    // a frame copy for each material that asks for one, then a null entry.
    void BuildFaceMaterials(const C3DMesh& mesh);
    // Draws the prepared object by the Direct3D variant of its draw mode, timed;
    // the object parameter then returns to 0.
    void DrawDirect3D(const C3DCamera& camera, const C3DMesh& mesh, uint32_t flags);
    // The draw-mode table (render/DrawModeTable.h): eleven modes, then the generic row.
    static std::span<const C3DDrawModeRow> DrawModeRows();
    // The row of the draw mode of `flags` (the generic row for any mode not listed).
    static const C3DDrawModeRow& DrawModeRow(uint32_t flags);

    // Draws the queued polygons through the software rasteriser, farthest
    // first, and keeps them (render/soft/SoftDeferred.cpp).
    void DrawDeferredSoftware();

    // Material overrides (null unless set, cleared after every object): the
    // material of every group, or one a group, taken by the face-material list;
    // and the secondary values that the Direct3D draw variants read and queue
    // as the second key: one for every face, or one a face (the list, one
    // entry for each face of the mesh, wins when it is set).
    C3DMaterial* m_overrideMaterial = nullptr;
    C3DMaterial* const* m_overrideGroupMaterials = nullptr;
    C3DMaterial* m_drawMaterial = nullptr;
    C3DMaterial* const* m_drawFaceMaterials = nullptr;
    // The frame copies of materials: never moved, emptied by BeginFrame, so that
    // a copy lives until the frame's queued polygons are drawn.
    std::list<C3DMaterial> m_materialCopies;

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
    // The flag word the last object reached its draw variant with.
    uint32_t m_objectFlags = 0;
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
    // The eleven steps of one object; `hardware` selects the Direct3D forms.
    void RenderObject(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags,
        uint32_t tag, bool hardware);
    template <uint32_t Attrs> void ClipSoft(const C3DCamera& camera);
    template <uint32_t Attrs> void DeferSoft(const C3DCamera& camera, C3DMaterial* material, C3DMaterial* second);
    template <uint32_t Attrs> void ClipEmitD3D(const C3DCamera& camera);
    template <uint32_t Attrs> void ClipQueueD3D(const C3DCamera& camera, C3DMaterial* material, uintptr_t secondary);
};
