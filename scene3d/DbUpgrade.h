// What version 11 expects of a mesh and an animation, worked out from what an
// older record holds: the group face counts and render-vertex tables of a mesh
// (which the mesh builder computes the same way for a record that lacks them)
// and the tangents of the spline tracks. CDbScene::Upgrade runs them over a
// scene; each is callable on its own.
#pragma once

#include "math3d/AnimRecords.h"
#include "math3d/DbRecords.h"

#include <cstdint>
#include <vector>

// The render-vertex tables of a mesh: the render vertex of each corner, the
// number of render vertices of each group, the position index and the normal
// index of each render vertex, and the distinct normals in the order the render
// vertices first take them.
struct CDbRenderTables {
    std::vector<uint16_t> cornerRenderVertices;
    std::vector<uint16_t> groupRenderVertexCounts;
    std::vector<uint16_t> renderVertexPositions;
    std::vector<uint16_t> renderVertexNormals;
    std::vector<C3DVector> normals;
};

// Two corner normals closer than this (squared difference) share a render vertex.
constexpr float kDbSameNormal = 0.001f;

// The faces of each group: for each group material in order, the number of
// faces whose face group is the group's index. False, with an error line
// naming the mesh, when a count would not fit 16 bits.
bool DbGroupFaceCounts(const CDbMesh& mesh, std::vector<uint16_t>& counts);

// Splits each vertex of the mesh wherever its corners' normals differ (squared
// difference above kDbSameNormal) or their faces' groups do, and numbers the
// render vertices group by group (groups 0 to groupFaceCounts.size() - 1; a face
// without a group counts in group 0). False, with an error line naming the mesh
// and `tables` empty, for a mesh whose corners name vertices it does not have,
// whose corners or corner normals are fewer than its faces need, or whose tables
// would not fit 16 bits (65535 ends the lists that the renderer reads).
bool DbRenderTables(const CDbMesh& mesh, const std::vector<uint16_t>& groupFaceCounts, CDbRenderTables& tables);

// A mesh as version 11 has it: group face counts where it has none, the
// render-vertex tables where it has none and has corner normals to make them
// from, and no face planes, edge planes, face groups or corner normals (a build
// works the face planes out again). False, the mesh as it was, when its tables
// cannot be made.
bool DbUpgradeMesh(CDbMesh& mesh);

// The incoming and outgoing tangents of the rotation and position spline keys
// of a track of at least two keys, from the keys' values, times and their
// continuity, bias and tension, each track on its own. A track where the two
// neighbours of a key share one time (a half span of zero, by which the
// tangents divide) keeps its tangents as they are, with an error line naming
// the animation and the track, and the answer is false; keys that merely share
// a time with a neighbour are worked out like any others.
bool DbSplineTangents(CDbAnimation& animation);

// The spline tracks made plain: the rotation, position and scale keys become
// the spline keys' times and values, and the spline tracks are emptied. An
// animation without spline keys keeps its plain tracks.
void DbFlattenSplines(CDbAnimation& animation);
