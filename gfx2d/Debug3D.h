// Wire-frame overlays for inspecting 3D scenes in software: frame axes with a
// label, points, segments, boxes, indexed polylines, a dotted sphere, links
// between two frames and text at a 3D point. Points are given in a frame's
// coordinates, placed through the camera and drawn with the 2D primitives; a
// primitive with a point nearer than the near plane is not drawn. The forms
// without a clip rectangle clip to the whole buffer. The buffer is locked by
// the caller.
#pragma once

#include "gfx2d/Draw.h"
#include "math3d/Camera.h"
#include "math3d/Frame.h"
#include "math3d/Geometry.h"

#include <cstdint>
#include <vector>

// The screen point of a point of the frame; false when it is nearer than the near plane.
bool ProjectDebugPoint(const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p, C2DPoint* screen);

void DrawFrameAxes3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const char* label,
    const CScreenRect& clip);
void DrawFrameAxes3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const char* label);
void DrawPoint3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const CScreenRect& clip, CColor colour);
void DrawPoint3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    CColor colour);
void DrawLine3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& a,
    const C3DVector& b, const CScreenRect& clip, CColor colour);
void DrawLine3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& a,
    const C3DVector& b, CColor colour);
void DrawOrientedBox3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box,
    const CScreenRect& clip, CColor colour);
void DrawOrientedBox3D(
    CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DBox& box, CColor colour);
void DrawBox3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, float x0, float y0, float z0,
    float x1, float y1, float z1, const CScreenRect& clip, CColor colour);
void DrawBox3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, float x0, float y0, float z0,
    float x1, float y1, float z1, CColor colour);
// Each index list: segments between consecutive indices, then from its first
// index to its last. An empty list draws nothing; an index outside the
// vertices draws nothing of its list.
void DrawPolylines3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const std::vector<C3DVector>& vertices, const std::vector<std::vector<uint32_t>>& lists,
    const CScreenRect& clip, CColor colour);
void DrawPolylines3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const std::vector<C3DVector>& vertices, const std::vector<std::vector<uint32_t>>& lists, CColor colour);
// The centre in white, then 162 points on the sphere (longitudes and latitudes every 20 degrees).
void DrawCircle3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& centre,
    float radius, CColor colour);
void DrawLink3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const C3DFrame& secondFrame, const C3DVector& q, const CScreenRect& clip, CColor colour);
void DrawLink3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const C3DFrame& secondFrame, const C3DVector& q, CColor colour);
void DrawText3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const char* text, const CScreenRect& clip, CColor colour);
void DrawText3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DVector& p,
    const char* text, CColor colour);
