// The Direct3D draw variants: the drawing frame of both paths
// (render/DrawFrame.h), instantiated for each row of the draw-mode table with
// the row's attributes (its vertex content mask), clipper into the quad batch
// and queue clipper, so that no face or vertex tests the mode.
//
// Each group's material is applied by the Direct3D block (ApplyMaterial), with
// the group's secondary value: drawn now, each face goes whole into the quad
// batch (its face code ORed into the batch's flags, each corner's words of the
// row, the others those of a fresh clip vertex, then its screen record, which
// the batch's overrides and triangle list act on) or through the row's
// clipper, and the batch is flushed after the group's last face, also when it
// had none; a deferred group's faces are queued whole or cut at one plane by
// the row's queue clipper, the secondary value as the second key, and nothing
// is flushed. The batch makes room as it fills (CQuadBatch::MakeRoom), so a
// group of any size is drawn whole in as many draws as it needs.
//
// The secondary value is the renderer's m_drawMaterial for every face; when
// the per-face list m_drawFaceMaterials is set, each face has its own, and the
// material is applied again (after a flush while the group is drawn now)
// before each face whose entry differs from the current one. A group without
// faces reads no entry of the list and keeps the current value.
#include "gfx2d/QuadBatch.h"
#include "log/Log.h"
#include "render/DrawFrame.h"
#include "render/DrawModeTable.h"
#include "render/Mesh.h"
#include "render/RenderState.h"
#include "render/Renderer.h"
#include "render/d3d/D3DVertex.h"

namespace {

uintptr_t SecondaryKey(const C3DMaterial* secondary)
{
    return reinterpret_cast<uintptr_t>(secondary);
}

// The quad batch's side of the frame for the row at `Row`; `PerFace` when the
// secondary value is read face by face.
template <size_t Row, bool PerFace> struct CD3DPath {
    static constexpr const C3DDrawModeRow& kRow = kDrawModeRows[Row];
    static constexpr uint32_t Attrs = kRow.format;

    C3DRenderer& r;
    CQuadBatch& batch;
    CD3DRenderState& state;
    uintptr_t second = SecondaryKey(r.m_drawMaterial);

    bool Apply(C3DMaterial* material)
    {
        return state.ApplyMaterial(&batch, material, second, r.m_objectParam) == D3D_DEFER;
    }
    bool BeginGroup(C3DMaterial* material, uint32_t first, uint32_t faces)
    {
        if constexpr (PerFace) {
            if (faces != 0)
                second = SecondaryKey(r.m_drawFaceMaterials[first]);
        }
        return Apply(material);
    }
    bool BeforeFace(C3DMaterial* material, uint32_t face, bool queued)
    {
        if constexpr (PerFace) {
            const uintptr_t key = SecondaryKey(r.m_drawFaceMaterials[face]);
            if (key != second) {
                if (!queued)
                    batch.FlushQuads();
                second = key;
                return Apply(material);
            }
        }
        return queued;
    }
    uintptr_t Second() const { return second; }
    void Whole(uint8_t code)
    {
        const C3DFaceCursor& face = r.m_face;
        batch.BeginQuad();
        batch.m_stateFlags |= code;
        for (int k = 0; k < 3; ++k) {
            uint32_t diffuse = 0, specular = 0;
            C3DVector2 uv0, uv1;
            if constexpr ((Attrs & POLY_DIFFUSE) != 0)
                diffuse = r.m_currentDiffuse[face.colours[k]];
            if constexpr ((Attrs & POLY_SPECULAR) != 0)
                specular = r.m_currentSpecular[face.colours[k]];
            if constexpr ((Attrs & POLY_UV0) != 0)
                uv0 = r.m_stageCoords[0][k];
            if constexpr ((Attrs & POLY_UV1) != 0)
                uv1 = r.m_stageCoords[1][k];
            d3dvertex::Emit<Attrs>(batch, diffuse, specular, uv0, uv1, r.m_screen[face.positions[k]]);
        }
    }
    void Clip(const C3DCamera& camera) const { (r.*kRow.d3dClip)(camera); }
    void QueueCut(const C3DCamera& camera, C3DMaterial* material) const
    {
        (r.*kRow.d3dQueue)(camera, material, second);
    }
    void EndGroup(C3DMaterial*, bool queued)
    {
        if (!queued)
            batch.FlushQuads();
    }
};

// The frame of the row at `Row`; a missing input is an error line and nothing is drawn.
template <size_t Row> void DrawD3DRow(C3DRenderer& r, const C3DCamera& camera, const C3DMesh& mesh)
{
    constexpr const C3DDrawModeRow& kRow = kDrawModeRows[Row];
    const uint32_t faces = drawframe::DrawnFaces(r, mesh);
    const char* missing = !r.HardTarget() || !r.HardState()
        ? "pas de lot ou de bloc d'etats Direct3D"
        : drawframe::MissingInput<kRow.format>(r, mesh, faces);
    if (missing) {
        Log("Erreur ( C3DRenderer \\ DrawD3D%s ) : %s, %s n'est pas dessine", kRow.name, missing,
            mesh.name.c_str());
        return;
    }
    if (r.m_drawFaceMaterials) {
        CD3DPath<Row, true> path { r, *r.HardTarget(), *r.HardState() };
        drawframe::DrawGroups<kRow.format>(r, camera, mesh, faces, path);
    } else {
        CD3DPath<Row, false> path { r, *r.HardTarget(), *r.HardState() };
        drawframe::DrawGroups<kRow.format>(r, camera, mesh, faces, path);
    }
}

} // namespace

// Each draw mode's member.
#define MORVANE_D3D_DRAW(Name, Mode, Attrs)                                                                  \
    void C3DRenderer::DrawD3D##Name(const C3DCamera& camera, const C3DMesh& mesh)                            \
    {                                                                                                        \
        DrawD3DRow<DrawModeRowOf<Mode>()>(*this, camera, mesh);                                              \
    }

MORVANE_FOR_EACH_DRAW_MODE(MORVANE_D3D_DRAW)

#undef MORVANE_D3D_DRAW
