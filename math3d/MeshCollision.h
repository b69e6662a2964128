// Segments and spheres, resting or moving, against one triangular face of a
// render mesh, using the face and edge planes the mesh keeps for every face.
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Vector.h"

#include <cstddef>
#include <cstdint>

// The arrays of a render mesh that the collision tests read; the mesh owns
// them and fills all four. Face f uses vertices faceIndices[3f .. 3f + 2]
// (V0, V1, V2), its plane facePlanes[f] (unit normal, normal . x = distance on
// the face) and the edge planes edgePlanes[3f + k] of the edges from Vk to
// V(k + 1) mod 3, whose normals lie in the face's plane and point into it.
struct C3DMeshFaces {
    const C3DVector* vertices = nullptr;
    size_t vertexCount = 0;
    const uint16_t* faceIndices = nullptr;
    const C3DPlane* facePlanes = nullptr;
    const C3DPlane* edgePlanes = nullptr;
    size_t faceCount = 0;
};

// Mode bits of SphereMeshFaceContact.
enum : uint8_t {
    MESH_CONTACT_FRONT = 1, // a centre in front of the face, up to the radius away
    MESH_CONTACT_BACK = 2, // a centre behind it
    MESH_CONTACT_EDGE = 4, // accept edge contacts
    MESH_CONTACT_FACE = 8, // accept face contacts
};

// A face index outside the mesh, or a face naming a vertex outside it, is
// refused with a log line and misses.

// The segment p0 p1 crossing the face: {crossing, 8 + side bit} or {p0, 0}.
// An end exactly on the face's plane misses.
C3DContact SegmentMeshFaceIntersect(
    const C3DVector& p0, const C3DVector& p1, const C3DMeshFaces& mesh, uint16_t face, uint32_t cull);
// A resting sphere: {the centre's foot on the face, side bit + 8}, {the
// nearest point of the first edge found outside, side bit + 4} or {c, 0}.
C3DContact SphereMeshFaceContact(
    const C3DVector& c, float r, const C3DMeshFaces& mesh, uint16_t face, uint8_t mode, float edgeTolerance);
// A sphere moving from a to b: {centre at contact, touched point, 8 face / 4
// edge / 16 vertex} or {a, a, 0}.
C3DContactPair SphereMeshFaceSweep(
    const C3DVector& a, const C3DVector& b, float r, const C3DMeshFaces& mesh, uint16_t face);
