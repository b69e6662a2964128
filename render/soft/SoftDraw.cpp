// The software draw variants: the drawing frame of both paths
// (render/DrawFrame.h), instantiated for each row of the draw-mode table with
// the row's attributes (its format code), clipper and queue operation, so that
// no face or vertex tests the mode.
//
// Each group's material is applied to the rasteriser; a group drawn now has
// each of its faces written into the raster records and drawn, or cut at the
// near and far planes by the row's clipper, and its texture released after its
// last face (also when it had none); a group whose material is deferred has
// each face queued as it stands, or through the row's queue operation when it
// crosses a plane, with no second key.
//
// The raster records have no room for the specular colour or a second stage:
// those reach only the queued vertices, and a row with them draws exactly what
// its row without them draws.
#include "log/Log.h"
#include "math3d/Material.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"
#include "render/DrawFrame.h"
#include "render/DrawModeTable.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"

namespace {

// The rasteriser's side of the frame for the row at `Row`.
template <size_t Row> struct CSoftPath {
    static constexpr const C3DDrawModeRow& kRow = kDrawModeRows[Row];
    static constexpr uint32_t Attrs = kRow.format;

    C3DRenderer& r;
    CSoftRasterizer* rasterizer;
    const CSoftRenderState& state;

    bool BeginGroup(C3DMaterial* material, uint32_t, uint32_t) const
    {
        return state.ApplyMaterial(rasterizer, material) == SOFT_DEFER;
    }
    static bool BeforeFace(C3DMaterial*, uint32_t, bool queued) { return queued; }
    static uintptr_t Second() { return 0; }
    // Texture pair, colour, then the position, which moves on; drawn at once.
    void Whole(uint8_t) const
    {
        const C3DFaceCursor& face = r.m_face;
        g_pRasterVertexEnd = g_RasterVertex;
        for (int k = 0; k < 3; ++k) {
            if constexpr ((Attrs & POLY_UV0) != 0) {
                g_pRasterVertexEnd->u = r.m_stageCoords[0][k].u;
                g_pRasterVertexEnd->v = r.m_stageCoords[0][k].v;
            }
            if constexpr ((Attrs & POLY_DIFFUSE) != 0)
                C3DRenderer::SetRasterVertexColor(UnpackARGB(r.m_currentDiffuse[face.colours[k]]));
            C3DRenderer::EmitRasterVertex(r.m_screen[face.positions[k]]);
        }
        r.FlushRasterPolygon();
    }
    void Clip(const C3DCamera& camera) const { (r.*kRow.clip)(camera); }
    void QueueCut(const C3DCamera& camera, C3DMaterial* material) const
    {
        (r.*kRow.defer)(camera, material, nullptr);
    }
    // A group drawn now releases its texture, also when it had no face.
    void EndGroup(C3DMaterial* material, bool queued) const
    {
        if (!queued)
            UnbindMaterialTexture(rasterizer, material);
    }
};

// The frame of the row at `Row`; a missing input is an error line and nothing is drawn.
template <size_t Row> void DrawSoftRow(C3DRenderer& r, const C3DCamera& camera, const C3DMesh& mesh)
{
    using Path = CSoftPath<Row>;
    const uint32_t faces = drawframe::DrawnFaces(r, mesh);
    const char* missing = !r.SoftTarget() || !r.SoftState()
        ? "pas de rasteriseur"
        : drawframe::MissingInput<Path::Attrs>(r, mesh, faces);
    if (missing) {
        Log("Erreur ( C3DRenderer \\ DrawSoft%s ) : %s, %s n'est pas dessine", Path::kRow.name, missing,
            mesh.name.c_str());
        return;
    }
    Path path { r, r.SoftTarget(), *r.SoftState() };
    drawframe::DrawGroups<Path::Attrs>(r, camera, mesh, faces, path);
}

} // namespace

// Each draw mode's member.
#define MORVANE_SOFT_DRAW(Name, Mode, Attrs)                                                                 \
    void C3DRenderer::DrawSoft##Name(const C3DCamera& camera, const C3DMesh& mesh)                           \
    {                                                                                                        \
        DrawSoftRow<DrawModeRowOf<Mode>()>(*this, camera, mesh);                                             \
    }

MORVANE_FOR_EACH_DRAW_MODE(MORVANE_SOFT_DRAW)

#undef MORVANE_SOFT_DRAW
