/*
 * Sizes the pipeline's working arrays to a mesh, then takes the mesh through up to three stages,
 * each done by a routine chosen from the entry, the flags and the processor family. A transform
 * call grows the arrays first, because growing discards their contents. Stage one follows, and its
 * clip words decide whether stages two and three run. Last, the call settles which face codes
 * count as current, with or without the face mask. Lights, timings and per-object settings are
 * kept beside this path in the same object.
 */
#include "render/pipeline/Pipeline.h"

#include "math3d/Transform.h"
#include "platform/Clock.h"
#include "render/Mesh.h"
#include "render/kernels/VertexKernels.h"

#include <algorithm>

namespace {

// The capacity step of every array group.
constexpr uint32_t kCapacityStep = 2048;

// The capacity for a count: kept when the count fits, else the next multiple
// of the step strictly above the count.
uint32_t GrownCapacity(uint32_t count, uint32_t capacity)
{
    // The shift divides by the step of 2048: from capacity 0, a count of 2047 gives 2048 and a
    // count of 2048 gives 4096.
    return count > capacity ? ((count >> 11) + 1) * kCapacityStep : capacity;
}

// The smallest multiple of m at or above n.
uint32_t RoundUp(uint32_t n, uint32_t m)
{
    return (n + m - 1) / m * m;
}

// Old elements are not carried over, and pointers into the old storage dangle once the swapped-out
// list dies at the end of the call.
template <class T> void Rebuild(CAlignedList<T>& list, size_t count, const T& value)
{
    CAlignedList<T> fresh(count, value);
    list.swap(fresh);
}

} // namespace

C3DPipeline::C3DPipeline(uint32_t vertexCapacity, uint32_t faceCapacity, uint32_t lightCapacity)
    : m_features(CPUFeatures)
{
    if (KernelFamily(m_features) == EKernelFamily::Sse)
        InitSseTables();
    Resize(vertexCapacity, faceCapacity, vertexCapacity, lightCapacity);
    EndObject();
}

// Rebuilds just the groups whose capacity changes, so the others keep their contents. The
// capacities are stored last because the tests above compare against the old ones.
void C3DPipeline::Resize(uint32_t vertexCapacity, uint32_t faceCapacity, uint32_t shadingCapacity, uint32_t lightCapacity)
{
    if (vertexCapacity != m_vertexCapacity) {
        Rebuild(m_positions, vertexCapacity, C3DVector4());
        Rebuild(m_screen, vertexCapacity, C3DVector4());
        Rebuild(m_clipCodes, vertexCapacity, uint8_t(0));
    }
    if (faceCapacity != m_faceCapacity) {
        Rebuild(m_faceCodes, faceCapacity, uint8_t(0));
        Rebuild(m_maskedFaceCodes, faceCapacity, uint8_t(0));
        Rebuild(m_faceNormals, faceCapacity, C3DVector4(0.0f, 0.0f, 1.0f, 0.0f));
        for (CAlignedList<C3DVector2>& coords : m_generatedCoords)
            Rebuild(coords, size_t(faceCapacity) * 3, C3DVector2());
        // The current codes pointed into the arrays just replaced.
        m_currentFaceCodes = nullptr;
    }
    if (shadingCapacity != m_shadingCapacity) {
        // Current colours that were these arrays go with them.
        if (m_currentDiffuse == m_diffuse.data())
            m_currentDiffuse = nullptr;
        if (m_currentSpecular == m_specular.data())
            m_currentSpecular = nullptr;
        Rebuild(m_diffuse, shadingCapacity, uint32_t(0));
        Rebuild(m_specular, shadingCapacity, uint32_t(0));
        Rebuild(m_shadingNormals, shadingCapacity, C3DVector4());
    }
    if (lightCapacity != 0 && lightCapacity != m_lightCapacity)
        Rebuild(m_preparedLights, lightCapacity, C3DPreparedLight());
    m_vertexCapacity = vertexCapacity;
    m_faceCapacity = faceCapacity;
    m_shadingCapacity = shadingCapacity;
    m_lightCapacity = lightCapacity;
}

// Capacities never shrink here. Rounding comes before the comparison: 2045 vertices against a
// capacity of 2046 round up to 2048, so the array grows to 4096.
void C3DPipeline::ReserveForMesh(const C3DMesh& mesh)
{
    // The vector kernels write whole steps: eight vertices (and the record after
    // an odd last one), four faces.
    const uint32_t vertices = GrownCapacity(RoundUp(mesh.vertexCount, 8), m_vertexCapacity);
    const uint32_t faces = GrownCapacity(RoundUp(mesh.faceCount, 4), m_faceCapacity);
    // The colours and the shading normals share one capacity, so the larger count sizes them all.
    const uint32_t shading
        = GrownCapacity(std::max(mesh.renderVertexCount, mesh.normalCount), m_shadingCapacity);
    if (vertices != m_vertexCapacity || faces != m_faceCapacity || shading != m_shadingCapacity)
        Resize(vertices, faces, shading, m_lightCapacity);
}

void C3DPipeline::EndObject()
{
    m_currentDiffuse = nullptr;
    m_currentSpecular = nullptr;
    for (int stage = 0; stage < 2; ++stage) {
        m_texGenMode[stage] = 0;
        m_texSource[stage] = nullptr;
    }
    m_diffuseSource = kPipeUnset;
    m_fogSetting = kPipeUnset;
}

void C3DPipeline::AddLight(C3DLight* light)
{
    // A full list adds room for eight more prepared lights; the other capacities are passed
    // unchanged, so their arrays survive.
    if (m_lights.size() >= m_lightCapacity)
        Resize(m_vertexCapacity, m_faceCapacity, m_shadingCapacity, m_lightCapacity + 8);
    m_lights.push_back(light);
}

void C3DPipeline::RemoveLight(const C3DLight* light)
{
    // Removes every entry equal to the pointer, so a light added twice goes completely; an absent
    // one changes nothing.
    std::erase(m_lights, light);
}

void C3DPipeline::StartTiming(EPipeTiming record)
{
    m_timings[record].start = CWin32Clock::Global().Now();
}

void C3DPipeline::StopTiming(EPipeTiming record)
{
    // Adds to the running total, so each stop needs its own start; a second start of the same
    // record overwrites the first.
    m_timings[record].total += CWin32Clock::Global().Now() - m_timings[record].start;
}

void C3DPipeline::TransformVertices(
    const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags)
{
    ReserveForMesh(mesh);
    C3DStageCall call { camera, &frame, {}, mesh, flags };
    PrepareKernels(KernelFamily(m_features));
    ++m_transformCount;
    if (flags & PIPE_TRANSFORM)
        RunStages(EPipeEntry::Vertices, call);
    // Runs even when nothing was transformed, so the current codes are set again after a resize
    // cleared them.
    ApplyFaceMask(mesh, flags);
}

void C3DPipeline::TransformSegments(
    const C3DCamera& camera, std::span<const C3DFrame* const> frames, const C3DMesh& mesh, uint32_t flags)
{
    ReserveForMesh(mesh);
    C3DStageCall call { camera, nullptr, frames, mesh, flags };
    PrepareKernels(KernelFamily(m_features));
    if (flags & PIPE_TRANSFORM)
        RunStages(EPipeEntry::Segments, call);
    ApplyFaceMask(mesh, flags);
}

void C3DPipeline::RunStages(EPipeEntry entry, C3DStageCall& call)
{
    const EKernelFamily family = KernelFamily(m_features);
    const C3DStageRow* one = SelectStageRoutine(entry, EPipeStage::One, call.flags, family);
    if (!one) {
        // A word no stage-one routine serves leaves nothing transformed: the
        // object is rejected rather than drawn from an earlier object's arrays.
        m_clipUnion = 0;
        m_clipIntersection = CLIP_PLANES;
        return;
    }
    one->routine(*this, call);
    // A plane bit left in the intersection means all vertices lie outside that one plane, so
    // nothing can be seen.
    if (m_clipIntersection & CLIP_PLANES)
        return;
    const bool vertices = entry == EPipeEntry::Vertices;
    if (vertices)
        ++m_visibleObjects;
    // Set before the later stages are selected, so their choice can depend on it.
    if (m_clipUnion == 0)
        call.flags |= PIPE_INSIDE;
    // The culled and projected flags skip a stage for the vertex entry alone; segments ignore
    // both.
    if (!(vertices && (call.flags & PIPE_CULLED))) {
        if (const C3DStageRow* two = SelectStageRoutine(entry, EPipeStage::Two, call.flags, family)) {
            StartTiming(TIMING_STAGE_TWO);
            two->routine(*this, call);
            StopTiming(TIMING_STAGE_TWO);
        }
    }
    if (!(vertices && (call.flags & PIPE_PROJECTED))) {
        if (const C3DStageRow* three = SelectStageRoutine(entry, EPipeStage::Three, call.flags, family)) {
            StartTiming(TIMING_STAGE_THREE);
            three->routine(*this, call);
            StopTiming(TIMING_STAGE_THREE);
        }
    }
}

void C3DPipeline::ApplyFaceMask(const C3DMesh& mesh, uint32_t /*flags*/)
{
    if (!m_faceMask) {
        m_currentFaceCodes = m_faceCodes.data();
        return;
    }
    const uint32_t faces = std::min(mesh.faceCount, m_faceCapacity);
    // A mask byte of 0 hides the face: mask {1, 0} keeps the first code and replaces the second
    // with FACE_HIDDEN. The stage's own codes stay intact.
    for (uint32_t f = 0; f < faces; ++f)
        m_maskedFaceCodes[f] = m_faceMask[f] == 0 ? FACE_HIDDEN : m_faceCodes[f];
    m_currentFaceCodes = m_maskedFaceCodes.data();
    // The mask serves one call and must be set again for the next object.
    m_faceMask = nullptr;
}
