// Screen rectangles: one camera's screen carried onto another's, and the
// rectangles that boxes and spheres cover on a camera's screen. Rectangles
// are conservative and not clipped to the viewport unless said.
#pragma once

#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "math3d/Geometry.h"
#include "math3d/ScreenRect.h"

// A rectangle and whether anything of it is seen; all bounds 0 when not.
struct CScreenRectHit {
    CScreenRect rect;
    bool hit = false;
};

// A box's rectangle with the inverse depth of its nearest point.
struct CScreenRectDepth {
    CScreenRect rect;
    float nearestInvDepth = 0.0f;
    bool visible = false;
};

// A sphere's rectangle with the inverse depths of its nearest and farthest points.
struct CScreenRectDepths {
    CScreenRect rect;
    float nearInvDepth = 0.0f;
    float farInvDepth = 0.0f;
};

// Working bounds in screen pixels.
struct CScreenBounds {
    float minX, maxX, minY, maxY;
};

// A rectangle of the source camera's screen as a bounding rectangle on the
// target camera's screen, widened by one pixel; {0, 0, 0, 0} when all of it
// lies behind the target's near plane.
CScreenRect ProjectCameraRect(const C3DCamera& target, const C3DCamera& source, const CScreenRect& rect);
// The part of A's viewport whose view also passes through B's viewport.
CScreenRectHit CameraRectOverlap(const C3DCamera& a, const C3DCamera& b);

// The rectangle an oriented box of a frame covers on the camera's screen.
CScreenRectHit ProjectBoxRect(const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box);
CScreenRectDepth ProjectBoxRectDepth(const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box);
// Widens the bounds by the projection of the point where the segment from
// inFront to behind crosses the camera's near plane.
void AddNearCrossing(
    const C3DCamera& camera, CScreenBounds& bounds, const C3DVector& inFront, const C3DVector& behind);
// The rectangle between a sphere's tangent directions.
CScreenRectDepths ProjectSphereRect(
    const C3DCamera& camera, const C3DFrame& frame, const C3DVector& centre, float radius);
