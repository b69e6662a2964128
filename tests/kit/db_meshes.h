// Scene-file meshes for tests and benchmarks, made in code.
#pragma once

#include "math3d/DbRecords.h"

#include <cstdint>

// A cube of 8 vertices and 12 faces (one group, "wood"), corners counter-clockwise
// seen from outside; flat: each corner takes its face's normal; smooth: its
// vertex's direction from the centre. No face planes: a build works them out.
CDbMesh KitDbCube(bool smooth);
// The flat cube with texture coordinates: each side's square spans the whole
// texture, its first corner at (0, 0), the next ones counter-clockwise.
CDbMesh KitDbTexturedCube();

// A rolling height field of cells x cells squares, two faces each, in four
// groups of rows ("g0" to "g3", faces stored group after group), with smooth
// corner normals: (cells + 1)^2 vertices, 2 cells^2 faces.
CDbMesh KitDbGrid(uint32_t cells);
// The same over cellsX x cellsY squares: (cellsX + 1)(cellsY + 1) vertices,
// 2 cellsX cellsY faces, the groups by rows.
CDbMesh KitDbGrid(uint32_t cellsX, uint32_t cellsY);
// The square grid with a texture pair at every corner: the texture once every
// `tile` cells.
CDbMesh KitDbTexturedGrid(uint32_t cells, float tile);
