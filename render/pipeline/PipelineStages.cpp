// The portable routines of the three transform stages: camera-space positions
// and clip codes, face culling, projection of the used vertices. The processor
// kernels fill the same arrays with the same meaning.
#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "math3d/Transform.h"
#include "render/Mesh.h"
#include "render/pipeline/MeshCounts.h"
#include "render/pipeline/Pipeline.h"

#include <algorithm>

namespace {

// The object-to-camera map unpacked, so that the vertex loops inline it.
struct CAffine {
    // Row r holds the coefficients of output component r, and t is added after the rotation.
    float m[3][3];
    float t[3];

    explicit CAffine(const C3DTransform& transform)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = transform.rotation.m[r][c];
        t[0] = transform.translation.x;
        t[1] = transform.translation.y;
        t[2] = transform.translation.z;
    }
    C3DVector operator()(const C3DVector& p) const
    {
        // With an identity matrix and t = (0, 0, 5), the point (1, 2, 3) becomes (1, 2, 8).
        return C3DVector(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + t[0],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + t[1],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + t[2]);
    }
};

// For any other mode the stage-one routines skip ClipLoop, and the positions and codes it would
// write keep their earlier contents.
bool ClipsByMode(int32_t mode)
{
    return mode == CAMERA_PERSPECTIVE || mode == CAMERA_NORMALISED || mode == CAMERA_EYE_FAR;
}

// Transforms vertices [first, end) with the transform `of` gives each, writes
// their positions and clip codes and folds the codes into union and
// intersection; the mode is 1, 2 or 4.
template <class TransformOf>
void ClipLoop(const C3DCamera& camera, int32_t mode, const C3DVector* in, uint32_t first, uint32_t end,
    C3DVector4* positions, uint8_t* codes, uint32_t& unionCode, uint32_t& intersection, TransformOf of)
{
    // The folds start from the incoming values, so TransformClipSegments can call this once per
    // segment and accumulate over the mesh. Working in locals also spares a reload after each
    // store through codes, a byte pointer that may alias the references.
    uint32_t u = unionCode, n = intersection;
    if (mode == CAMERA_PERSPECTIVE) {
        // Perspective fetches the clip window once, ahead of the loop; the other modes go through
        // camera.ClipPoint for each vertex.
        const C3DCamera::CClipWindow window = camera.ClipWindow();
        for (uint32_t i = first; i < end; ++i) {
            const C3DVector p = of(i)(in[i]);
            const uint32_t code = window.Code(p);
            positions[i] = C3DVector4(p.x, p.y, p.z, 0.0f);
            codes[i] = uint8_t(code);
            // Starting from 0 and all ones, codes 1 and 3 fold to union 3 and intersection 1. A
            // plane bit left in the intersection means all folded vertices lie beyond that plane,
            // while a union of 0 means none of them is beyond any.
            u |= code;
            n &= code;
        }
    } else {
        for (uint32_t i = first; i < end; ++i) {
            const C3DVector p = of(i)(in[i]);
            const uint32_t code = camera.ClipPoint(p);
            positions[i] = C3DVector4(p.x, p.y, p.z, 0.0f);
            codes[i] = uint8_t(code);
            u |= code;
            n &= code;
        }
    }
    unionCode = u;
    intersection = n;
}

// The face loop of every culling routine: `hidden(f, a, b, c)` is true for a
// back-facing (or edge-on) face. Inside: every vertex is inside, so a visible
// face gets code 0 and its corners the used mark alone; otherwise a face whose
// corners all lie beyond one plane is hidden too, a visible face gets the OR of
// its corners' codes and its corners the used mark.
template <bool Inside, class Hidden>
void CullLoop(const C3DMesh& mesh, uint32_t faces, uint8_t* clip, uint8_t* faceCodes, Hidden hidden)
{
    const uint16_t* corners = mesh.corners.data();
    for (uint32_t f = 0; f < faces; ++f) {
        // Three consecutive indices form a face, so face 2 reads corners 6, 7 and 8.
        const uint16_t a = corners[3 * f], b = corners[3 * f + 1], c = corners[3 * f + 2];
        // Leaving before the marks are set matters: a vertex used by hidden faces alone never gets
        // CLIP_USED, and ProjectLoop then skips it.
        if (hidden(f, a, b, c)) {
            faceCodes[f] = FACE_HIDDEN;
            continue;
        }
        if constexpr (Inside) {
            faceCodes[f] = 0;
            // Plain assignment replaces the old code, which loses nothing as long as the caller
            // has established that no vertex is clipped.
            clip[a] = clip[b] = clip[c] = CLIP_USED;
        } else {
            const uint8_t ca = clip[a], cb = clip[b], cc = clip[c];
            // Corners may already carry CLIP_USED from an earlier face. Without the CLIP_PLANES
            // mask, three such corners would share that bit and the face would be hidden by
            // mistake.
            if (ca & cb & cc & CLIP_PLANES) {
                faceCodes[f] = FACE_HIDDEN;
                continue;
            }
            // The OR is not masked, so the face code can also carry CLIP_USED from a corner that
            // an earlier face marked.
            faceCodes[f] = uint8_t(ca | cb | cc);
            clip[a] = uint8_t(ca | CLIP_USED);
            clip[b] = uint8_t(clip[b] | CLIP_USED);
            clip[c] = uint8_t(clip[c] | CLIP_USED);
        }
    }
}

// Object space: hidden when the point lies on or behind the face's plane.
template <bool Inside>
void CullAgainstPoint(const C3DMesh& mesh, uint32_t faces, uint8_t* clip, uint8_t* faceCodes, const C3DVector& eye)
{
    const C3DPlane* planes = mesh.facePlanes.data();
    CullLoop<Inside>(mesh, faces, clip, faceCodes, [&](uint32_t f, uint16_t, uint16_t, uint16_t) {
        // Points on the plane satisfy normal · x = distance. For normal (0, 0, 1) and distance 5,
        // an eye at z = 10 gives -5 and the face is visible; an eye at z = 5 gives 0, edge-on, and
        // it is hidden.
        return planes[f].distance - DotProduct(planes[f].normal, eye) >= 0.0f;
    });
}

// Camera space: the face normal from the camera-space corners, stored, then
// `facing(n, P0)` >= 0 hides the face.
template <bool Inside, class Facing>
void CullByNormal(const C3DMesh& mesh, uint32_t faces, uint8_t* clip, uint8_t* faceCodes,
    const C3DVector4* positions, C3DVector4* normals, Facing facing)
{
    CullLoop<Inside>(mesh, faces, clip, faceCodes, [&](uint32_t f, uint16_t a, uint16_t b, uint16_t c) {
        const C3DVector p0(positions[a].x, positions[a].y, positions[a].z);
        const C3DVector p1(positions[b].x, positions[b].y, positions[b].z);
        const C3DVector p2(positions[c].x, positions[c].y, positions[c].z);
        // The corner order decides the sign. Corners (0, 0, 5), (0, 1, 5) and (1, 0, 5) give the
        // normal (0, 0, -1), which points back at an eye in the origin. The length is not
        // normalised, because the facing test needs the sign alone.
        const C3DVector n = CrossProduct(p1 - p0, p2 - p0);
        // Stored before the test, so hidden faces get a normal as well.
        normals[f] = C3DVector4(n.x, n.y, n.z, 0.0f);
        return facing(n, p0) >= 0.0f;
    });
}

} // namespace

// --- Stage one ------------------------------------------------------------------

void C3DPipeline::StartClipCodes()
{
    // All ones and zero are the neutral starts for the AND and OR folds; if no vertex is folded,
    // both values stay as set here.
    m_clipIntersection = 0xFFFFFFFFu;
    m_clipUnion = 0;
}

void C3DPipeline::TransformClip(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags)
{
    const C3DTransform transform(camera.GetFrame(), frame, TRANSFORM_ALL);
    // Stands for "may cross any plane" when the box test below is skipped, which sends the
    // vertices through the full clip loop.
    m_clipUnion = CLIP_PLANES;
    if ((flags & (PIPE_TRANSFORM | PIPE_BOX_TEST)) && !(flags & PIPE_CAMERA_SPACE)) {
        StartTiming(TIMING_BOX);
        m_clipUnion = camera.ClipBox(transform, mesh.bounds);
        StopTiming(TIMING_BOX);
    }
    // A box wholly outside ends the stage before any vertex is touched. The plane bits in the
    // intersection report the mesh as rejected, and the positions and codes still hold older data.
    if (m_clipUnion & CLIP_OUTSIDE) {
        m_clipIntersection = CLIP_PLANES;
        return;
    }
    // Runs after the box test, so meshes outside the view never pay for it. An occluded mesh
    // leaves with the same intersection value as one outside, and the timer is stopped before that
    // return so that its calls stay paired.
    if (m_occluder && (flags & PIPE_OCCLUSION) && !(flags & PIPE_CAMERA_SPACE)) {
        StartTiming(TIMING_OCCLUSION);
        const bool occluded = IsBoxOccludedByFamily(camera, transform, mesh.bounds);
        StopTiming(TIMING_OCCLUSION);
        if (occluded) {
            m_clipIntersection = CLIP_PLANES;
            return;
        }
    }
    StartTiming(TIMING_STAGE_ONE);
    const uint32_t count = MeshVertexCount(mesh);
    const CAffine affine(transform);
    // The box lies inside all planes, so no vertex needs a clip test: the codes are zeroed in one
    // go and the loop just transforms.
    if (m_clipUnion == 0) {
        m_clipIntersection = 0;
        std::fill_n(m_clipCodes.data(), count, uint8_t(0));
        for (uint32_t i = 0; i < count; ++i) {
            const C3DVector p = affine(mesh.positions[i]);
            m_positions[i] = C3DVector4(p.x, p.y, p.z, 0.0f);
        }
    } else {
        // Drops the box's union in favour of one folded from the vertices, which can be tighter: a
        // box corner may cross a plane that no vertex reaches.
        StartClipCodes();
        const int32_t mode = camera.GetProjectionMode();
        if (ClipsByMode(mode))
            ClipLoop(camera, mode, mesh.positions.data(), 0, count, m_positions.data(), m_clipCodes.data(),
                m_clipUnion, m_clipIntersection, [&](uint32_t) -> const CAffine& { return affine; });
    }
    StopTiming(TIMING_STAGE_ONE);
}

void C3DPipeline::TransformClipTwoFrames(
    const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, uint32_t /*flags*/)
{
    // A frame without a parent falls back to the world frame, so the second transform always has a
    // source.
    const C3DFrame* parent = frame.GetParent() ? frame.GetParent() : g_pWorldFrame;
    const CAffine own(C3DTransform(camera.GetFrame(), frame, TRANSFORM_ALL));
    const CAffine parents(C3DTransform(camera.GetFrame(), *parent, TRANSFORM_ALL));
    StartTiming(TIMING_STAGE_ONE);
    StartClipCodes();
    const int32_t mode = camera.GetProjectionMode();
    const uint8_t* marks = mesh.vertexMarks.data();
    const size_t markCount = mesh.vertexMarks.size();
    if (ClipsByMode(mode))
        ClipLoop(camera, mode, mesh.positions.data(), 0, MeshVertexCount(mesh), m_positions.data(), m_clipCodes.data(),
            m_clipUnion, m_clipIntersection, [&](uint32_t i) -> const CAffine& {
                // Bit 0 of the mark picks the parent's transform; vertices past the end of
                // vertexMarks use the frame's own. With marks {1, 0} and three vertices, vertex 0
                // follows the parent and vertices 1 and 2 the frame.
                return i < markCount && (marks[i] & 1) ? parents : own;
            });
    StopTiming(TIMING_STAGE_ONE);
}

void C3DPipeline::TransformClipSegments(
    const C3DCamera& camera, std::span<const C3DFrame* const> frames, const C3DMesh& mesh, uint32_t /*flags*/)
{
    StartTiming(TIMING_STAGE_ONE);
    StartClipCodes();
    const int32_t mode = camera.GetProjectionMode();
    const uint32_t count = MeshVertexCount(mesh);
    // Frames and vertex counts are paired by index, and the surplus of the longer list is ignored.
    const size_t segments = std::min(frames.size(), mesh.boneVertexCounts.size());
    uint32_t first = 0;
    for (size_t k = 0; k < segments && first < count && ClipsByMode(mode); ++k) {
        // Clamped to the mesh's vertex count: counts {4, 6} on 8 vertices give the ranges [0, 4)
        // and [4, 8).
        const uint32_t end = std::min(count, first + mesh.boneVertexCounts[k]);
        // A segment with a null frame is passed over: its vertices are neither written nor folded
        // into the union and intersection.
        if (end > first && frames[k]) {
            const CAffine affine(C3DTransform(camera.GetFrame(), *frames[k], TRANSFORM_ALL));
            ClipLoop(camera, mode, mesh.positions.data(), first, end, m_positions.data(), m_clipCodes.data(),
                m_clipUnion, m_clipIntersection, [&](uint32_t) -> const CAffine& { return affine; });
        }
        // Advances for skipped segments too, otherwise every later segment would transform the
        // wrong vertices.
        first = end;
    }
    StopTiming(TIMING_STAGE_ONE);
}

// --- Stage two ------------------------------------------------------------------

C3DVector C3DPipeline::ObjectSpacePoint(
    const C3DFrame& camera, const C3DFrame& object, const C3DVector& cameraPoint) const
{
    // Both world transforms must be brought up to date before their m_World members are read
    // below.
    camera.UpdateWorld();
    object.UpdateWorld();
    const C3DVector world
        = camera.m_WorldPosition + RotateVector(camera.m_WorldOrientation, cameraPoint * camera.m_WorldScale);
    // Undoes the object's transform in reverse order: translation, rotation, then scale. With no
    // rotation, a camera at z = -10 and an object at z = 2 with scale 2, the camera origin lands
    // at (-10 - 2) / 2 = -6.
    return ScaleByInverse(
        object.m_WorldScale, InverseRotateVector(object.m_WorldOrientation, world - object.m_WorldPosition));
}

void C3DPipeline::CullFaces(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    m_eye = ObjectSpacePoint(camera.GetFrame(), frame, C3DVector());
    // The test runs in object space against the mesh's stored planes, so the eye is transformed
    // once instead of every face.
    CullAgainstPoint<false>(mesh, MeshFaceCount(mesh, true), m_clipCodes.data(), m_faceCodes.data(), m_eye);
}

void C3DPipeline::CullFacesInside(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    m_eye = ObjectSpacePoint(camera.GetFrame(), frame, C3DVector());
    CullAgainstPoint<true>(mesh, MeshFaceCount(mesh, true), m_clipCodes.data(), m_faceCodes.data(), m_eye);
}

void C3DPipeline::CullFacesOffsetEye(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    // m_eye keeps the camera origin even here; the displaced eye is a local that serves the
    // culling test alone.
    m_eye = ObjectSpacePoint(camera.GetFrame(), frame, C3DVector());
    const C3DVector eye = ObjectSpacePoint(camera.GetFrame(), frame, camera.m_Eye);
    CullAgainstPoint<false>(mesh, MeshFaceCount(mesh, true), m_clipCodes.data(), m_faceCodes.data(), eye);
}

void C3DPipeline::CullFacesOffsetEyeInside(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    m_eye = ObjectSpacePoint(camera.GetFrame(), frame, C3DVector());
    const C3DVector eye = ObjectSpacePoint(camera.GetFrame(), frame, camera.m_Eye);
    CullAgainstPoint<true>(mesh, MeshFaceCount(mesh, true), m_clipCodes.data(), m_faceCodes.data(), eye);
}

namespace {

// The camera's view direction (+z) in the object's space.
C3DVector ViewDirection(const C3DFrame& camera, const C3DFrame& object)
{
    camera.UpdateWorld();
    object.UpdateWorld();
    // Directions need the orientations only, so position and scale are left out. When both
    // orientations agree the result is (0, 0, 1), and a face with normal (0, 0, -1) gives a dot
    // product of -1 and stays visible.
    return InverseRotateVector(
        object.m_WorldOrientation, RotateVector(camera.m_WorldOrientation, C3DVector(0.0f, 0.0f, 1.0f)));
}

template <bool Inside>
void CullAlongView(const C3DMesh& mesh, uint32_t faces, uint8_t* clip, uint8_t* faceCodes, const C3DVector& view)
{
    const C3DPlane* planes = mesh.facePlanes.data();
    CullLoop<Inside>(mesh, faces, clip, faceCodes,
        [&](uint32_t f, uint16_t, uint16_t, uint16_t) { return DotProduct(view, planes[f].normal) >= 0.0f; });
}

} // namespace

void C3DPipeline::CullFacesParallel(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    // The parallel test itself uses m_viewDirection; the eye is still stored so that m_eye belongs
    // to the current object.
    m_eye = ObjectSpacePoint(camera.GetFrame(), frame, C3DVector());
    m_viewDirection = ViewDirection(camera.GetFrame(), frame);
    CullAlongView<false>(mesh, MeshFaceCount(mesh, true), m_clipCodes.data(), m_faceCodes.data(), m_viewDirection);
}

void C3DPipeline::CullFacesParallelInside(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh)
{
    m_eye = ObjectSpacePoint(camera.GetFrame(), frame, C3DVector());
    m_viewDirection = ViewDirection(camera.GetFrame(), frame);
    CullAlongView<true>(mesh, MeshFaceCount(mesh, true), m_clipCodes.data(), m_faceCodes.data(), m_viewDirection);
}

namespace {

// The eye is the origin of camera space, so p0 is already the vector from the eye to the face.
float FacingEye(const C3DVector& n, const C3DVector& p0)
{
    return DotProduct(n, p0);
}

// All view rays run along +z, so the dot product reduces to n.z and the corner, kept to match the
// call in CullByNormal, is not needed.
float FacingParallel(const C3DVector& n, const C3DVector&)
{
    return n.z;
}

} // namespace

// Works from m_positions, so stage one must have filled them for this mesh. No frame is needed,
// which lets segmented meshes use it too.
void C3DPipeline::CullFacesByNormal(const C3DCamera&, const C3DMesh& mesh)
{
    CullByNormal<false>(mesh, MeshFaceCount(mesh, false), m_clipCodes.data(), m_faceCodes.data(), m_positions.data(),
        m_faceNormals.data(), FacingEye);
}

void C3DPipeline::CullFacesByNormalInside(const C3DCamera&, const C3DMesh& mesh)
{
    CullByNormal<true>(mesh, MeshFaceCount(mesh, false), m_clipCodes.data(), m_faceCodes.data(), m_positions.data(),
        m_faceNormals.data(), FacingEye);
}

void C3DPipeline::CullFacesByNormalParallel(const C3DCamera&, const C3DMesh& mesh)
{
    CullByNormal<false>(mesh, MeshFaceCount(mesh, false), m_clipCodes.data(), m_faceCodes.data(), m_positions.data(),
        m_faceNormals.data(), FacingParallel);
}

void C3DPipeline::CullFacesByNormalParallelInside(const C3DCamera&, const C3DMesh& mesh)
{
    CullByNormal<true>(mesh, MeshFaceCount(mesh, false), m_clipCodes.data(), m_faceCodes.data(), m_positions.data(),
        m_faceNormals.data(), FacingParallel);
}

void C3DPipeline::CullFacesByNormalOffsetEye(const C3DCamera& camera, const C3DMesh& mesh)
{
    const C3DVector eye = camera.m_Eye;
    // Both p0 and m_Eye are in camera space; subtracting the eye turns the corner into a ray from
    // the displaced eye, where FacingEye can use p0 directly.
    CullByNormal<false>(mesh, MeshFaceCount(mesh, false), m_clipCodes.data(), m_faceCodes.data(), m_positions.data(),
        m_faceNormals.data(), [&](const C3DVector& n, const C3DVector& p0) { return DotProduct(n, p0 - eye); });
}

void C3DPipeline::CullFacesByNormalOffsetEyeInside(const C3DCamera& camera, const C3DMesh& mesh)
{
    const C3DVector eye = camera.m_Eye;
    CullByNormal<true>(mesh, MeshFaceCount(mesh, false), m_clipCodes.data(), m_faceCodes.data(), m_positions.data(),
        m_faceNormals.data(), [&](const C3DVector& n, const C3DVector& p0) { return DotProduct(n, p0 - eye); });
}

// --- Stage three ----------------------------------------------------------------

namespace {

// Gives the screen record of every used vertex not nearer than near; returns
// how many it projected.
template <class Record>
uint32_t ProjectLoop(uint32_t count, const uint8_t* codes, const C3DVector4* positions, C3DVector4* screen,
    Record record)
{
    uint32_t projected = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // One comparison checks two things: CLIP_USED must be set and CLIP_NEAR clear. Dropping
        // near vertices here keeps them away from the division by z; their screen entries keep
        // their old contents.
        if ((codes[i] & (CLIP_USED | CLIP_NEAR)) != CLIP_USED)
            continue;
        screen[i] = record(positions[i], 1.0f / positions[i].z);
        ++projected;
    }
    return projected;
}

} // namespace

void C3DPipeline::Project(const C3DCamera& camera, const C3DMesh& mesh)
{
    const float fx = camera.m_FocalX, fy = camera.m_FocalY, cx = camera.m_CenterX, cy = camera.m_CenterY;
    const float a = camera.m_DepthA, b = camera.m_DepthB;
    // The reciprocal is shared by x, y and depth and is kept as the fourth component. With fx =
    // 100, cx = 320, x = 2 and z = 4, r is 0.25 and the screen x is 100 * 2 * 0.25 + 320 = 370.
    m_projectedVertices += ProjectLoop(MeshVertexCount(mesh), m_clipCodes.data(), m_positions.data(), m_screen.data(),
        [&](const C3DVector4& p, float r) { return C3DVector4(fx * p.x * r + cx, fy * p.y * r + cy, a - b * r, r); });
}

void C3DPipeline::ProjectParallel(const C3DCamera& camera, const C3DMesh& mesh)
{
    const float fx = camera.m_FocalX, fy = camera.m_FocalY, cx = camera.m_CenterX, cy = camera.m_CenterY;
    const float a = camera.m_DepthA, b = camera.m_DepthB;
    // x and y are scaled without the reciprocal, so distance doesn't shrink them: the same vertex
    // lands at 100 * 2 + 320 = 520. Depth and the fourth component still use r, as in Project.
    m_projectedVertices += ProjectLoop(MeshVertexCount(mesh), m_clipCodes.data(), m_positions.data(), m_screen.data(),
        [&](const C3DVector4& p, float r) { return C3DVector4(fx * p.x + cx, fy * p.y + cy, a - b * r, r); });
}

void C3DPipeline::ProjectOffsetEye(const C3DCamera& camera, const C3DMesh& mesh)
{
    const float fx = camera.m_FocalX, fy = camera.m_FocalY, cx = camera.m_CenterX, cy = camera.m_CenterY;
    const float a = camera.m_DepthA, b = camera.m_DepthB;
    const C3DVector e = camera.m_Eye;
    m_projectedVertices += ProjectLoop(MeshVertexCount(mesh), m_clipCodes.data(), m_positions.data(), m_screen.data(),
        [&](const C3DVector4& p, float r) {
            // s is where the line from the vertex to the eye meets the plane z = 0, so p.z must
            // differ from e.z. A vertex at (2, 0, 4) seen from an eye at (0, 0, -4) gives s = 4 /
            // 8 = 0.5 and x = 1. The result is already projected and is not multiplied by r again.
            const float s = p.z / (p.z - e.z);
            const float x = p.x * (1.0f - s) + e.x * s;
            const float y = p.y * (1.0f - s) + e.y * s;
            return C3DVector4(fx * x + cx, fy * y + cy, a - b * r, r);
        });
}
