// The drawing frame of the draw variants, written once for both paths and
// instantiated per draw mode over the attributes it carries (the POLY_ bits)
// and a path: the software rasteriser (render/soft/SoftDraw.cpp) or the
// Direct3D quad batch (render/d3d/D3DDraw.cpp).
//
// The frame walks the object's faces group by group. The path applies each
// group's material and answers whether the group is drawn now or queued; each
// face is then skipped (face code 0x40), drawn whole or cut at the near and far
// planes by the path, or queued: whole through QueueWholeFace with the path's
// second key, or cut at one plane by the path's queue clipper. After every face,
// whatever became of it, the face-code, position-index, colour-index and
// texture-coordinate cursors move on by one face, so that they stand after the
// object's last face when the variant returns. The path ends each group (the
// software path releases its texture, the Direct3D path flushes the batch).
//
// A path provides:
//   bool BeginGroup(C3DMaterial* material, uint32_t firstFace, uint32_t faces)
//       the group's set-up; true when its faces are queued;
//   bool BeforeFace(C3DMaterial* material, uint32_t face, bool queued)
//       a set-up again before a face where the path's second key changes;
//       answers whether the face is queued;
//   uintptr_t Second() const   the second key of the faces queued now;
//   void Whole(const uint8_t code)        the face at the cursor drawn now as it stands;
//   void Clip(const C3DCamera& camera)    the face at the cursor cut and drawn now;
//   void QueueCut(const C3DCamera& camera, C3DMaterial* material)
//       the face at the cursor cut at one plane and queued;
//   void EndGroup(C3DMaterial* material, bool queued).
#pragma once

#include "render/DeferredQueue.h"
#include "render/FaceClip.h"
#include "render/Mesh.h"
#include "render/Renderer.h"
#include "render/pipeline/MeshCounts.h"
#include "render/pipeline/PipelineFlags.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace drawframe {

// What the frame reads of the pipeline and the mesh for the attributes `Attrs`
// over `faces` faces: the first thing missing, or null when all is there.
template <uint32_t Attrs> const char* MissingInput(const C3DRenderer& r, const C3DMesh& mesh, uint32_t faces)
{
    if (!r.m_currentFaceCodes && r.m_faceCodes.size() < faces)
        return "pas de codes de faces";
    if ((Attrs & (POLY_DIFFUSE | POLY_SPECULAR)) != 0 && mesh.cornerRenderVertices.size() < size_t(faces) * 3)
        return "pas d'indices de couleurs";
    if ((Attrs & POLY_DIFFUSE) != 0 && !r.m_currentDiffuse)
        return "pas de couleurs diffuses";
    if ((Attrs & POLY_SPECULAR) != 0 && !r.m_currentSpecular)
        return "pas de couleurs speculaires";
    if ((Attrs & POLY_UV0) != 0 && !r.m_stageCoords[0])
        return "pas de coordonnees de texture";
    if ((Attrs & POLY_UV1) != 0 && !r.m_stageCoords[1])
        return "pas de coordonnees du second etage";
    return nullptr;
}

// The faces the corner list holds, within the pipeline's arrays.
inline uint32_t DrawnFaces(const C3DRenderer& r, const C3DMesh& mesh)
{
    return std::min(MeshFaceCount(mesh, false), r.m_faceCapacity);
}

template <uint32_t Attrs, class Path>
void DrawGroups(C3DRenderer& r, const C3DCamera& camera, const C3DMesh& mesh, uint32_t faces, Path& path)
{
    constexpr bool kColours = (Attrs & (POLY_DIFFUSE | POLY_SPECULAR)) != 0;

    // The cursors on the first face.
    C3DFaceCursor& face = r.m_face;
    face.positions = mesh.corners.data();
    face.colours = kColours ? mesh.cornerRenderVertices.data() : nullptr;
    face.code = r.m_currentFaceCodes ? r.m_currentFaceCodes : r.m_faceCodes.data();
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

    // The groups, in order; the group-material list ends with a null entry
    // that belongs to no group.
    const size_t materials = r.m_groupMaterials.empty() ? 0 : r.m_groupMaterials.size() - 1;
    uint32_t first = 0;
    for (size_t g = 0; g < mesh.groupFaceCounts.size(); ++g) {
        C3DMaterial* material = g < materials ? r.m_groupMaterials[g] : nullptr;
        const uint32_t n = std::min<uint32_t>(mesh.groupFaceCounts[g], faces - first);
        bool queued = path.BeginGroup(material, first, n);
        for (uint32_t f = first; f < first + n; ++f, step()) {
            queued = path.BeforeFace(material, f, queued);
            ++r.m_drawCounters[0];
            const uint8_t code = *face.code;
            if (code & FACE_HIDDEN)
                continue;
            ++r.m_drawCounters[1];
            if constexpr (kColours) {
                // Checked against the colour vertices where the mesh is built.
                assert(face.colours[0] < mesh.renderVertexCount && face.colours[1] < mesh.renderVertexCount
                    && face.colours[2] < mesh.renderVertexCount);
            }
            const bool crosses = (code & (CLIP_NEAR | CLIP_FAR)) != 0;
            if (queued) {
                if (crosses)
                    path.QueueCut(camera, material);
                else
                    QueueWholeFace<Attrs>(
                        r, face, material, path.Second(), r.m_objectParam, r.m_vertices, r.m_polygons);
            } else if (crosses) {
                path.Clip(camera);
            } else {
                path.Whole(code);
            }
        }
        path.EndGroup(material, queued);
        first += n;
    }
}

} // namespace drawframe
