// Meshes of the 3D pipeline's tests and benchmarks, made in code, and the
// render meshes the mesh builder makes of them.
#pragma once

#include "math3d/Camera.h"
#include "math3d/DbRecords.h"
#include "render/Mesh.h"

#include <vector>

// One face a, b, c (one group, "flat"); its plane faces the side from which the
// corners turn counter-clockwise.
CDbMesh KitDbTriangle(const C3DVector& a, const C3DVector& b, const C3DVector& c);
// One face of three vertices of its own for every three corners, in order.
CDbMesh KitDbTriangles(const std::vector<C3DVector>& corners);
// The same with each face turned to face the eye.
CDbMesh KitDbFacingTriangles(std::vector<C3DVector> corners, const C3DVector& eye = C3DVector());
CDbMesh KitDbFacingTriangle(const C3DVector& a, const C3DVector& b, const C3DVector& c);
// The flat cube of KitDbCube whose four vertices with y = +1 are marked: they
// follow the parent of the object's frame.
CDbMesh KitDbTwoFrameCube();
// The flat cube of KitDbCube whose vertices name two bones, "lower" (y = -1)
// and "upper" (y = +1).
CDbMesh KitDbBonedCube();

// The render mesh the mesh builder makes of a scene-file mesh, with every
// option (edge planes, render data, vertex marks).
C3DMesh KitRenderMesh(const CDbMesh& source);

// Looks along +z from the world origin over a 640 x 480 viewport: focal 100,
// centre (320, 240), near 1, far 101 (for mode 4 measured from the eye offset
// point, which is then (0, 0, -10)). Window: x/z from -3.21 to 3.2, y/z from
// -2.41 to 2.4.
void KitPipelineCamera(C3DCamera& camera, int32_t mode, const C3DVector& eye = C3DVector(0, 0, -10));
