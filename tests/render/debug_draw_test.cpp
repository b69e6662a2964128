// The 3D debug drawing: mesh outlines through the debug renderer and its wire
// target, one face with its normals, plane markers, box trees and camera
// volumes, each against the pixels DrawLine gives for the expected points.
#include "kit/db_meshes.h"
#include "kit/estimates.h"
#include "kit/fake_time.h"
#include "kit/pipeline_meshes.h"
#include "kit/pixel_buffers.h"
#include "math3d/Camera.h"
#include "render/Mesh.h"
#include "render/Object.h"
#include "render/debug/DebugDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// Outlines use this colour. It differs from the zero a canvas starts with and from the grey, red
// and white below, so Count can pick out one kind of line by its exact value.
const CColor kColour = CColor::FromValue(0xFF20C040);
const CColor kGrey = CColor::FromValue(0xFF808080);
const CColor kRed = CColor::FromValue(0xFFFF0000);
const CColor kWhite = CColor::FromValue(0xFFFFFFFF);

// A blank 640 x 480 picture with four bytes a pixel. The size is written out again in the
// comparison, the two loops and Drawn, so a change here has to be made in those places as well.
struct Canvas {
    CMemPixelBuffer buffer { 640, 480, PixelFormatFromId(PFID_A8R8G8B8) };
    Canvas() { FillPixels(buffer, 0); }
    bool operator==(const Canvas& other) const
    {
        // Compares the pixels as one block, alpha included, which relies on the rows following
        // each other without padding.
        return memcmp(buffer.m_data, other.buffer.m_data, size_t(640) * 480 * 4) == 0;
    }
    size_t Count(uint32_t value) const
    {
        size_t n = 0;
        for (uint32_t y = 0; y < 480; ++y)
            for (uint32_t x = 0; x < 640; ++x)
                n += GetPixel(buffer, x, y) == value ? 1 : 0;
        return n;
    }
    // Drawn means different from the zero fill, so a line of value 0 would not be counted.
    size_t Drawn() const { return 640 * 480 - Count(0); }
    void Line(const C2DPoint& a, const C2DPoint& b, CColor colour) { DrawLine(buffer, a, b, colour); }
};

C2DPoint Truncated(float x, float y)
{
    // The casts cut towards zero: 319.9 gives 319 and -0.5 gives 0, not -1. Rounding to nearest
    // instead could shift a line's end by a pixel, and the canvases are compared pixel for pixel.
    return C2DPoint(int32_t(x), int32_t(y));
}

// A camera-space point of a camera at the world origin, on the screen.
C2DPoint Screen(const C3DCamera& camera, const C3DVector& p)
{
    const C3DVector s = camera.Project(p);
    return Truncated(s.x, s.y);
}

// The debug renderer, its counters and its wire target are reached through free functions and
// outlive a test, so they are reset both before and after each one. m_useTime is built from m_time
// and so must be declared after it; both still exist while the destructor's body runs the last
// reset. A test usually draws into m_got with the code under test and into m_want with plain
// lines, then compares the two.
class DebugDraw : public ::testing::Test {
protected:
    DebugDraw()
    {
        C3DFrame::ResetWorld();
        ResetDebugDrawing();
        KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    }
    ~DebugDraw() override { ResetDebugDrawing(); }

    kit::FakeTime m_time;
    kit::UseFakeTime m_useTime { m_time };
    C3DCamera m_camera;
    Canvas m_got, m_want;
};

// --- Mesh outlines --------------------------------------------------------------------

// The outline the near and far planes' cut gives for a face of camera-space corners: its
// edges 2 -> 0, 0 -> 1, 1 -> 2, each giving the cut with the previous corner's
// plane, the cut with the current corner's plane, then the current corner.
std::vector<C2DPoint> ExpectedOutline(const C3DCamera& camera, const C3DVector (&corner)[3])
{
    // Gives 0 between the planes, 1 before near and 2 past far. A corner exactly on a plane counts
    // as inside, so it is kept as it is and not cut. The codes 1 and 2 are also what cut takes as
    // its plane number.
    const auto side = [&](const C3DVector& p) {
        return p.z < camera.m_Near ? 1 : p.z > camera.m_Far ? 2 : 0;
    };
    // Works out the screen point by hand for each kind of projection instead of asking the camera.
    // It is only given corners between the planes or points already cut to one of them.
    const auto place = [&](const C3DVector& p) {
        switch (camera.GetProjectionMode()) {
        // In the parallel kind x and y do not depend on z, so there is no division.
        case CAMERA_NORMALISED:
            return Truncated(
                camera.m_FocalX * p.x + camera.m_CenterX, camera.m_FocalY * p.y + camera.m_CenterY);
        case CAMERA_EYE_FAR: {
            // Finds where the line from the eye through p meets z = 0, since b * p.z + a * eye.z
            // is zero with these weights. For an eye at z = -10 and p.z = 5, a is 5 / 15, so the
            // point lies a third of the way from p to the eye.
            const float a = p.z / (p.z - camera.m_Eye.z), b = 1.0f - a;
            return Truncated(camera.m_FocalX * (b * p.x + a * camera.m_Eye.x) + camera.m_CenterX,
                camera.m_FocalY * (b * p.y + a * camera.m_Eye.y) + camera.m_CenterY);
        }
        default:
            return Truncated(camera.m_FocalX * p.x / p.z + camera.m_CenterX,
                camera.m_FocalY * p.y / p.z + camera.m_CenterY);
        }
    };
    const auto cut = [&](const C3DVector& from, const C3DVector& to, int plane) {
        const float d = plane == 1 ? camera.m_Near : camera.m_Far;
        // The two corners are on different sides whenever cut is called, so their z values differ
        // and the division is never by zero.
        const float t = (d - from.z) / (to.z - from.z);
        // The depth is set to the plane's own value and not interpolated, so rounding cannot leave
        // the cut point slightly beyond the plane.
        return place(C3DVector(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, d));
    };
    std::vector<C2DPoint> points;
    // With sides 1, 0 and 2 for corners 0, 1 and 2, edge 2 -> 0 gives a far cut and a near cut,
    // edge 0 -> 1 gives a near cut and corner 1, and edge 1 -> 2 gives a far cut: five points.
    // With no corner outside, the result is the three corners in order.
    for (int previous = 2, current = 0; current < 3; previous = current++) {
        const int ps = side(corner[previous]), cs = side(corner[current]);
        // An edge with both ends beyond the same plane adds nothing. When the ends are beyond
        // opposite planes, the previous corner's plane comes first because the edge crosses it
        // first; swapping the two tests would make the outline cross itself.
        if (ps != 0 && ps != cs)
            points.push_back(cut(corner[previous], corner[current], ps));
        if (cs != 0 && cs != ps)
            points.push_back(cut(corner[previous], corner[current], cs));
        if (cs == 0)
            points.push_back(place(corner[current]));
    }
    return points;
}

void DrawOutline(Canvas& canvas, const std::vector<C2DPoint>& points, CColor colour)
{
    // Each point is joined to the one before it, and point 0 to the last, which closes the
    // outline. An empty list never enters the loop, so size() - 1 is not evaluated for it.
    for (size_t i = 0; i < points.size(); ++i)
        canvas.Line(points[i], points[i == 0 ? points.size() - 1 : i - 1], colour);
}

// The outline the wire target holds, each point within a step of the expected
// one (a perspective camera's 1/z is the processor's estimate).
std::vector<C2DPoint> HeldOutline(const std::vector<C2DPoint>& expected)
{
    // Read this after the drawing under test and before another drawing or a reset touches the
    // target. The points held are returned, not the expected ones: their positions may be a step
    // off, but the lines between them can then be checked exactly.
    const C3DWireTarget& target = DebugWireTarget();
    EXPECT_EQ(target.Count(), expected.size());
    std::vector<C2DPoint> held(target.points, target.points + target.Count());
    // A wrong count is reported above without ending the test, so the loop stops at the shorter
    // list.
    for (size_t i = 0; i < std::min(held.size(), expected.size()); ++i) {
        EXPECT_TRUE(kit::WithinAStep(held[i].x, expected[i].x)) << i << ": " << held[i].x << " " << expected[i].x;
        EXPECT_TRUE(kit::WithinAStep(held[i].y, expected[i].y)) << i << ": " << held[i].y << " " << expected[i].y;
    }
    return held;
}

TEST_F(DebugDraw, AFaceWithANearAndAFarCornerIsOutlinedWithFivePoints)
{
    for (int32_t mode : { CAMERA_PERSPECTIVE, CAMERA_NORMALISED, CAMERA_EYE_FAR }) {
        SCOPED_TRACE(mode);
        // The reset belongs inside the loop: each mode expects a counter of exactly 1 at the end,
        // and the previous mode's face would otherwise add to it.
        ResetDebugDrawing();
        C3DCamera camera;
        KitPipelineCamera(camera, mode, C3DVector(0.5f, -0.25f, -10));
        // The third corner goes 40 past the far plane, while the first, at z = 0.5, has to be
        // before the near plane for the outline to have five points.
        const float farZ = camera.m_Far + 40.0f;
        // Facing the eye point, or along the view for the parallel kind.
        const C3DVector eye = mode == CAMERA_NORMALISED ? C3DVector(0, 0, -1e6f) : camera.m_Eye;
        const C3DMesh mesh = KitRenderMesh(KitDbFacingTriangles(
            { C3DVector(-0.5f, 0.2f, 0.5f), C3DVector(1.5f, 0.1f, 5), C3DVector(-0.3f, 1.2f, farZ) }, eye));
        // The frame sits at the world origin, so the mesh's positions can be used directly as
        // camera-space corners further down.
        C3DFrame frame(nullptr, C3DVector());
        Canvas got, want;
        if (mode != CAMERA_EYE_FAR) {
            DrawMeshWire3D(got.buffer, camera, frame, mesh, kColour);
        } else {
            // The offset-eye camera's box test takes this long face as outside:
            // transform it in camera space (no box test) and draw its outline.
            DrawMeshWire3D(got.buffer, camera, frame, mesh, kColour);
            // The normal call has to leave the canvas blank. The outline drawn by hand below goes
            // into the same canvas and must be the only thing in it.
            ASSERT_EQ(got.Drawn(), 0u);
            C3DRenderBase& renderer = DebugRenderer();
            renderer.TransformVertices(
                camera, frame, mesh, PIPE_TRANSFORM | PIPE_OFFSET_EYE | PIPE_CAMERA_SPACE);
            // The wire drawing is called directly here, so the clip bits common to the vertices
            // are checked first: no single plane may have the whole face beyond it.
            ASSERT_EQ(renderer.m_clipIntersection & CLIP_PLANES, 0u);
            renderer.DrawWireOffsetEye(camera, mesh);
        }

        C3DVector corners[3];
        // The corners are read back through the mesh's own list and not from the points given
        // above, because the outline's first point and direction follow the order the mesh really
        // holds.
        for (int k = 0; k < 3; ++k)
            corners[k] = mesh.positions[mesh.corners[k]];
        const std::vector<C2DPoint> points = ExpectedOutline(camera, corners);
        ASSERT_EQ(points.size(), 5u);
        DrawOutline(want, HeldOutline(points), kColour);
        EXPECT_TRUE(got == want);
        EXPECT_EQ(DebugRenderer().m_drawCounters[1], 1u);
    }
}

TEST_F(DebugDraw, FacesTheTransformHidesAreNeitherCountedNorDrawn)
{
    const C3DVector a(-1, -1, 5), b(1, -1, 5), c(0, 1, 5);
    // The same triangle is listed in both windings, so exactly one of the two faces looks towards
    // the camera.
    const C3DMesh mesh = KitRenderMesh(KitDbTriangles({ a, b, c, a, c, b })); // one of the two faces away
    C3DFrame frame(nullptr, C3DVector());
    DrawMeshWire3D(m_got.buffer, m_camera, frame, mesh, kColour);
    // Slot 0 counts the faces taken in and slot 1 those actually outlined, so the hidden one
    // appears only in the first.
    EXPECT_EQ(DebugRenderer().m_drawCounters[0], 2u);
    EXPECT_EQ(DebugRenderer().m_drawCounters[1], 1u);
    // Picks whichever face the transform kept, so the test does not depend on which winding counts
    // as the front. Face 1's corners are entries 3 to 5 of the list, hence 3 * seen + k.
    const uint32_t seen = DebugRenderer().m_currentFaceCodes[0] == FACE_HIDDEN ? 1 : 0;
    C3DVector corners[3];
    for (int k = 0; k < 3; ++k)
        corners[k] = mesh.positions[mesh.corners[3 * seen + k]];
    DrawOutline(m_want, HeldOutline(ExpectedOutline(m_camera, corners)), kColour);
    EXPECT_TRUE(m_got == m_want);
}

TEST_F(DebugDraw, RejectedObjectsAndCamerasOfNoKindDrawNothing)
{
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    struct Case {
        const char* what;
        int32_t mode;
        C3DVector position;
    };
    const Case cases[] = {
        { "behind the camera", CAMERA_PERSPECTIVE, C3DVector(0, 0, -10) },
        { "beyond far", CAMERA_PERSPECTIVE, C3DVector(0, 0, 500) },
        { "left of the view", CAMERA_PERSPECTIVE, C3DVector(-100, 0, 10) },
        // Both kinds at once: no transform serves the word, so the object is
        // rejected before the drawing (and its timing).
        { "modes 2 and 4", 6, C3DVector(0, 0, 10) },
    };
    for (const Case& c : cases) {
        // The camera is set up again for each case, because the last one changes its mode.
        KitPipelineCamera(m_camera, c.mode);
        C3DFrame frame(nullptr, c.position);
        DrawMeshWire3D(m_got.buffer, m_camera, frame, cube, kColour);
        // The canvas is not cleared between cases, so a stray pixel from one of them would make
        // the later ones fail too.
        EXPECT_EQ(m_got.Drawn(), 0u) << c.what;
        // A zero here shows that the object was turned away before its faces were counted, not
        // that the faces were dropped one by one.
        EXPECT_EQ(DebugRenderer().m_drawCounters[0], 0u) << c.what;
        EXPECT_EQ(DebugRenderer().m_timings[TIMING_DRAW].total, 0.0) << c.what;
    }
}

TEST_F(DebugDraw, ACubeIsOutlinedWithinItsClipRectangleAndTimed)
{
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    // The cube stands off the view's axis in x and y, so three of its sides are seen; straight
    // ahead only one would be.
    C3DFrame frame(nullptr, C3DVector(3, 2, 8));
    // Reading the fake clock now moves it on, so the timed drawing gets a total above zero without
    // depending on the machine's speed.
    m_time.m_msPerRead = 1;
    DrawMeshWire3D(m_got.buffer, m_camera, frame, cube, kColour);
    const size_t whole = m_got.Count(kColour.Value());
    EXPECT_GT(whole, 100u);
    // Both counts being equal means that no pixel was written in another colour.
    EXPECT_EQ(m_got.Drawn(), whole);
    EXPECT_EQ(DebugRenderer().m_drawCounters[0], 12u);
    EXPECT_EQ(DebugRenderer().m_drawCounters[1], 6u); // three faces of two triangles
    EXPECT_GT(DebugRenderer().m_timings[TIMING_DRAW].total, 0.0);

    const CScreenRect clip(340, 250, 379, 289);
    // Here m_want holds the clipped drawing and not an expected one: it is checked against the
    // unclipped picture inside the rectangle and against zero outside it.
    DrawMeshWire3D(m_want.buffer, m_camera, frame, cube, clip, kColour);
    size_t inside = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            const bool in = int32_t(x) >= clip.left && int32_t(x) <= clip.right && int32_t(y) >= clip.top
                && int32_t(y) <= clip.bottom;
            if (!in)
                ASSERT_EQ(GetPixel(m_want.buffer, x, y), 0u);
            else
                inside += GetPixel(m_want.buffer, x, y) == GetPixel(m_got.buffer, x, y) ? 1 : 0;
        }
    // The rectangle includes its edges, so 340 to 379 is 40 columns and 250 to 289 is 40 rows. The
    // tally must reach all 1600 pixels, blank ones included: clipping may cut lines short but not
    // move them.
    EXPECT_EQ(inside, size_t(40 * 40));
}

TEST_F(DebugDraw, SegmentsFollowTheirFrames)
{
    C3DMesh boned = KitRenderMesh(KitDbBonedCube());
    C3DFrame meshFrame(nullptr, C3DVector(0, 0, 10));
    C3DObject lower(nullptr, nullptr, "lower", CQuaternion(), C3DVector(0, -1, 10), 1.0f, 0);
    C3DObject upper(nullptr, nullptr, "upper", CQuaternion(), C3DVector(0, 1, 10), 1.0f, 0);
    // Binding re-expresses the vertices in the two objects' frames and groups them by object. The
    // frames handed to the drawing must therefore come in the same order as the objects here.
    boned.BindToBones({ &lower, &upper }, meshFrame);
    const std::array<const C3DFrame*, 2> frames = { &lower.frame, &upper.frame };
    DrawSegmentedMeshWire3D(m_got.buffer, m_camera, frames, boned, kColour);
    // In place, the segments draw the cube itself.
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    DrawMeshWire3D(m_want.buffer, m_camera, meshFrame, cube, kColour);
    // Without this, two blank canvases would pass the comparison below.
    EXPECT_GT(m_got.Drawn(), 100u);
    EXPECT_TRUE(m_got == m_want);
    // The upper face moves with its frame.
    upper.frame.SetPosition(nullptr, C3DVector(0, 1, 15));
    // A fresh canvas keeps the first drawing's pixels out of the comparison. Only the upper frame
    // has moved, from z = 10 to z = 15, so any difference comes from reading the frames again.
    Canvas moved;
    DrawSegmentedMeshWire3D(moved.buffer, m_camera, frames, boned, kColour);
    EXPECT_FALSE(moved == m_got);
}

// --- One face ---------------------------------------------------------------------

TEST_F(DebugDraw, OneFaceFacingTheEyeWithItsNormals)
{
    // The triangle is large and far away because the normals are drawn 50 units long: a unit
    // normal starting at z = 80 cannot end nearer than z = 30, so its tip stays in front of the
    // camera.
    const C3DMesh mesh = KitRenderMesh(
        KitDbFacingTriangle(C3DVector(-20, -10, 80), C3DVector(20, -10, 90), C3DVector(0, 20, 80)));
    C3DFrame frame(nullptr, C3DVector());
    ASSERT_GT(mesh.renderVertexCount, 0u);
    DrawMeshFace3D(m_got.buffer, m_camera, frame, mesh, 0, kColour);
    C2DPoint p[3], n[3];
    for (int k = 0; k < 3; ++k) {
        const C3DVector q = mesh.positions[mesh.corners[k]];
        // Positions and normals are found through different tables: a corner names its position in
        // corners and its normal in cornerRenderVertices.
        const C3DVector4& v = mesh.normals[mesh.cornerRenderVertices[k]];
        p[k] = Screen(m_camera, q);
        n[k] = Screen(m_camera, q + C3DVector(v.x, v.y, v.z) * 50.0f);
    }
    // The order of these six lines counts: where lines share pixels the later one wins. Each
    // normal follows the edges that meet at its corner, so grey lies on top there.
    m_want.Line(p[0], p[2], kColour);
    m_want.Line(p[0], p[1], kColour);
    m_want.Line(p[0], n[0], kGrey);
    m_want.Line(p[1], p[2], kColour);
    m_want.Line(p[1], n[1], kGrey);
    m_want.Line(p[2], n[2], kGrey);
    // Makes sure that the normals really show up and are not hidden under the edges or off the
    // canvas.
    EXPECT_GT(m_want.Count(kGrey.Value()), 30u);
    EXPECT_TRUE(m_got == m_want);

    // Seen from behind, and a face past the mesh: nothing.
    const C3DMesh away = KitRenderMesh(KitDbTriangles({ mesh.positions[mesh.corners[0]],
        mesh.positions[mesh.corners[2]], mesh.positions[mesh.corners[1]] }));
    Canvas none;
    // This mesh has the same three points with the last two swapped, which turns the face away
    // from the eye.
    DrawMeshFace3D(none.buffer, m_camera, frame, away, 0, kColour);
    DrawMeshFace3D(none.buffer, m_camera, frame, mesh, 1, kColour);
    EXPECT_EQ(none.Drawn(), 0u);
}

// --- Planes -----------------------------------------------------------------------

using Segment = std::pair<C3DVector, C3DVector>;

void DrawSegments(
    Canvas& canvas, const C3DCamera& camera, const std::vector<Segment>& segments, CColor colour)
{
    // The points are taken as camera space and are not cut at the near plane, so the segments
    // given have to lie in front of the camera.
    for (const Segment& s : segments)
        canvas.Line(Screen(camera, s.first), Screen(camera, s.second), colour);
}

TEST_F(DebugDraw, APlaneMarkerTakesItsCrossFromTheNormal)
{
    C3DFrame frame(nullptr, C3DVector(0, 0, 30));
    // n = (0, 1, 0): (n.z, 0, -n.x) is zero, so U = (0, 0, 1), V = U x n = (-1, 0, 0).
    DrawPlaneMarker3D(m_got.buffer, m_camera, frame, C3DVector(0, 1, 0), C3DVector(1, 2, 3), kColour);
    // The plane's point is local to the frame: (1, 2, 3) moved by (0, 0, 30) gives (1, 2, 33).
    const C3DVector p(1, 2, 33);
    // The normal is drawn 15 units from the point, and the two cross lines reach 5 units to either
    // side along U and V. V's minus sign is kept in the ends, so each line runs from its negative
    // to its positive end.
    DrawSegments(m_want, m_camera,
        { { p, p + C3DVector(0, 15, 0) }, { p - C3DVector(0, 0, 5), p + C3DVector(0, 0, 5) },
            { p - C3DVector(-5, 0, 0), p + C3DVector(-5, 0, 0) } },
        kColour);
    EXPECT_TRUE(m_got == m_want);
}

TEST_F(DebugDraw, APlaneAtDistanceZeroIsMarkedAtTheFrameOrigin)
{
    C3DFrame frame(nullptr, C3DVector(4, -3, 30));
    const C3DPlane planes[] = { C3DPlane(C3DVector(1, 0, 0), 0.0f), C3DPlane(C3DVector(0, 0, -1), 6.0f) };
    DrawPlaneList3D(m_got.buffer, m_camera, frame, planes, kColour);
    // Plane 1: n = (1, 0, 0) at the origin: U = (0, 0, -1), V = U x n = (0, -1, 0).
    // Plane 2: n = (0, 0, -1) at (0, 0, -6): U = (-1, 0, 0), V = (0, -1, 0).
    const C3DVector o(4, -3, 30), q(4, -3, 24);
    // The second plane's point is its normal times its distance, (0, 0, -6), which the frame moves
    // to q. Its normal line runs from z = 24 to z = 9, still in front of the camera.
    DrawSegments(m_want, m_camera,
        { { o, o + C3DVector(15, 0, 0) }, { o - C3DVector(0, 0, -5), o + C3DVector(0, 0, -5) },
            { o - C3DVector(0, -5, 0), o + C3DVector(0, -5, 0) }, { q, q + C3DVector(0, 0, -15) },
            { q - C3DVector(-5, 0, 0), q + C3DVector(-5, 0, 0) },
            { q - C3DVector(0, -5, 0), q + C3DVector(0, -5, 0) } },
        kColour);
    EXPECT_TRUE(m_got == m_want);
}

// --- Box trees --------------------------------------------------------------------

template <class Box> struct Node {
    // The same node serves both kinds of box, as the tree drawing is a template over these member
    // names. Children are plain pointers that the node does not own, so the tests declare the
    // leaves before the nodes that point to them.
    Box box;
    const Node* first = nullptr;
    const Node* second = nullptr;
    // Only the number of entries matters to the drawing; the values are arbitrary.
    std::vector<uint16_t> faces;
};

TEST_F(DebugDraw, BoxTreesDrawTheirLeavesLabelledWithTheirFaceCounts)
{
    using AxisNode = Node<C3DBounds>;
    // This box lies in view behind the others, so walking into it by mistake would show up in the
    // picture as well as in the visited list.
    const AxisNode unvisited { C3DBounds(C3DVector(-9, -9, 40), C3DVector(9, 9, 41)), nullptr, nullptr,
        { 1 } };
    // A node without a first child is a leaf, even with a second child.
    const AxisNode leafA { C3DBounds(C3DVector(-6, -2, 30), C3DVector(-2, 2, 32)), nullptr, &unvisited, {} };
    const AxisNode leafB { C3DBounds(C3DVector(2, -2, 30), C3DVector(6, 2, 34)), nullptr, nullptr,
        { 4, 5, 6 } };
    // An inner node with only a first child: the walk has to pass over the missing second one.
    const AxisNode inner { C3DBounds(), &leafB, nullptr, {} };
    const AxisNode root { C3DBounds(), &leafA, &inner, {} };
    std::vector<const AxisNode*> visited;
    WalkBoxTreeLeaves(&root, [&](const AxisNode& leaf) { visited.push_back(&leaf); });
    // Comparing addresses checks which leaves were visited and in what order, the first child's
    // side before the second's.
    EXPECT_EQ(visited, (std::vector<const AxisNode*> { &leafA, &leafB }));

    C3DFrame frame(nullptr, C3DVector());
    DrawBoxTree3D(m_got.buffer, m_camera, frame, &root);
    // Box and label are drawn leaf by leaf in the walk's order, so overlapping pixels end up the
    // same. A label sits at the middle of its box, and a leaf without faces is still labelled,
    // with 0.
    DrawBox3D(m_want.buffer, m_camera, frame, -6, -2, 30, -2, 2, 32, kRed);
    DrawText3D(m_want.buffer, m_camera, frame, C3DVector(-4, 0, 31), "0", kWhite);
    DrawBox3D(m_want.buffer, m_camera, frame, 2, -2, 30, 6, 2, 34, kRed);
    DrawText3D(m_want.buffer, m_camera, frame, C3DVector(4, 0, 32), "3", kWhite);
    EXPECT_TRUE(m_got == m_want);

    using OrientedNode = Node<C3DBox>;
    // The first two axes are a turn in the x-y plane: 0.36 + 0.64 makes each of unit length, and
    // -0.48 + 0.48 makes them perpendicular.
    const C3DBox box(C3DVector(1, 1, 20), C3DVector(0.6f, 0.8f, 0), C3DVector(-0.8f, 0.6f, 0),
        C3DVector(0, 0, 1), 2, 3, 1);
    const OrientedNode leaf { box, nullptr, nullptr, { 7, 8 } };
    const OrientedNode top { C3DBox(), &leaf, nullptr, {} };
    Canvas got, want;
    const CScreenRect clip(0, 0, 330, 479);
    DrawOrientedBoxTree3D(got.buffer, m_camera, frame, &top, clip);
    DrawOrientedBox3D(want.buffer, m_camera, frame, box, clip, kRed);
    // The clip rectangle applies to the box lines only; the label is drawn without it.
    DrawText3D(want.buffer, m_camera, frame, box.centre, "2", kWhite);
    EXPECT_TRUE(got == want);
}

// --- Camera volumes ---------------------------------------------------------------

TEST_F(DebugDraw, CameraVolumesByTheShownCamerasMode)
{
    struct Case {
        int32_t mode;
        size_t lines;
    };
    // Mode 1 gives four edges from the camera and four around the far rectangle. Mode 2 gives the
    // twelve edges of a box. Modes 4 and 8 give four edges on z = 0 and four to the eye. The
    // remaining values combine several mode bits and give no volume.
    const Case cases[] = { { 1, 8 }, { 2, 12 }, { 4, 8 }, { 8, 8 }, { 3, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        C3DCamera shown;
        shown.SetViewport(CScreenRect(0, 0, 63, 47));
        shown.SetCenter(32, 24);
        shown.SetFocal(C3DVector2(100, 100));
        shown.SetEyePoint(C3DVector(1, 2, -10));
        shown.SetFar(20);
        shown.SetMode(c.mode);
        shown.m_Name = "shown";
        shown.GetFrame().SetPosition(nullptr, C3DVector(0, 0, 30));
        Canvas got, want;
        DrawCameraVolume3D(got.buffer, m_camera, shown, kColour);

        // The axes and the name come first and are expected for every mode, even those without a
        // volume. That is why the checks at the end count only kColour pixels and not everything
        // drawn.
        DrawFrameAxes3D(want.buffer, m_camera, shown.GetFrame(), "shown");
        // The shown camera's points, in its space (placed at z = 30 in the world).
        const C3DVector at(0, 0, 30);
        // The corners go round the viewport, so k and (k + 1) % 4 are always neighbours and the
        // last edge closes the rectangle. Its edges are inclusive, hence 63 and 47 for a size of
        // 64 x 48.
        const float xs[4] = { 0, 63, 63, 0 }, ys[4] = { 0, 0, 47, 47 };
        C3DVector far[4], onZero[4];
        for (int k = 0; k < 4; ++k) {
            // Unproject takes the reciprocal of the depth as its third value, so 1 / 20 gives a
            // corner on the far plane.
            far[k] = shown.Unproject(C3DVector(xs[k], ys[k], 1.0f / shown.m_Far));
            // In mode 2 the sides are parallel to z, so x and y are those of the far corner.
            // Otherwise the viewport is scaled back by the focal length: x runs from (0 - 32) /
            // 100 = -0.32 to (63 - 32) / 100 = 0.31.
            onZero[k] = c.mode == 2 ? C3DVector(far[k].x, far[k].y, 0)
                                    : C3DVector((xs[k] - shown.m_CenterX) / shown.m_FocalX,
                                        (ys[k] - shown.m_CenterY) / shown.m_FocalY, 0);
        }
        std::vector<Segment> lines;
        for (int k = 0; k < 4; ++k) {
            const int n = (k + 1) % 4;
            if (c.mode == 1) {
                lines.push_back({ at, at + far[k] });
                lines.push_back({ at + far[k], at + far[n] });
            } else if (c.mode == 2) {
                lines.push_back({ at + onZero[k], at + onZero[n] });
                lines.push_back({ at + onZero[k], at + far[k] });
                lines.push_back({ at + far[k], at + far[n] });
            } else if (c.mode == 4 || c.mode == 8) {
                lines.push_back({ at + onZero[k], at + onZero[n] });
                // The eye point (1, 2, -10) lands at z = 20 in the world, so these edges stay in
                // front of the viewing camera.
                lines.push_back({ at + onZero[k], at + C3DVector(1, 2, -10) });
            }
        }
        // Checks the test's own list against the table before it is drawn.
        EXPECT_EQ(lines.size(), c.lines);
        DrawSegments(want, m_camera, lines, kColour);
        EXPECT_TRUE(got == want);
        if (c.lines)
            EXPECT_GT(got.Count(kColour.Value()), 20u);
        else
            EXPECT_EQ(got.Count(kColour.Value()), 0u);
    }
}

} // namespace
