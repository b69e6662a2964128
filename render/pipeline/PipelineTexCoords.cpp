// What the draw variants need besides positions: the corner coordinates of the
// two texture stages, the owner's diffuse colours, fog in the specular alpha,
// and the camera-space shading normals that texturing and lighting share.
#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "math3d/Intersect.h"
#include "math3d/SqrtTable.h"
#include "math3d/Transform.h"
#include "render/Mesh.h"
#include "render/Object.h"
#include "render/pipeline/MeshCounts.h"
#include "render/pipeline/Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Planar coordinates: world units per texture span.
constexpr float kPlanarScale = 0.004f;
// A candidate axis of the face plane shorter than this (squared) is not used.
constexpr float kPlanarMinSquared = 0.001f;

// The touched mark of a shading-normal record: the bit pattern 1 in its fourth word.
constexpr uint32_t kNormalTouched = 1;

// The mark is compared as bits because the pattern 1 is a denormal float of about 1.4e-45, not
// 1.0f; a float comparison could treat it as zero when denormals are flushed.
bool Touched(const C3DVector4& record)
{
    uint32_t bits;
    std::memcpy(&bits, &record.w, 4);
    return bits == kNormalTouched;
}

// The fourth word is overwritten, not summed, so the mark reads the same after one face or after
// ten.
void AddToSlot(C3DVector4& record, const C3DVector& u)
{
    record.x += u.x;
    record.y += u.y;
    record.z += u.z;
    std::memcpy(&record.w, &kNormalTouched, 4);
}

C3DVector Xyz(const C3DVector4& v)
{
    return C3DVector(v.x, v.y, v.z);
}

// Mode 1: each corner of a drawn face gets its unit normal seen from the
// camera, `normalOf(corner)`, as ((x + 1) / 2, (y + 1) / 2).
template <class NormalOf>
void MapNormals(uint32_t faces, const uint8_t* codes, C3DVector2* out, NormalOf normalOf)
{
    for (uint32_t f = 0; f < faces; ++f) {
        // A hidden face's entries in the output keep whatever an earlier call left there, so a
        // reader has to test the face code first.
        if (codes[f] & FACE_HIDDEN)
            continue;
        for (uint32_t c = 3 * f; c < 3 * f + 3; ++c) {
            const C3DVector n = normalOf(c);
            // A normal of (1, 0, 0) lands at (1, 0.5). One along the view axis lands at the centre
            // (0.5, 0.5), and so does the zero vector the callers supply for a corner without a
            // valid normal.
            out[c] = C3DVector2((n.x + 1.0f) * 0.5f, (n.y + 1.0f) * 0.5f);
        }
    }
}

// Where a face's corners project for the planar kinds of coordinates: corner P
// gets offset + ((P - origin) . a x k, (P - origin) . b x k).
struct CFaceAxes {
    C3DVector origin, a, b;
    float k = 0.0f;
};

// Each drawn face's corners by the axes `axesOf(f, plane, axes)` gives; a face
// it returns false for becomes hidden.
template <class AxesOf>
void ProjectOnFaces(const C3DMesh& mesh, uint32_t faces, uint8_t* codes, const C3DVector2& offset,
    C3DVector2* out, AxesOf axesOf)
{
    const uint16_t* corners = mesh.corners.data();
    const C3DVector* positions = mesh.positions.data();
    for (uint32_t f = 0; f < faces; ++f) {
        if (codes[f] & FACE_HIDDEN)
            continue;
        CFaceAxes axes;
        if (!axesOf(f, mesh.facePlanes[f], axes)) {
            // This assignment drops the other bits of the code. The array is the one the pipeline
            // currently reads, so a face rejected for stage 0 is also skipped when stage 1 is
            // generated.
            codes[f] = FACE_HIDDEN;
            continue;
        }
        for (uint32_t c = 3 * f; c < 3 * f + 3; ++c) {
            const C3DVector d = positions[corners[c]] - axes.origin;
            out[c] = C3DVector2(
                offset.u + DotProduct(d, axes.a) * axes.k, offset.v + DotProduct(d, axes.b) * axes.k);
        }
    }
}

} // namespace

// --- Settings ---------------------------------------------------------------------

void C3DPipeline::SetTexGenMode(uint32_t stage, uint32_t mode)
{
    if (stage < 2)
        m_texGenMode[stage] = mode;
}

void C3DPipeline::SetTexSource(uint32_t stage, const C3DVector2* coords)
{
    // Only the pointer is kept, so the array must stay alive until the coordinates are used: mode
    // 0 hands it on as it is. Null falls back to the mesh's own coordinates.
    if (stage < 2)
        m_texSource[stage] = coords;
}

void C3DPipeline::SetTexOffset(uint32_t stage, const C3DVector2& offset)
{
    // The offset counts in modes 2 and 8; the planar mode 16 passes a fresh one instead.
    if (stage < 2)
        m_texOffset[stage] = offset;
}

void C3DPipeline::SetTexScale(uint32_t stage, const C3DVector2& scale)
{
    // Mode 2 multiplies by both components, while mode 8 reads u alone, as the radius of the
    // light's sphere.
    if (stage < 2)
        m_texScale[stage] = scale;
}

void C3DPipeline::SetFogValues(float nearValue, float farValue, float scale)
{
    // Both limits are compared with the fourth value of a screen point, which is larger nearer the
    // camera, so the near value has to be the greater. To span the whole byte the scale is 255 /
    // (near - far).
    m_fogNear = nearValue;
    m_fogFar = farValue;
    m_fogScale = scale;
}

// --- Texture coordinates ----------------------------------------------------------

uint32_t C3DPipeline::SetupTexCoords(
    const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags)
{
    StartTiming(TIMING_TEXCOORDS);
    // Without a face-code array chosen beforehand the pipeline's own serves, and the pointer stays
    // set for whatever runs after this.
    if (!m_currentFaceCodes)
        m_currentFaceCodes = m_faceCodes.data();
    // The mesh's own coordinates serve when it holds one for every corner.
    const bool meshCoords = (mesh.renderFlags & MESH_TEXTURE_COORDS)
        && mesh.textureCoordinates.size() >= size_t(MeshFaceCount(mesh, false)) * 3;
    // Bit s stands for stage s, so 3 means that both stages have coordinates and 0 that neither
    // has.
    uint32_t mask = 0;
    for (uint32_t s = 0; s < 2; ++s) {
        // A source set by the owner wins over the mesh's coordinates. It can still be null here,
        // and then mode 0 leaves the stage off.
        const C3DVector2* source = m_texSource[s];
        if (!source && meshCoords)
            source = mesh.textureCoordinates.data();
        const C3DVector2* coords = nullptr;
        switch (m_texGenMode[s]) {
        case 0:
            coords = source;
            break;
        case 1:
            coords = NormalCoords(camera, frame, mesh, flags, s);
            break;
        case 2:
            // Nothing to scale: the stage is off.
            coords = source ? ScaledCoords(mesh, source, s) : nullptr;
            break;
        case 8:
            coords = LightSpotCoords(frame, mesh, s);
            break;
        case 16:
            coords = PlanarCoords(mesh, s);
            break;
        default:
            break;
        }
        // Null is stored too, so a stage that is off does not keep the pointer of the previous
        // mesh.
        m_stageCoords[s] = coords;
        if (coords)
            mask |= 1u << s;
    }
    StopTiming(TIMING_TEXCOORDS);
    return mask;
}

const C3DVector2* C3DPipeline::NormalCoords(
    const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags, uint32_t stage)
{
    C3DVector2* out = m_generatedCoords[stage].data();
    const uint32_t faces = std::min(MeshFaceCount(mesh, false), m_faceCapacity);
    // In camera space the normals are averaged anew from the face normals and indexed by normal
    // slot. Otherwise the mesh's stored normals are rotated and indexed by render vertex. The two
    // index arrays are not interchangeable.
    if (flags & PIPE_CAMERA_SPACE) {
        RebuildNormals(camera, mesh, flags);
        const size_t slots = std::min<size_t>(mesh.normalCount, m_shadingCapacity);
        const size_t corners = std::min<size_t>(size_t(faces) * 3, mesh.cornerNormalIndices.size());
        MapNormals(faces, m_currentFaceCodes, out, [&](uint32_t c) {
            // A corner past the index array gets `slots`, which fails the range test on the next
            // line and so yields the zero normal.
            const size_t j = c < corners ? mesh.cornerNormalIndices[c] : slots;
            return j < slots ? Xyz(m_shadingNormals[j]) : C3DVector();
        });
        return out;
    }
    // Normals are directions, so only the rotation between the two frames applies and no
    // translation.
    const C3DTransform rotation(camera.GetFrame(), frame, TRANSFORM_ROTATION);
    const uint32_t shading = MeshShadingCount(mesh);
    // Clearing keeps the vector's storage for the next mesh. Rotating once per shading vertex
    // spares repeating the product for each corner that shares it.
    m_normalScratch.clear();
    m_normalScratch.reserve(shading);
    for (uint32_t i = 0; i < shading; ++i)
        m_normalScratch.push_back(rotation.rotation * Xyz(mesh.normals[i]));
    const size_t corners = std::min<size_t>(size_t(faces) * 3, mesh.cornerRenderVertices.size());
    MapNormals(faces, m_currentFaceCodes, out, [&](uint32_t c) {
        const size_t i = c < corners ? mesh.cornerRenderVertices[c] : shading;
        return i < shading ? m_normalScratch[i] : C3DVector();
    });
    return out;
}

// The source must hold three pairs for each drawn face, and it is read without a length check.
// With offset 0.5 and scale 2, a source value of 0.25 becomes 1.0.
const C3DVector2* C3DPipeline::ScaledCoords(const C3DMesh& mesh, const C3DVector2* source, uint32_t stage)
{
    C3DVector2* out = m_generatedCoords[stage].data();
    const uint32_t faces = std::min(MeshFaceCount(mesh, false), m_faceCapacity);
    const C3DVector2 offset = m_texOffset[stage], scale = m_texScale[stage];
    for (uint32_t f = 0; f < faces; ++f) {
        if (m_currentFaceCodes[f] & FACE_HIDDEN)
            continue;
        for (uint32_t c = 3 * f; c < 3 * f + 3; ++c)
            out[c] = C3DVector2(offset.u + scale.u * source[c].u, offset.v + scale.v * source[c].v);
    }
    return out;
}

const C3DVector2* C3DPipeline::LightSpotCoords(const C3DFrame& frame, const C3DMesh& mesh, uint32_t stage)
{
    C3DVector2* out = m_generatedCoords[stage].data();
    // Only the first light of the list casts the spot.
    const C3DLight* light = m_lights.empty() ? nullptr : m_lights.front();
    if (!light) {
        // With no light nothing is projected and the clip intersection takes the plane bits. The
        // buffer returned is still not null, so the stage's bit is set in the mask.
        m_clipIntersection = CLIP_PLANES;
        return out;
    }
    const float radius = m_texScale[stage].u;
    // The world position is read on the next line, so it has to be brought up to date first. It is
    // then taken into the mesh's frame, where planes and positions can be used untransformed.
    light->frame.UpdateWorld();
    const C3DVector l = frame.PointFromWorld(light->frame.m_WorldPosition);
    // This coarse test takes twice the radius, whereas each face below is tested against the
    // radius itself; a mesh can pass here and still have all its faces hidden.
    if (!SpheresIntersect(l, 2.0f * radius, mesh.bounds.centre, mesh.bounds.radius)) {
        m_clipIntersection = CLIP_PLANES;
        return out;
    }
    const uint16_t* corners = mesh.corners.data();
    const C3DVector* positions = mesh.positions.data();
    ProjectOnFaces(mesh, std::min(MeshFaceCount(mesh, true), m_faceCapacity), m_currentFaceCodes,
        m_texOffset[stage], out, [&](uint32_t f, const C3DPlane& plane, CFaceAxes& axes) {
            const float dist = DotProduct(l, plane.normal) - plane.distance;
            // This is the radius of the circle in which the sphere cuts the face's plane: radius 5
            // at distance 3 gives 4. The comparison comes first so that the root never sees a
            // negative number.
            const float r = std::abs(dist) < radius ? FastSqrt(radius * radius - dist * dist) : 0.0f;
            // A face the light's sphere does not reach, or only touches, is not lit.
            if (!(r > 0.0f))
                return false;
            // The disc about the light's foot point, t from corner 0 to corner 1.
            axes.origin = l - plane.normal * dist;
            // Half a texture span covers the circle's radius. With r = 4, k is 0.125 and a corner
            // 4 units from the foot point lies 0.5 from the offset, so an offset of 0.5 fits the
            // disc to the range 0 to 1.
            axes.k = 0.5f / r;
            axes.a = FastNormalize(positions[corners[3 * f + 1]] - positions[corners[3 * f]]);
            // The second axis is perpendicular to the edge and lies in the face's plane, so the
            // disc is not skewed.
            axes.b = CrossProduct(axes.a, plane.normal);
            return true;
        });
    return out;
}

const C3DVector2* C3DPipeline::PlanarCoords(const C3DMesh& mesh, uint32_t stage)
{
    C3DVector2* out = m_generatedCoords[stage].data();
    ProjectOnFaces(mesh, std::min(MeshFaceCount(mesh, true), m_faceCapacity), m_currentFaceCodes,
        C3DVector2(), out, [](uint32_t, const C3DPlane& plane, CFaceAxes& axes) {
            const C3DVector n = plane.normal;
            // Each candidate has a zero dot product with the normal and so lies in the plane. For
            // a normal of (0, 0, 1) this one vanishes and the next gives (-1, 0, 0).
            axes.a = C3DVector(n.y, -n.x, 0.0f);
            if (axes.a.SquaredLength() < kPlanarMinSquared)
                axes.a = C3DVector(-n.z, 0.0f, n.x);
            if (axes.a.SquaredLength() < kPlanarMinSquared)
                axes.a = C3DVector(0.0f, n.z, -n.y);
            axes.b = CrossProduct(n, axes.a);
            // The axes are not normalised, so their length also scales the result. For a normal of
            // (1, 0, 0) the first axis is (0, -1, 0), and a corner at y = 250 gets u = -1.
            axes.k = kPlanarScale;
            return true;
        });
    return out;
}

// --- Colour sources ---------------------------------------------------------------

uint32_t C3DPipeline::UsePresetDiffuse(const C3DCamera&, const C3DFrame&, const C3DMesh&, uint32_t)
{
    // Nothing is computed or written: the returned flag only announces colours that are already in
    // place, and other sources give no flag.
    return m_diffuseSource == 1 ? uint32_t(PIPE_DIFFUSE) : 0u;
}

uint32_t C3DPipeline::ComputeFog(const C3DCamera&, const C3DFrame&, const C3DMesh& mesh, uint32_t)
{
    if (m_fogSetting != 1 && m_fogSetting != 2)
        return 0;
    const uint32_t shading = std::min(MeshShadingCount(mesh), m_shadingCapacity);
    uint32_t* out = m_specular.data();
    if (m_fogSetting == 2) {
        // Setting 2 means no fog at all: alpha 255, with the colour bits full as well.
        std::fill_n(out, shading, 0xFFFFFFFFu);
    } else {
        const uint32_t vertices = std::min(MeshVertexCount(mesh), m_vertexCapacity);
        for (uint32_t i = 0; i < shading; ++i) {
            const uint32_t p = mesh.renderVertexPositions[i];
            // A render vertex whose position lies outside the transformed range counts as beyond
            // the far plane and gets full fog, so neither array is read out of bounds.
            const uint8_t code = p < vertices ? m_clipCodes[p] : uint8_t(CLIP_FAR);
            uint32_t alpha;
            // Vertices beyond a plane take their alpha from the code alone, without reading a
            // screen point. The near bit is tested first and wins if both are set.
            if (code & CLIP_NEAR) {
                alpha = 255;
            } else if (code & CLIP_FAR) {
                alpha = 0;
            } else {
                const float r = m_screen[p].w;
                if (r < m_fogFar) {
                    alpha = 0;
                } else if (!(r < m_fogNear)) {
                    alpha = 255;
                } else {
                    // Steps past the byte's range end at full fog or none.
                    const float n = (m_fogNear - r) * m_fogScale;
                    alpha = n >= 255.0f ? 0 : n > 0.0f ? 255 - uint32_t(n) : 255;
                }
            }
            out[i] = alpha << 24;
        }
    }
    m_currentSpecular = out;
    return PIPE_SPECULAR;
}

// --- Camera-space normals ---------------------------------------------------------

void C3DPipeline::RebuildNormals(const C3DCamera& camera, const C3DMesh& mesh, uint32_t flags)
{
    const C3DStageRow* row
        = SelectStageRoutine(EPipeEntry::Vertices, EPipeStage::Normals, flags, KernelFamily(m_features));
    // Without a matching routine the shading normals stay as they were.
    if (!row)
        return;
    C3DStageCall call { camera, nullptr, {}, mesh, flags };
    StartTiming(TIMING_NORMALS);
    row->routine(*this, call);
    StopTiming(TIMING_NORMALS);
}

void C3DPipeline::BuildVertexNormals(const C3DMesh& mesh)
{
    const uint32_t slots = std::min(mesh.normalCount, m_shadingCapacity);
    C3DVector4* records = m_shadingNormals.data();
    // Sums and marks are both cleared here, since the loop below only adds.
    std::fill_n(records, slots, C3DVector4());
    const uint32_t faces = std::min(
        { MeshFaceCount(mesh, false), m_faceCapacity, uint32_t(mesh.cornerNormalIndices.size() / 3) });
    const uint32_t vertices = std::min(MeshVertexCount(mesh), m_vertexCapacity);
    const uint16_t* corners = mesh.corners.data();
    const uint16_t* slotOf = mesh.cornerNormalIndices.data();
    for (uint32_t f = 0; f < faces; ++f) {
        // The test reads the pipeline's own face codes, not the current array that the coordinate
        // generators may have been given.
        const bool hidden = (m_faceCodes[f] & FACE_HIDDEN) != 0;
        bool unitDone = false;
        C3DVector u;
        for (uint32_t c = 3 * f; c < 3 * f + 3; ++c) {
            // A hidden face still shapes the normals of its used corners.
            if (hidden && !(corners[c] < vertices && (m_clipCodes[corners[c]] & CLIP_USED)))
                continue;
            if (!unitDone) {
                const C3DVector n = Xyz(m_faceNormals[f]);
                // Each face normal is brought to unit length before it is added, so a large face
                // weighs no more than a small one. This happens at most once per face, and not at
                // all when no corner needs it.
                u = n * FastInvSqrt(n.SquaredLength());
                unitDone = true;
            }
            if (slotOf[c] < slots)
                AddToSlot(records[slotOf[c]], u);
        }
    }
    for (uint32_t j = 0; j < slots; ++j) {
        // An untouched slot holds a zero sum, which has no inverse root, so it stays zero. For a
        // touched one, (1, 0, 0) plus (0, 1, 0) gives (1, 1, 0), scaled by about 0.707 to unit
        // length.
        if (!Touched(records[j]))
            continue;
        const float s = FastInvSqrt(
            records[j].x * records[j].x + records[j].y * records[j].y + records[j].z * records[j].z);
        records[j].x *= s;
        records[j].y *= s;
        records[j].z *= s;
    }
}
