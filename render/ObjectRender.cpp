// Object rendering: the sequence that prepares one object (transform and
// rejection, face materials, texture coordinates, colours, fog) and hands it to
// the draw variant of its draw mode on the software or the Direct3D path
// (render/DrawModeTable.h), and the Direct3D least draw form its rows hold
// until the variants of their modes exist.
#include "gfx2d/QuadBatch.h"
#include "log/Log.h"
#include "math3d/Frame.h"
#include "render/DrawModeTable.h"
#include "render/Mesh.h"
#include "render/RenderState.h"
#include "render/Renderer.h"
#include "render/pipeline/MeshCounts.h"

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

void C3DRenderer::RenderObject(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
    uint32_t flags, uint32_t tag, bool hardware)
{
    m_objectParam = tag;
    uint32_t word = (flags & kCallerBits) | ((mesh.renderFlags & MESH_OBJECT_BIT) ? kObjectBitFlags : 0)
        | ((uint32_t(camera.GetProjectionMode()) & 6) << 8);
    if (m_lights.empty())
        word &= ~(PIPE_LIGHTING | PIPE_SPECULAR_LIGHTING);

    TransformVertices(camera, frame, mesh, word);
    if ((m_clipIntersection & CLIP_PLANES) == 0) {
        BuildFaceMaterials(mesh);
        word |= SetupTexCoords(camera, frame, mesh, word);
    }
    if ((m_clipIntersection & CLIP_PLANES) == 0) {
        if (mesh.renderFlags & MESH_RENDER_VERTICES) {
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
        if (hardware) {
            DrawDirect3D(camera, mesh, word);
        } else {
            StartTiming(TIMING_DRAW);
            (this->*DrawModeRow(word).soft)(camera, mesh);
            StopTiming(TIMING_DRAW);
        }
    }
    m_objectParam = 0;
    EndObject();
    m_overrideMaterial = nullptr;
    m_overrideGroupMaterials = nullptr;
    m_drawMaterial = nullptr;
    m_drawGroupMaterials = nullptr;
}

void C3DRenderer::BuildFaceMaterials(const C3DMesh& mesh)
{
    m_groupMaterials.clear();
    const size_t groups = std::max(mesh.groupFaceCounts.size(), mesh.groupMaterials.size());
    for (size_t g = 0; g < groups; ++g) {
        C3DMaterial* material = m_overrideMaterial ? m_overrideMaterial
            : m_overrideGroupMaterials             ? m_overrideGroupMaterials[g]
            : g < mesh.groupMaterials.size()       ? mesh.groupMaterials[g]
                                                   : nullptr;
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

template <class Begin, class Face, class End>
void C3DRenderer::ForEachLeastFace(const C3DMesh& mesh, Begin begin, Face face, End end)
{
    const uint8_t* codes = m_currentFaceCodes ? m_currentFaceCodes : m_faceCodes.data();
    const uint32_t faces = std::min(MeshFaceCount(mesh, false), m_faceCapacity);
    const uint32_t vertices = std::min(MeshVertexCount(mesh), m_vertexCapacity);
    // The list ends with a null entry that belongs to no group.
    const size_t materials = m_groupMaterials.empty() ? 0 : m_groupMaterials.size() - 1;
    uint32_t first = 0;
    for (size_t g = 0; g < mesh.groupFaceCounts.size() && first < faces; ++g) {
        const uint32_t last = std::min(faces, first + mesh.groupFaceCounts[g]);
        C3DMaterial* material = g < materials ? m_groupMaterials[g] : nullptr;
        bool begun = false;
        for (uint32_t f = first; f < last; ++f) {
            const uint8_t code = codes[f];
            if (code & (FACE_HIDDEN | CLIP_NEAR | CLIP_FAR))
                continue;
            const uint16_t* corners = &mesh.corners[size_t(f) * 3];
            if (corners[0] >= vertices || corners[1] >= vertices || corners[2] >= vertices)
                continue;
            if (!begun) {
                begin(material);
                begun = true;
            }
            face(f, code);
        }
        if (begun)
            end(material);
        first = last;
    }
}

void C3DRenderer::DrawD3DLeast(const C3DCamera&, const C3DMesh& mesh)
{
    CQuadBatch* batch = HardTarget();
    CD3DRenderState* state = HardState();
    if (!batch || !state) {
        Log("Erreur ( C3DRenderer \\ DrawD3DLeast ) : pas de lot ou de bloc d'etats Direct3D, %s n'est pas "
            "dessine",
            mesh.name.c_str());
        return;
    }
    const C3DVector2* stage0 = m_stageCoords[0];
    ForEachLeastFace(
        mesh,
        [&](C3DMaterial* material) {
            if (batch->HasVertices())
                batch->FlushQuads();
            state->SetD3DMaterial(batch, material, 0, m_objectParam);
        },
        [&](uint32_t f, uint8_t code) {
            batch->BeginQuad();
            batch->m_stateFlags |= code & CLIP_PLANES;
            for (uint32_t k = 0; k < 3; ++k) {
                CQuadVertex* out = batch->m_write;
                out->diffuse = 0xFFFFFFFF;
                out->specular = 0;
                if (stage0) {
                    const C3DVector2& c = stage0[size_t(f) * 3 + k];
                    const float uv[2] = { c.u, c.v };
                    batch->SetVertexUV0(uv);
                }
                const C3DVector4& s = m_screen[mesh.corners[size_t(f) * 3 + k]];
                const float position[4] = { s.x, s.y, s.z, s.w };
                batch->EmitVertex(position);
            }
        },
        [&](C3DMaterial*) { batch->FlushQuads(); });
}
