// The mesh builder: a scene file's mesh (CDbMesh) made into the arrays of a
// render mesh (render/Mesh.h): positions, corners, face planes, edge planes,
// texture coordinates, group counts and the render-vertex tables that split a
// vertex wherever its normal or its group changes, then the box matrix and the
// blocks of four for the vector kernels.
//
// A mesh whose counts disagree with its lists, whose corners name missing
// vertices, whose render-vertex tables name missing entries or which passes the
// 16-bit limits of the render mesh (65535 vertices, 65536 corners or render
// vertices) is built empty, under its name, with an error line naming it.
#pragma once

#include "math3d/DbRecords.h"
#include "render/Mesh.h"

#include <cstdint>

// Options of BuildMesh.
enum : uint32_t {
    MESH_BUILD_EDGE_PLANES = 0x1, // face groups and edge planes
    MESH_BUILD_RENDER_DATA = 0x2, // texture coordinates, bones, group face counts, render-vertex tables
    MESH_BUILD_MARKS = 0x10, // vertex marks from the corner colours
};

// Fills a freshly constructed render mesh from `source`. False when the source
// was refused: `target` is then the empty mesh of its name (markers alone).
// A render-vertex normal index of the source's own tables that names no normal
// writes "Error" on the trace stream and takes the normal (0, 0, 1).
bool BuildMesh(const CDbMesh& source, C3DMesh& target, uint32_t options);
