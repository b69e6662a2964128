// Diagnostic line drawings of 3D data on a pixel buffer, for the engine's
// developers: a mesh as the outlines of the faces the pipeline keeps, one face
// with its vertex normals, plane markers, the leaf boxes of box trees, and the
// view volume of a camera. Everything is drawn through a viewing camera with
// the 3D primitives of gfx2d/Debug3D.h or DrawLine, in the caller's colour and
// within a clip rectangle (the forms without one use the whole buffer). The
// buffer is locked by the caller. The mesh outlines go through a renderer of
// their own, whose pipeline transforms, clips and culls the mesh exactly as
// for drawing; its output is a wire target that collects the screen points of
// one face at a time. One call at a time, on one thread.
#pragma once

#include "gfx2d/Debug3D.h"
#include "gfx2d/Draw.h"
#include "math3d/Camera.h"
#include "math3d/Geometry.h"
#include "render/pipeline/RenderBase.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

class C3DMesh;

// The points of the face being outlined (a face never gives more than five),
// and where and how its outline is drawn.
struct C3DWireTarget {
    static constexpr size_t kPoints = 64;

    C2DPoint points[kPoints];
    C2DPoint* next = points; // the next free point
    CPixelBuffer* buffer = nullptr; // not owned
    CScreenRect clip;
    CColor colour;

    C3DWireTarget() = default;
    C3DWireTarget(const C3DWireTarget&) = delete;
    C3DWireTarget& operator=(const C3DWireTarget&) = delete;

    void SetColor(CColor value) { colour = value; }
    void Start() { next = points; }
    // A point past the last is dropped.
    void Add(const C2DPoint& point)
    {
        if (next < points + kPoints)
            *next++ = point;
    }
    size_t Count() const { return size_t(next - points); }
    // With at least three points, each joined to the one before it, the first
    // to the last.
    void DrawOutline() const;
};

// The debug drawing's renderer (vertex and face capacity 2048, no lights), its
// wire target and the state block it is given, each made at its first use and
// kept to the exit.
C3DRenderBase& DebugRenderer();
C3DWireTarget& DebugWireTarget();
CSoftRenderState& DebugRenderState();
// Drops all three; the next use makes them afresh (tests).
void ResetDebugDrawing();

// The outline of every face of the mesh that the pipeline keeps, the mesh
// placed by the frame (a two-frame mesh in camera space, as the renderers
// draw it). The drawing is timed in the renderer's drawing record.
void DrawMeshWire3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
    const CScreenRect& clip, CColor colour);
void DrawMeshWire3D(
    CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, CColor colour);
// The same for a mesh whose vertex segments follow the frames (the owner's
// frame list, in the mesh's segment order).
void DrawSegmentedMeshWire3D(CPixelBuffer& buffer, const C3DCamera& camera,
    std::span<const C3DFrame* const> frames, const C3DMesh& mesh, const CScreenRect& clip, CColor colour);
void DrawSegmentedMeshWire3D(CPixelBuffer& buffer, const C3DCamera& camera,
    std::span<const C3DFrame* const> frames, const C3DMesh& mesh, CColor colour);

// The three edges of one face when it faces the eye (for a perspective camera
// seen from its position, else along its view direction), and the normals of
// its corners (length 50, grey) when the mesh has shading vertices.
void DrawMeshFace3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
    uint32_t face, const CScreenRect& clip, CColor colour);
void DrawMeshFace3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
    uint32_t face, CColor colour);

// A line from the point along 15 x the normal, and a cross at the point in the
// plane (arms 5 x U and 5 x V, U and V not normalised).
void DrawPlaneMarker3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const C3DVector& normal, const C3DVector& point, const CScreenRect& clip, CColor colour);
void DrawPlaneMarker3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const C3DVector& normal, const C3DVector& point, CColor colour);
// The marker of the plane n . x = d at the point d x n.
void DrawPlane3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DPlane& plane,
    const CScreenRect& clip, CColor colour);
void DrawPlane3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const C3DPlane& plane,
    CColor colour);
void DrawPlaneList3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    std::span<const C3DPlane> planes, const CScreenRect& clip, CColor colour);
void DrawPlaneList3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    std::span<const C3DPlane> planes, CColor colour);

// The shown camera's axes and name, then its view volume by its mode: 1 the
// lines from the eye to the four far corners and the far rectangle; 2 the near
// and far rectangles and the edges between them; 4 and 8 the rectangle of the
// viewport on z = 0 and the lines from its corners to the eye offset point;
// nothing more for any other mode.
void DrawCameraVolume3D(CPixelBuffer& buffer, const C3DCamera& viewing, const C3DCamera& shown,
    const CScreenRect& clip, CColor colour);
void DrawCameraVolume3D(
    CPixelBuffer& buffer, const C3DCamera& viewing, const C3DCamera& shown, CColor colour);

// --- Box trees --------------------------------------------------------------------

// A node of a box tree: its box (a C3DBounds for the axis-aligned trees, a
// C3DBox for the oriented ones), its two children and its list of faces.
template <class Node>
concept CDebugBoxNode = requires(const Node& node)
{
    node.box;
    {
        node.first
        } -> std::convertible_to<const Node*>;
    {
        node.second
        } -> std::convertible_to<const Node*>;
    node.faces.size();
};

// A leaf: its box in red, labelled in white with its face count at its centre.
void DrawBoxTreeLeaf3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const C3DBounds& box, size_t faces, const CScreenRect& clip);
void DrawBoxTreeLeaf3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const C3DBox& box, size_t faces, const CScreenRect& clip);

// Visits the leaves from the root: a node with a first child is walked through
// that child's subtree and then goes on with its second child; a node without
// one is a leaf (its second child, if any, is not visited).
template <CDebugBoxNode Node, class Leaf> void WalkBoxTreeLeaves(const Node* node, Leaf&& leaf)
{
    while (node) {
        if (!node->first) {
            leaf(*node);
            return;
        }
        WalkBoxTreeLeaves<Node>(node->first, leaf);
        node = node->second;
    }
}

// Every leaf of the tree from the root, by the kind of its box.
template <CDebugBoxNode Node>
void DrawBoxTreeLeaves3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const Node* root, const CScreenRect& clip)
{
    WalkBoxTreeLeaves(root, [&](const Node& leaf) {
        DrawBoxTreeLeaf3D(buffer, camera, frame, leaf.box, leaf.faces.size(), clip);
    });
}

// The leaf boxes of a tree of axis-aligned boxes (Node::box a C3DBounds),
// from its root.
template <CDebugBoxNode Node>
requires std::same_as<decltype(Node::box), C3DBounds>
void DrawBoxTree3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const Node* root,
    const CScreenRect& clip)
{
    DrawBoxTreeLeaves3D(buffer, camera, frame, root, clip);
}
template <CDebugBoxNode Node>
requires std::same_as<decltype(Node::box), C3DBounds>
void DrawBoxTree3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const Node* root)
{
    DrawBoxTreeLeaves3D(buffer, camera, frame, root, CScreenRect::Of(buffer));
}

// The same for a tree of oriented boxes (Node::box a C3DBox).
template <CDebugBoxNode Node>
requires std::same_as<decltype(Node::box), C3DBox>
void DrawOrientedBoxTree3D(CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame,
    const Node* root, const CScreenRect& clip)
{
    DrawBoxTreeLeaves3D(buffer, camera, frame, root, clip);
}
template <CDebugBoxNode Node>
requires std::same_as<decltype(Node::box), C3DBox>
void DrawOrientedBoxTree3D(
    CPixelBuffer& buffer, const C3DCamera& camera, const C3DFrame& frame, const Node* root)
{
    DrawBoxTreeLeaves3D(buffer, camera, frame, root, CScreenRect::Of(buffer));
}
