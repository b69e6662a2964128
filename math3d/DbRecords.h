// The records of the ".db" scene files, as a scene holds them in memory (the
// animation records beside them, math3d/AnimRecords.h): plain values that keep
// every field the file gives, the ones the engine does not interpret included,
// so that a scene read and written again loses nothing. The scene database
// (scene3d/DbScene.h) reads and writes them; the 3D foundation turns materials
// and cameras into its own (FillMaterialFromDb, InitCameraFromDb).
#pragma once

#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <string>
#include <vector>

// A box along three axes: centre, the length of the half-extents' vector (worked
// out when the box is read, never written), the axes and their half-extents.
struct CDbOrientedBox {
    C3DVector centre;
    float radius = 0.0f;
    C3DVector axes[3];
    float halfExtents[3] = { 0.0f, 0.0f, 0.0f };
};

// normal . p = d for the plane's points p.
struct CDbPlane {
    C3DVector normal;
    float d = 0.0f;
};

struct CDbPair {
    float first = 0.0f, second = 0.0f;
};

// A mesh: V vertices, F faces of three corners each, faces stored group after
// group (a group is one material of the mesh).
struct CDbMesh {
    std::string name;
    CDbOrientedBox bounds;
    std::string secondName;
    uint32_t vertexCount = 0, faceCount = 0, cornerCount = 0;
    std::vector<std::string> groupMaterials; // the material key of each group
    std::vector<C3DVector> positions;
    std::vector<uint32_t> words1;
    std::vector<uint8_t> faceGroups; // the group of each face
    std::vector<uint32_t> faceWords;
    std::vector<uint16_t> corners; // three vertex indices a face
    std::vector<uint32_t> cornerColours; // packed; 0x00FF0000 marks the corner's vertex
    std::vector<C3DVector> cornerNormals;
    std::vector<CDbPair> textureCoordinates, pairs2, pairs3;
    std::vector<uint32_t> words2;
    std::vector<uint16_t> shorts1;
    std::vector<uint16_t> groupFaceCounts;
    std::vector<std::string> boneNames;
    std::vector<uint8_t> vertexBones; // a bone name's index per vertex
    // The render-vertex tables: the render vertex of each corner, the render
    // vertices of each group, and the position and normal index of each.
    std::vector<uint16_t> cornerRenderVertices, groupRenderVertexCounts, renderVertexPositions,
        renderVertexNormals;
    std::vector<C3DVector> normals; // the distinct normals of the render vertices
    std::vector<CDbPlane> facePlanes;
    std::vector<CDbPlane> edgePlanes; // per corner: the plane through its edge, across the face
};

struct CDbNode {
    std::string name, meshName, parentName, fourthName;
    CQuaternion orientation;
    C3DVector position;
    float scale = 1.0f;
    uint32_t flags = 0;
    std::vector<uint32_t> listA;
    std::vector<CDbPair> listB; // 8-byte elements, kept as they are
    std::vector<std::string> listC;
    std::vector<uint16_t> listD;
};

// Flags of a material.
enum : uint32_t {
    DB_MATERIAL_OPACITY = 0x1,
    DB_MATERIAL_ADDITIVE = 0x2,
    DB_MATERIAL_SUBSTRACTIVE = 0x4,
    DB_MATERIAL_TILE = 0x8,
    DB_MATERIAL_CLAMP = 0x10,
    DB_MATERIAL_MIRROR = 0x20,
    DB_MATERIAL_MIPMAP = 0x40000,
};

struct CDbMaterial {
    std::string texts[7]; // [0] the name, [2] the texture image
    uint32_t colours[4] = { 0, 0, 0, 0 }; // packed alpha, red, green, blue
    float firstValue = 0.0f;
    float transparency = 0.0f; // 0 opaque to 1
    uint32_t flags = 0;
    float lastValue = 0.0f; // 1.0 in records that lack it
};

struct CDbCamera {
    std::string name, secondName;
    CQuaternion orientation; // in the world frame
    C3DVector position;
    float fieldOfView = 0.0f; // radians
    float nearDistance = 0.0f, farDistance = 0.0f;
    uint32_t flags = 0;
};

struct CDbLight {
    std::string name, secondName;
    CQuaternion orientation;
    C3DVector position;
    uint32_t colourA = 0, colourD = 0, colourS = 0; // packed
    float value1 = 0.0f, value2 = 0.0f, value3 = 0.0f, coneAngle = 0.0f, intensity = 0.0f;
    uint32_t flags = 0;
};
