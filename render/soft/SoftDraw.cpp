// The software draw variants: one drawing frame, instantiated for each row of
// the draw-mode table with the row's attributes (its format code), clipper and
// queue operation, so that no face or vertex tests the mode.
//
// The frame walks the object's faces group by group. Each group's material is
// applied to the rasteriser; a group drawn now has each of its faces skipped
// (face code 0x40), written into the raster records and drawn, or cut at the
// near and far planes by the row's clipper, and its texture released after its
// last face; a group whose material is deferred has each face queued as it
// stands, or through the row's queue operation when it crosses a plane. After
// every face, whatever became of it, the face-code, face-index, colour-index
// and texture-coordinate cursors move on by one face.
//
// The raster records have no room for the specular colour or a second stage:
// those reach only the queued vertices, and a row with them draws exactly what
// its row without them draws.
#include "log/Log.h"
#include "math3d/Material.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"
#include "render/DrawModeTable.h"
#include "render/FaceClip.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/pipeline/MeshCounts.h"
#include "render/soft/SoftRenderState.h"

#include <algorithm>

namespace {

// What the frame needs of the pipeline before it starts, once per object; a
// missing list is an error line and nothing is drawn.
template <uint32_t Attrs>
bool CanDraw(const C3DRenderer& r, const C3DMesh& mesh, uint32_t faces, const char* who)
{
    const char* missing = nullptr;
    if (!r.SoftTarget() || !r.SoftState())
        missing = "pas de rasteriseur";
    else if (!r.m_currentFaceCodes && r.m_faceCodes.size() < faces)
        missing = "pas de codes de faces";
    else if ((Attrs & (POLY_DIFFUSE | POLY_SPECULAR)) != 0
        && mesh.cornerRenderVertices.size() < size_t(faces) * 3)
        missing = "pas d'indices de couleurs";
    else if ((Attrs & POLY_DIFFUSE) != 0 && !r.m_currentDiffuse)
        missing = "pas de couleurs diffuses";
    else if ((Attrs & POLY_SPECULAR) != 0 && !r.m_currentSpecular)
        missing = "pas de couleurs speculaires";
    else if ((Attrs & POLY_UV0) != 0 && !r.m_stageCoords[0])
        missing = "pas de coordonnees de texture";
    else if ((Attrs & POLY_UV1) != 0 && !r.m_stageCoords[1])
        missing = "pas de coordonnees du second etage";
    if (!missing)
        return true;
    Log("Erreur ( C3DRenderer \\ DrawSoft%s ) : %s, %s n'est pas dessine", who, missing, mesh.name.c_str());
    return false;
}

// The frame of the row at `Row`.
template <size_t Row> void DrawSoftRow(C3DRenderer& r, const C3DCamera& camera, const C3DMesh& mesh)
{
    static constexpr const C3DDrawModeRow& kRow = kDrawModeRows[Row];
    constexpr uint32_t Attrs = kRow.format;
    constexpr bool kColours = (Attrs & (POLY_DIFFUSE | POLY_SPECULAR)) != 0;
    constexpr C3DSoftClipper kClip = kRow.clip;
    constexpr C3DSoftQueueOperation kDefer = kRow.defer;

    // The faces the corner list holds, within the pipeline's arrays.
    const uint32_t faces = std::min(MeshFaceCount(mesh, false), r.m_faceCapacity);
    if (!CanDraw<Attrs>(r, mesh, faces, kRow.name))
        return;
    CSoftRasterizer* rasterizer = r.SoftTarget();
    const CSoftRenderState& state = *r.SoftState();

    // 1. Entry: the cursors on the first face.
    C3DFaceCursor& face = r.m_face;
    face.positions = mesh.corners.data();
    face.colours = kColours ? mesh.cornerRenderVertices.data() : nullptr;
    face.code = r.m_currentFaceCodes ? r.m_currentFaceCodes : r.m_faceCodes.data();
    const C3DVector4* screen = r.m_screen.data();
    const uint32_t* diffuse = r.m_currentDiffuse;
    const auto step = [&] {
        ++face.code;
        face.positions += 3;
        if constexpr (kColours)
            face.colours += 3;
        if constexpr ((Attrs & POLY_UV0) != 0)
            r.m_stageCoords[0] += 3;
        if constexpr ((Attrs & POLY_UV1) != 0)
            r.m_stageCoords[1] += 3;
    };

    // 2. The groups, in order, each material applied once (3. faces drawn
    // now, or queued); the group-material list ends with a null entry that
    // belongs to no group.
    const size_t materials = r.m_groupMaterials.empty() ? 0 : r.m_groupMaterials.size() - 1;
    uint32_t left = faces;
    for (size_t g = 0; g < mesh.groupFaceCounts.size(); ++g) {
        C3DMaterial* material = g < materials ? r.m_groupMaterials[g] : nullptr;
        const uint32_t n = std::min<uint32_t>(mesh.groupFaceCounts[g], left);
        left -= n;
        const bool queued = state.ApplyMaterial(rasterizer, material) == SOFT_DEFER;
        for (uint32_t i = 0; i < n; ++i, step()) {
            ++r.m_drawCounters[0];
            const uint8_t code = *face.code;
            if (code & FACE_HIDDEN)
                continue;
            ++r.m_drawCounters[1];
            const bool crosses = (code & (CLIP_NEAR | CLIP_FAR)) != 0;
            if (queued) {
                // 6. Queued: cut at one plane by the queue operation, or whole.
                if (crosses)
                    (r.*kDefer)(camera, material, nullptr);
                else
                    QueueWholeFace<Attrs>(r, face, material, 0, r.m_objectParam, r.m_vertices, r.m_polygons);
            } else if (crosses) {
                // 5. Cut at the near and far planes and drawn.
                (r.*kClip)(camera);
            } else {
                // 4. Drawn whole: texture pair, colour, then the position, which moves on.
                g_pRasterVertexEnd = g_RasterVertex;
                for (int k = 0; k < 3; ++k) {
                    if constexpr ((Attrs & POLY_UV0) != 0) {
                        g_pRasterVertexEnd->u = r.m_stageCoords[0][k].u;
                        g_pRasterVertexEnd->v = r.m_stageCoords[0][k].v;
                    }
                    if constexpr ((Attrs & POLY_DIFFUSE) != 0)
                        C3DRenderer::SetRasterVertexColor(UnpackARGB(diffuse[face.colours[k]]));
                    C3DRenderer::EmitRasterVertex(screen[face.positions[k]]);
                }
                r.FlushRasterPolygon();
            }
        }
        // A group drawn now releases its texture, also when it had no face.
        if (!queued)
            UnbindMaterialTexture(rasterizer, material);
    }
}

template <uint32_t Mode> void DrawSoftMode(C3DRenderer& r, const C3DCamera& camera, const C3DMesh& mesh)
{
    static_assert(Mode == kPipeDrawModeMask || DrawModeRowIndex(Mode) + 1 < kDrawModeRows.size(),
        "a draw mode of the table");
    DrawSoftRow<DrawModeRowIndex(Mode)>(r, camera, mesh);
}

} // namespace

void C3DRenderer::DrawSoftGeneric(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<kPipeDrawModeMask>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftDiffuse(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_DIFFUSE>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftSpecular(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_SPECULAR>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftDiffuseSpecular(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_DIFFUSE | PIPE_SPECULAR>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftTex1(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_TEXTURE0>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftDiffuseTex1(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_DIFFUSE | PIPE_TEXTURE0>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftSpecularTex1(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_SPECULAR | PIPE_TEXTURE0>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftDiffuseSpecularTex1(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_DIFFUSE | PIPE_SPECULAR | PIPE_TEXTURE0>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftTex2(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_TEXTURE0 | PIPE_TEXTURE1>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftDiffuseTex2(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_DIFFUSE | PIPE_TEXTURE0 | PIPE_TEXTURE1>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftSpecularTex2(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_SPECULAR | PIPE_TEXTURE0 | PIPE_TEXTURE1>(*this, camera, mesh);
}

void C3DRenderer::DrawSoftDiffuseSpecularTex2(const C3DCamera& camera, const C3DMesh& mesh)
{
    DrawSoftMode<PIPE_DIFFUSE | PIPE_SPECULAR | PIPE_TEXTURE0 | PIPE_TEXTURE1>(*this, camera, mesh);
}
