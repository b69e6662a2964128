// Scene databases: the ".db" files under "db\" that hold one 3D scene (meshes,
// a hierarchy of named nodes, materials, animations, cameras, lights and an
// environment of name and text pairs). In memory a scene is seven tables keyed
// by name in byte order; every record keeps what the file gives, the fields the
// engine does not interpret included, so that nothing read is lost.
//
// The file: the magic word (ignored), the version (0 to 11), then the sections
// the version has, each a count and that many {key, record}. Mesh, node,
// material and animation records start with a version of their own that gates
// their fields. Older records are converted on the way in (face planes from the
// face normals, a material's last value 1.0).
#pragma once

#include "math3d/AnimRecords.h"
#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CByteReader;

// What reading a scene database may allocate, per byte of the file: a file of
// the smallest records (a mesh record of its version word alone under a key of
// no text is 8 bytes on file, some 900 in memory) stays well within it; the
// face planes that older meshes rebuild from their face count are charged to it
// too, so that no file of n bytes makes the reader take more than this many
// times n, plus a constant.
constexpr size_t kDbBytesPerByte = 128;

// A box along three axes: centre, the length of the half-extents' vector, the axes and their half-extents.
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

struct CDbMesh {
    std::string name;
    CDbOrientedBox bounds;
    std::string secondName;
    uint32_t vertexCount = 0, faceCount = 0, cornerCount = 0;
    std::vector<std::string> groupMaterials; // the material key of each group
    std::vector<C3DVector> positions;
    std::vector<uint32_t> words1;
    std::vector<uint8_t> faceGroups;
    std::vector<uint32_t> faceWords;
    std::vector<uint16_t> corners; // three vertex indices a face
    std::vector<uint32_t> cornerColours;
    std::vector<C3DVector> cornerNormals;
    std::vector<CDbPair> textureCoordinates, pairs2, pairs3;
    std::vector<uint32_t> words2;
    std::vector<uint16_t> shorts1;
    std::vector<uint16_t> groupFaceCounts;
    std::vector<std::string> boneNames;
    std::vector<uint8_t> vertexBones;
    std::vector<uint16_t> cornerRenderVertices, groupRenderVertexCounts, renderVertexPositions,
        renderVertexNormals;
    std::vector<C3DVector> normals;
    std::vector<CDbPlane> facePlanes;
    std::vector<CDbPlane> edgePlanes;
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

struct CDbMaterial {
    std::string texts[7]; // [0] the name, [2] the texture image
    uint32_t colours[4] = { 0, 0, 0, 0 }; // packed alpha, red, green, blue
    float firstValue = 0.0f;
    float transparency = 0.0f;
    uint32_t flags = 0;
    float lastValue = 0.0f;
};

struct CDbCamera {
    std::string name, secondName;
    CQuaternion orientation;
    C3DVector position;
    float fieldOfView = 0.0f, nearDistance = 0.0f, farDistance = 0.0f;
    uint32_t flags = 0;
};

struct CDbLight {
    std::string name, secondName;
    CQuaternion orientation;
    C3DVector position;
    uint32_t colourA = 0, colourD = 0, colourS = 0;
    float value1 = 0.0f, value2 = 0.0f, value3 = 0.0f, coneAngle = 0.0f, intensity = 0.0f;
    uint32_t flags = 0;
};

class CDbScene {
public:
    static constexpr uint32_t kNewestVersion = 11;

    // Empties the tables, then reads one file.
    bool Load(const uint8_t* data, size_t size);
    // Reads one file into the tables as they are. False, with `error` saying why,
    // for a version above 11 (the tables untouched, the version kept), for a file
    // that ends early or whose counts cannot fit in what is left, and for one that
    // would take more memory than its budget, kDbBytesPerByte bytes a byte of the
    // file (what was read stays). An allocation the system refuses refuses the
    // file the same way.
    bool Read(CByteReader& in);
    // Empties the tables; the version stays.
    void Clear();

    uint32_t version = 0;
    // Why the last Load or Read refused its file: the record it stopped in and the
    // reason, in the log's words; empty when it read the file whole.
    std::string error;
    std::map<std::string, std::string> environment;
    std::map<std::string, CDbMesh> meshes;
    std::map<std::string, CDbNode> hierarchy;
    std::map<std::string, CDbMaterial> materials;
    std::map<std::string, CDbAnimation> animations;
    std::map<std::string, CDbCamera> cameras;
    std::map<std::string, CDbLight> lights;
};
