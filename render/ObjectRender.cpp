// Object rendering: the sequence that prepares one object (transform and
// rejection, face materials, texture coordinates, colours, fog) and hands it to
// the draw variant of its draw mode on the software or the Direct3D path
// (render/DrawModeTable.h).
#include "math3d/Frame.h"
#include "render/DrawModeTable.h"
#include "render/Mesh.h"
#include "render/Renderer.h"

#include <algorithm>

namespace {

// The caller's bits of the flag word; the lower ones are built for each object.
constexpr uint32_t kCallerBits = 0xFFF00000;
// What a mesh with MESH_OBJECT_BIT adds.
constexpr uint32_t kObjectBitFlags = PIPE_TWO_FRAMES | PIPE_CAMERA_SPACE;

} // namespace

std::span<const C3DDrawModeRow> C3DRenderer::DrawModeRows()
{
    return kDrawModeRows;
}

const C3DDrawModeRow& C3DRenderer::DrawModeRow(uint32_t flags)
{
    return kDrawModeRows[DrawModeRowIndex(PipeDrawMode(flags))];
}

// Queue and copies are emptied together because a queued record can point at a material copy;
// clearing the copies alone would leave that pointer dangling.
void C3DRenderer::BeginFrame()
{
    ClearPolygons();
    m_materialCopies.clear();
}

void C3DRenderer::RenderSoftware(
    const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags, uint32_t tag)
{
    RenderObject(camera, frame, mesh, flags, tag, false);
}

void C3DRenderer::RenderDirect3D(
    const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags)
{
    RenderObject(camera, frame, mesh, flags, 0, true);
}

// The order matters: steps add bits to the flag word that later steps read, and the finished word
// picks the draw variant. A rejected object skips straight to the clean-up.
void C3DRenderer::RenderObject(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
    uint32_t flags, uint32_t tag, bool hardware)
{
    m_objectParam = tag;
    // Projection mode bits 1 and 2 move to flag bits 9 and 10: mode 2 gives 0x200 and mode 4 gives
    // 0x400, both within the draw-mode mask 0x60EFF.
    uint32_t word = (flags & kCallerBits) | ((mesh.renderFlags & MESH_OBJECT_BIT) ? kObjectBitFlags : 0)
        | ((uint32_t(camera.GetProjectionMode()) & 6) << 8);
    // Without lights the lighting branch below is skipped, and the object falls back to preset
    // colours if it has them.
    if (m_lights.empty())
        word &= ~(PIPE_LIGHTING | PIPE_SPECULAR_LIGHTING);

    TransformVertices(camera, frame, mesh, word);
    if ((m_clipIntersection & CLIP_PLANES) == 0) {
        BuildFaceMaterials(mesh);
        word |= SetupTexCoords(camera, frame, mesh, word);
    }
    if ((m_clipIntersection & CLIP_PLANES) == 0) {
        if (mesh.renderFlags & MESH_RENDER_VERTICES) {
            // Preset colours are selected first; with lighting on, LightDiffuse's result then
            // takes over m_currentDiffuse, otherwise the preset stays and sets PIPE_DIFFUSE.
            if (m_diffuseSource != kPipeUnset) {
                word |= UsePresetDiffuse(camera, frame, mesh, word);
                m_currentDiffuse = m_diffuse.data();
            }
            if (word & PIPE_LIGHTING) {
                StartTiming(TIMING_LIGHTING);
                SetupLights(camera, frame, mesh, word);
                if (word & PIPE_SPECULAR_LIGHTING) {
                    m_currentSpecular = LightSpecular(camera, frame, mesh, word);
                    word |= PIPE_SPECULAR;
                }
                m_currentDiffuse = LightDiffuse(camera, frame, mesh, word);
                word |= PIPE_DIFFUSE;
                StopTiming(TIMING_LIGHTING);
            } else if (m_currentDiffuse) {
                word |= PIPE_DIFFUSE;
            } else if (word & PIPE_PRESET_DIFFUSE) {
                m_currentDiffuse = m_diffuse.data();
                word |= PIPE_DIFFUSE;
            }
            if (m_fogSetting != kPipeUnset)
                word |= ComputeFog(camera, frame, mesh, word);
        }
        m_objectFlags = word;
        // DrawDirect3D times itself, so only the software call is timed here.
        if (hardware) {
            DrawDirect3D(camera, mesh, word);
        } else {
            StartTiming(TIMING_DRAW);
            (this->*DrawModeRow(word).soft)(camera, mesh);
            StopTiming(TIMING_DRAW);
        }
    }
    // The clean-up also runs for rejected objects, so one object's overrides and parameter do not
    // reach the next.
    m_objectParam = 0;
    EndObject();
    m_overrideMaterial = nullptr;
    m_overrideGroupMaterials = nullptr;
    m_drawMaterial = nullptr;
    m_drawFaceMaterials = nullptr;
}

void C3DRenderer::BuildFaceMaterials(const C3DMesh& mesh)
{
    m_groupMaterials.clear();
    const size_t groups = std::max(mesh.groupFaceCounts.size(), mesh.groupMaterials.size());
    for (size_t g = 0; g < groups; ++g) {
        // A single override wins over the override list, which wins over the mesh's own materials.
        // Three face counts with two mesh materials and no override give both materials, a null
        // for group 2, then the closing null.
        C3DMaterial* material = m_overrideMaterial ? m_overrideMaterial
            : m_overrideGroupMaterials             ? m_overrideGroupMaterials[g]
            : g < mesh.groupMaterials.size()       ? mesh.groupMaterials[g]
                                                   : nullptr;
        // The copy is taken after the overrides are resolved, so an override material with this
        // flag is copied too, once for each group.
        if (material && (material->flags & MATERIAL_FRAME_COPY))
            material = &m_materialCopies.emplace_back(*material);
        m_groupMaterials.push_back(material);
    }
    m_groupMaterials.push_back(nullptr);
}

void C3DRenderer::DrawDirect3D(const C3DCamera& camera, const C3DMesh& mesh, uint32_t flags)
{
    StartTiming(TIMING_DRAW);
    (this->*DrawModeRow(flags).d3d)(camera, mesh);
    StopTiming(TIMING_DRAW);
    m_objectParam = 0;
}
