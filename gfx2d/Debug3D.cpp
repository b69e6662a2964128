/*
 * Draws 3D debugging shapes by reducing each one to projected points and then to 2D pixels, lines
 * or text. Everything rests on ProjectDebugPoint, which carries a point from its frame through the
 * world into the camera. Segments pass through DrawLink3D, on which lines, boxes and polylines are
 * built. Nothing is kept between calls, and depth is not consulted, so later shapes simply cover
 * earlier ones.
 */
#include "gfx2d/Debug3D.h"

#include <cmath>

namespace {

constexpr uint32_t kClipNear = 16;
constexpr float kAxisLength = 10.0f;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Rectangle edges are inclusive, hence the minus one: a 640 by 480 buffer gives 0, 0, 639, 479.
CScreenRect Whole(const CPixelBuffer& buffer)
{
    return CScreenRect(0, 0, int32_t(buffer.m_width) - 1, int32_t(buffer.m_height) - 1);
}

} // namespace

// On false, *screen is left untouched, so callers must test the result before using the point.
bool ProjectDebugPoint(const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p, C2DPoint* screen)
{
    const C3DVector world = frame.PointToWorld(p);
    const C3DVector c = camera.GetFrame().PointFromWorld(world);
    // Only the near bit counts. A point beyond the sides of the view still projects, and the 2D
    // clip rectangle deals with it.
    if (camera.ClipPoint(c) & kClipNear)
        return false;
    // The conversion to whole pixels truncates toward zero: 10.9 becomes 10 and -0.5 becomes 0.
    const C3DVector s = camera.Project(c);
    *screen = C2DPoint(int32_t(s.x), int32_t(s.y));
    return true;
}

void DrawFrameAxes3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const char* label,
    const CScreenRect& clip)
{
    C2DPoint o, x, y, z;
    // All four points are projected before anything is drawn, so the axes appear together or not
    // at all, and the label with them.
    if (!ProjectDebugPoint(camera, frame, C3DVector(0, 0, 0), &o)
        || !ProjectDebugPoint(camera, frame, C3DVector(kAxisLength, 0, 0), &x)
        || !ProjectDebugPoint(camera, frame, C3DVector(0, kAxisLength, 0), &y)
        || !ProjectDebugPoint(camera, frame, C3DVector(0, 0, kAxisLength), &z))
        return;
    DrawLine(buffer, o, x, clip, CColor::FromValue(0xFFFF0000));
    DrawLine(buffer, o, y, clip, CColor::FromValue(0xFF00FF00));
    DrawLine(buffer, o, z, clip, CColor(0, 0, 255, 255));
    // Drawn last, so the label lies over the axes where they meet.
    if (label)
        DrawBitmapText(buffer, o, label, clip, CColor::FromValue(0xFFFFFFFF));
}

void DrawFrameAxes3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const char* label)
{
    DrawFrameAxes3D(buffer, camera, frame, label, Whole(buffer));
}

void DrawPoint3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const CScreenRect& clip, CColor colour)
{
    C2DPoint s;
    if (ProjectDebugPoint(camera, frame, p, &s))
        PutPixel(buffer, s, clip, colour);
}

void DrawPoint3D(
    CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p, CColor colour)
{
    DrawPoint3D(buffer, camera, frame, p, Whole(buffer), colour);
}

void DrawLink3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const C3DFrame& secondFrame, const C3DVector& q, const CScreenRect& clip, CColor colour)
{
    C2DPoint a, b;
    // Each end goes through its own frame. If either is too near, the whole segment is dropped; it
    // is not cut at the near plane.
    if (ProjectDebugPoint(camera, frame, p, &a) && ProjectDebugPoint(camera, secondFrame, q, &b))
        DrawLine(buffer, a, b, clip, colour);
}

void DrawLink3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const C3DFrame& secondFrame, const C3DVector& q, CColor colour)
{
    DrawLink3D(buffer, camera, frame, p, secondFrame, q, Whole(buffer), colour);
}

void DrawLine3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& a,
    const C3DVector& b, const CScreenRect& clip, CColor colour)
{
    // A line is a link whose two ends share a frame, so the same near-plane rule applies.
    DrawLink3D(buffer, camera, frame, a, frame, b, clip, colour);
}

void DrawLine3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& a,
    const C3DVector& b, CColor colour)
{
    DrawLine3D(buffer, camera, frame, a, b, Whole(buffer), colour);
}

namespace {

// The 12 edges of a box of corners c[i], i = bit 0 for the first axis, bit 1 the
// second, bit 2 the third: the four edges of each of the two faces, then the four between them.
void DrawBoxEdges(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector* c,
    const CScreenRect& clip, CColor colour)
{
    // The two numbers of a pair differ in a single bit, so every edge follows one axis. Both box
    // functions must number their corners this way, or diagonals would appear.
    static const int kEdges[12][2] = { { 0, 1 }, { 1, 3 }, { 3, 2 }, { 2, 0 }, { 4, 5 }, { 5, 7 }, { 7, 6 },
        { 6, 4 }, { 0, 4 }, { 1, 5 }, { 3, 7 }, { 2, 6 } };
    for (const auto& e : kEdges)
        DrawLine3D(buffer, camera, frame, c[e[0]], c[e[1]], clip, colour);
}

} // namespace

void DrawOrientedBox3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box,
    const CScreenRect& clip, CColor colour)
{
    C3DVector c[8];
    for (int i = 0; i < 8; ++i) {
        C3DVector p = box.centre;
        // Bit k of i picks the side along axis k: corner 5 (binary 101) is the centre plus the
        // first extent, minus the second, plus the third. The extents are true distances only if
        // the axes have unit length.
        for (int k = 0; k < 3; ++k)
            p = p + box.axis[k] * (((i >> k) & 1) ? box.halfExtent[k] : -box.halfExtent[k]);
        c[i] = p;
    }
    DrawBoxEdges(buffer, camera, frame, c, clip, colour);
}

void DrawOrientedBox3D(
    CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box, CColor colour)
{
    DrawOrientedBox3D(buffer, camera, frame, box, Whole(buffer), colour);
}

void DrawBox3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, float x0, float y0, float z0,
    float x1, float y1, float z1, const CScreenRect& clip, CColor colour)
{
    C3DVector c[8];
    // Corner 6 (binary 110) is x0, y1, z1. The two ends of a range may come in either order, since
    // swapping them only renumbers the corners of the same box.
    for (int i = 0; i < 8; ++i)
        c[i] = C3DVector((i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0);
    DrawBoxEdges(buffer, camera, frame, c, clip, colour);
}

void DrawBox3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, float x0, float y0, float z0,
    float x1, float y1, float z1, CColor colour)
{
    DrawBox3D(buffer, camera, frame, x0, y0, z0, x1, y1, z1, Whole(buffer), colour);
}

void DrawPolylines3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const std::vector<C3DVector>& vertices, const std::vector<std::vector<uint32_t>>& lists,
    const CScreenRect& clip, CColor colour)
{
    for (const std::vector<uint32_t>& list : lists) {
        if (list.empty())
            continue;
        // Every index is checked before the first segment is drawn, so a bad one drops its whole
        // list and leaves the other lists unaffected.
        bool inside = true;
        for (uint32_t i : list)
            inside = inside && i < vertices.size();
        if (!inside)
            continue;
        for (size_t k = 0; k + 1 < list.size(); ++k)
            DrawLine3D(buffer, camera, frame, vertices[list[k]], vertices[list[k + 1]], clip, colour);
        // Closes the outline: 0, 1, 2 draws 0-1, 1-2 and then 0-2. With a single index this is the
        // only segment, and it shrinks to one pixel.
        DrawLine3D(buffer, camera, frame, vertices[list.front()], vertices[list.back()], clip, colour);
    }
}

void DrawPolylines3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const std::vector<C3DVector>& vertices, const std::vector<std::vector<uint32_t>>& lists, CColor colour)
{
    DrawPolylines3D(buffer, camera, frame, vertices, lists, Whole(buffer), colour);
}

void DrawCircle3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& centre,
    float radius, CColor colour)
{
    DrawPoint3D(buffer, camera, frame, centre, CColor::FromValue(0xFFFFFFFF));
    // Eighteen values of a times nine of b make the 162 points; a = 0, b = 0 lands one radius from
    // the centre along x. Each point is projected by itself, so a sphere that crosses the near
    // plane is still drawn in part.
    for (int a = 0; a < 360; a += 20) {
        for (int b = 0; b < 180; b += 20) {
            const double ca = std::cos(a * kDegree), sa = std::sin(a * kDegree);
            const double cb = std::cos(b * kDegree), sb = std::sin(b * kDegree);
            const C3DVector p(centre.x + radius * float(ca * cb), centre.y + radius * float(sa * cb),
                centre.z + radius * float(sb));
            DrawPoint3D(buffer, camera, frame, p, colour);
        }
    }
}

void DrawText3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const char* text, const CScreenRect& clip, CColor colour)
{
    C2DPoint s;
    // Only the anchor point is projected; the glyphs keep their pixel size at any distance.
    if (text && ProjectDebugPoint(camera, frame, p, &s))
        DrawBitmapText(buffer, s, text, clip, colour);
}

void DrawText3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const char* text, CColor colour)
{
    DrawText3D(buffer, camera, frame, p, text, Whole(buffer), colour);
}
