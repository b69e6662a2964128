/*
 * Draws debugging pictures into a pixel buffer: mesh outlines, single faces, plane markers,
 * box-tree leaves and camera volumes. The mesh outlines share one renderer, wire target and render
 * state: each call binds its buffer, clip and colour, transforms the mesh, leaves early if a
 * clip-plane bit comes back, and then picks the outline routine for the camera's projection. The
 * other drawings compute points in a frame's space and pass them with that frame to the line, box
 * and text calls. The shared objects are made on first use and last until ResetDebugDrawing, so a
 * reference obtained earlier must not be used after it.
 */
#include "render/debug/DebugDraw.h"

#include "log/Log.h"
#include "render/Mesh.h"
#include "render/pipeline/MeshCounts.h"
#include "render/soft/SoftRenderState.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

const CColor kNormalColour = CColor::FromValue(0xFF808080);
const CColor kBoxColour = CColor::FromValue(0xFFFF0000);
const CColor kLabelColour = CColor::FromValue(0xFFFFFFFF);
// Lengths here are in the units of the object's space, applied before projection, so the drawn
// size varies with the frame and camera.
constexpr float kNormalLength = 50.0f;
constexpr float kMarkerNormal = 15.0f;
constexpr float kMarkerArm = 5.0f;

// One set serves every wire drawing, so settings left by one call stay until the next call binds
// its own.
std::unique_ptr<C3DRenderBase> g_DebugRenderer;
std::unique_ptr<C3DWireTarget> g_DebugWireTarget;
std::unique_ptr<CSoftRenderState> g_DebugRenderState;

// The draw-mode bits of the camera's kind in the flag word.
uint32_t ModeBits(const C3DCamera& camera)
{
    // Only the values 2 and 4 of the mode survive, moved up to 0x200 and 0x400: a mode of 5 gives
    // 4, then 0x400. DrawWireByMode switches on the result, so the mode values and the PIPE_ bits
    // must stay aligned.
    return uint32_t(camera.m_Mode & 6) << 8;
}

// The target keeps the buffer, the clip rectangle and the colour; the renderer
// draws into the target.
C3DRenderBase& WireRenderer(CPixelBuffer& buffer, const CScreenRect& clip, CColor colour)
{
    // All three target fields are set on each call because the target is shared. It keeps only a
    // pointer to the buffer, which must therefore outlive the drawing that follows.
    C3DWireTarget& target = DebugWireTarget();
    target.buffer = &buffer;
    target.clip = clip;
    target.SetColor(colour);
    C3DRenderBase& renderer = DebugRenderer();
    // The output holds plain pointers to the two other shared objects, so it is bound again here
    // in case they were recreated since the last draw.
    renderer.m_output = C3DWireOutput { &target, &DebugRenderState() };
    return renderer;
}

// The outlines by the projection kind of the flag word's draw mode.
void DrawWireByMode(C3DRenderBase& renderer, const C3DCamera& camera, const C3DMesh& mesh, uint32_t flags)
{
    switch (flags & (PIPE_PARALLEL | PIPE_OFFSET_EYE)) {
    case 0:
        renderer.DrawWirePerspective(camera, mesh);
        break;
    case PIPE_PARALLEL:
        renderer.DrawWireParallel(camera, mesh);
        break;
    case PIPE_OFFSET_EYE:
        renderer.DrawWireOffsetEye(camera, mesh);
        break;
    default:
        break; // both bits: no projection kind
    }
}

} // namespace

// Closes the polygon by joining each point to the one before it, and the first to the last: three
// points give the edges 0-2, 1-0 and 2-1. Fewer than three points, or no buffer, draw nothing.
void C3DWireTarget::DrawOutline() const
{
    const size_t n = Count();
    if (n < 3 || !buffer)
        return;
    for (size_t i = 0; i < n; ++i)
        DrawLine(*buffer, points[i], points[i == 0 ? n - 1 : i - 1], clip, colour);
}

C3DRenderBase& DebugRenderer()
{
    if (!g_DebugRenderer)
        g_DebugRenderer = std::make_unique<C3DRenderBase>(2048, 2048);
    return *g_DebugRenderer;
}

C3DWireTarget& DebugWireTarget()
{
    if (!g_DebugWireTarget)
        g_DebugWireTarget = std::make_unique<C3DWireTarget>();
    return *g_DebugWireTarget;
}

CSoftRenderState& DebugRenderState()
{
    if (!g_DebugRenderState)
        g_DebugRenderState = std::make_unique<CSoftRenderState>();
    return *g_DebugRenderState;
}

// The renderer goes first because its output points at the other two. Calling this with nothing
// created is harmless, and the next accessor call builds a new object with default settings.
void ResetDebugDrawing()
{
    g_DebugRenderer.reset();
    g_DebugWireTarget.reset();
    g_DebugRenderState.reset();
}

// --- Mesh outlines ----------------------------------------------------------------

void DrawMeshWire3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
    const CScreenRect& clip, CColor colour)
{
    C3DRenderBase& renderer = WireRenderer(buffer, clip, colour);
    uint32_t flags = ModeBits(camera) | PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_OCCLUSION | PIPE_DEBUG;
    // Meshes with this bit go through camera space with two frames; the flags must be complete
    // before the transform, which reads them.
    if (mesh.renderFlags & MESH_OBJECT_BIT)
        flags |= PIPE_CAMERA_SPACE | PIPE_TWO_FRAMES;
    renderer.TransformVertices(camera, frame, mesh, flags);
    // The test needs the result of the transform just made. It comes before StartTiming, so
    // leaving here never leaves a timing started without its stop.
    if (renderer.m_clipIntersection & CLIP_PLANES)
        return;
    renderer.StartTiming(TIMING_DRAW);
    DrawWireByMode(renderer, camera, mesh, flags);
    renderer.StopTiming(TIMING_DRAW);
}

// Clips to the whole buffer. The other overloads without a clip rectangle do the same and forward
// to their clipped version.
void DrawMeshWire3D(
    CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, CColor colour)
{
    DrawMeshWire3D(buffer, camera, frame, mesh, CScreenRect::Of(buffer), colour);
}

void DrawSegmentedMeshWire3D(CPixelBuffer& buffer, const C3DCamera& camera,
    std::span<const C3DFrame* const> frames, const C3DMesh& mesh, const CScreenRect& clip, CColor colour)
{
    C3DRenderBase& renderer = WireRenderer(buffer, clip, colour);
    // Here camera space is asked for whatever the mesh's flags say, since the vertices are placed
    // by several frames instead of one.
    const uint32_t flags
        = ModeBits(camera) | PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_CAMERA_SPACE | PIPE_OCCLUSION | PIPE_DEBUG;
    renderer.TransformSegments(camera, frames, mesh, flags);
    if (renderer.m_clipIntersection & CLIP_PLANES)
        return;
    DrawWireByMode(renderer, camera, mesh, flags);
}

void DrawSegmentedMeshWire3D(CPixelBuffer& buffer, const C3DCamera& camera,
    std::span<const C3DFrame* const> frames, const C3DMesh& mesh, CColor colour)
{
    DrawSegmentedMeshWire3D(buffer, camera, frames, mesh, CScreenRect::Of(buffer), colour);
}

// --- One face ---------------------------------------------------------------------

void DrawMeshFace3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
    uint32_t face, const CScreenRect& clip, CColor colour)
{
    // Both the face number and its three vertex indices are checked before any position is read; a
    // bad one is logged and nothing is drawn.
    const uint32_t vertices = MeshVertexCount(mesh);
    if (face >= MeshFaceCount(mesh, true)) {
        Log("Erreur ( DrawMeshFace3D ) : maillage %s : face %u sur %u", mesh.name.c_str(), face,
            mesh.faceCount);
        return;
    }
    // Corners are stored three to a face, so face 4 starts at entry 12. The product is taken in
    // size_t so that a large face number cannot wrap.
    const uint16_t* index = mesh.corners.data() + 3 * size_t(face);
    if (index[0] >= vertices || index[1] >= vertices || index[2] >= vertices) {
        Log("Erreur ( DrawMeshFace3D ) : maillage %s : la face %u nomme un sommet absent", mesh.name.c_str(),
            face);
        return;
    }
    // The eye and the view direction in the object's space.
    const C3DFrame& eyeFrame = camera.GetFrame();
    const C3DVector eye = frame.PointFromWorld(eyeFrame.PointToWorld(C3DVector()));
    // Subtracting the transformed eye from a transformed point one unit ahead cancels the
    // translation and leaves a pure direction.
    const C3DVector view = frame.PointFromWorld(eyeFrame.PointToWorld(C3DVector(0.0f, 0.0f, 1.0f))) - eye;
    const C3DVector& n = mesh.facePlanes[face].normal;
    const C3DVector p[3] = { mesh.positions[index[0]], mesh.positions[index[1]], mesh.positions[index[2]] };
    // In perspective the line of sight differs from face to face, so it runs from the eye to a
    // corner; otherwise the one view direction serves. With normal (0, 0, -1) and a corner 10
    // units ahead along z, s is -10 and the face is drawn.
    const float s = (camera.m_Mode & CAMERA_PERSPECTIVE) ? DotProduct(n, p[0] - eye) : DotProduct(n, view);
    // Written as a negation so that a face seen edge-on (zero) and a NaN are both left out, along
    // with faces turned away.
    if (!(s < 0.0f))
        return;

    // A corner's normal: its shading vertex's, when the mesh has them.
    const bool normals
        = MeshShadingCount(mesh) > 0 && mesh.cornerRenderVertices.size() >= 3 * size_t(face) + 3;
    // A missing or out-of-range shading vertex skips only that corner's normal; the face's edges
    // are still drawn.
    const auto normal = [&](int k) {
        if (!normals)
            return;
        const uint16_t shading = mesh.cornerRenderVertices[3 * size_t(face) + k];
        if (shading >= mesh.normals.size())
            return;
        const C3DVector4& v = mesh.normals[shading];
        DrawLine3D(buffer, camera, frame, p[k], p[k] + C3DVector(v.x, v.y, v.z) * kNormalLength, clip,
            kNormalColour);
    };
    DrawLine3D(buffer, camera, frame, p[0], p[2], clip, colour);
    DrawLine3D(buffer, camera, frame, p[0], p[1], clip, colour);
    normal(0);
    DrawLine3D(buffer, camera, frame, p[1], p[2], clip, colour);
    normal(1);
    normal(2);
}

void DrawMeshFace3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
    uint32_t face, CColor colour)
{
    DrawMeshFace3D(buffer, camera, frame, mesh, face, CScreenRect::Of(buffer), colour);
}

// --- Planes -----------------------------------------------------------------------

void DrawPlaneMarker3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const C3DVector& normal, const C3DVector& point, const CScreenRect& clip, CColor colour)
{
    DrawLine3D(buffer, camera, frame, point, point + normal * kMarkerNormal, clip, colour);
    // This vector is perpendicular to the normal, since x*z - z*x is zero, but it vanishes when
    // the normal lies along y. The fallback then takes over: (0, 1, 0) gives u = (0, 0, 1) and v =
    // (-1, 0, 0). Neither is normalised, so the arms scale with u: a normal of (0, 0.8, 0.6) gives
    // arms of 3 units.
    C3DVector u(normal.z, 0.0f, -normal.x);
    if (std::sqrt(u.SquaredLength()) < 1e-5f)
        u = C3DVector(0.0f, -normal.z, normal.y);
    const C3DVector v = CrossProduct(u, normal);
    DrawLine3D(buffer, camera, frame, point - u * kMarkerArm, point + u * kMarkerArm, clip, colour);
    DrawLine3D(buffer, camera, frame, point - v * kMarkerArm, point + v * kMarkerArm, clip, colour);
}

void DrawPlaneMarker3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const C3DVector& normal, const C3DVector& point, CColor colour)
{
    DrawPlaneMarker3D(buffer, camera, frame, normal, point, CScreenRect::Of(buffer), colour);
}

void DrawPlane3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DPlane& plane,
    const CScreenRect& clip, CColor colour)
{
    const C3DVector& n = plane.normal;
    const float d = plane.distance;
    // The marker stands at normal times distance, the plane's nearest point to the origin for a
    // unit normal: (0, 1, 0) at distance 10 puts it at (0, 10, 0).
    DrawPlaneMarker3D(buffer, camera, frame, n, C3DVector(n.x * d, n.y * d, n.z * d), clip, colour);
}

void DrawPlane3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DPlane& plane,
    CColor colour)
{
    DrawPlane3D(buffer, camera, frame, plane, CScreenRect::Of(buffer), colour);
}

void DrawPlaneList3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    std::span<const C3DPlane> planes, const CScreenRect& clip, CColor colour)
{
    for (const C3DPlane& plane : planes)
        DrawPlane3D(buffer, camera, frame, plane, clip, colour);
}

void DrawPlaneList3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    std::span<const C3DPlane> planes, CColor colour)
{
    DrawPlaneList3D(buffer, camera, frame, planes, CScreenRect::Of(buffer), colour);
}

// --- Box trees --------------------------------------------------------------------

namespace {

void DrawLeafLabel(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const C3DVector& centre, size_t faces)
{
    // Room for any int with its sign and terminator; the face count is narrowed to int to match
    // the format.
    char label[24];
    std::snprintf(label, sizeof label, "%d", int(faces));
    DrawText3D(buffer, camera, frame, centre, label, kLabelColour);
}

} // namespace

void DrawBoxTreeLeaf3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const C3DBounds& box, size_t faces, const CScreenRect& clip)
{
    DrawBox3D(buffer, camera, frame, box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z, clip,
        kBoxColour);
    // The midpoint of the two corners carries the label; the clip rectangle bounds the box lines
    // only.
    DrawLeafLabel(buffer, camera, frame, (box.min + box.max) * 0.5f, faces);
}

void DrawBoxTreeLeaf3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const C3DBox& box, size_t faces, const CScreenRect& clip)
{
    DrawOrientedBox3D(buffer, camera, frame, box, clip, kBoxColour);
    DrawLeafLabel(buffer, camera, frame, box.centre, faces);
}

// --- Camera volumes ---------------------------------------------------------------

void DrawCameraVolume3D(CPixelBuffer& buffer, const C3DCamera& viewing, const C3DCamera& shown,
    const CScreenRect& clip, CColor colour)
{
    const C3DFrame& frame = shown.GetFrame();
    DrawFrameAxes3D(buffer, viewing, frame, shown.m_Name.c_str());
    // Both ends are in the shown camera's own frame, while the viewing camera projects them.
    const auto line = [&](const C3DVector& a, const C3DVector& b) {
        DrawLink3D(buffer, viewing, frame, a, frame, b, clip, colour);
    };
    // The viewport's corners in turn: (left, top), (right, top), (right, bottom), (left, bottom).
    const CScreenRect& v = shown.m_Viewport;
    const float xs[4] = { float(v.left), float(v.right), float(v.right), float(v.left) };
    const float ys[4] = { float(v.top), float(v.top), float(v.bottom), float(v.bottom) };
    C3DVector farCorner[4], nearCorner[4];
    switch (shown.m_Mode & 0xF) {
    case CAMERA_PERSPECTIVE:
    case CAMERA_NORMALISED:
        for (int k = 0; k < 4; ++k) {
            // Unproject is given the reciprocal of the depth as third value, hence 1 / m_Far for
            // the far plane. The near corners keep the same x and y at z = 0, which makes a
            // straight box.
            farCorner[k] = shown.Unproject(C3DVector(xs[k], ys[k], 1.0f / shown.m_Far));
            nearCorner[k] = C3DVector(farCorner[k].x, farCorner[k].y, 0.0f);
        }
        // Perspective joins the origin to the four far corners, a pyramid of 8 lines; the
        // normalised kind joins two rectangles, a box of 12. The modulo closes each rectangle,
        // corner 3 going back to corner 0.
        for (int k = 0; k < 4; ++k) {
            if ((shown.m_Mode & 0xF) == CAMERA_PERSPECTIVE) {
                line(C3DVector(), farCorner[k]);
            } else {
                line(nearCorner[k], nearCorner[(k + 1) % 4]);
                line(nearCorner[k], farCorner[k]);
            }
            line(farCorner[k], farCorner[(k + 1) % 4]);
        }
        break;
    case CAMERA_EYE_FAR:
    case CAMERA_EYE:
        for (int k = 0; k < 4; ++k)
            nearCorner[k] = C3DVector(
                (xs[k] - shown.m_CenterX) / shown.m_FocalX, (ys[k] - shown.m_CenterY) / shown.m_FocalY, 0.0f);
        for (int k = 0; k < 4; ++k) {
            line(nearCorner[k], nearCorner[(k + 1) % 4]);
            line(nearCorner[k], shown.m_Eye);
        }
        break;
    default:
        break; // no volume: the axes and the name alone
    }
}

void DrawCameraVolume3D(CPixelBuffer& buffer, const C3DCamera& viewing, const C3DCamera& shown, CColor colour)
{
    DrawCameraVolume3D(buffer, viewing, shown, CScreenRect::Of(buffer), colour);
}
