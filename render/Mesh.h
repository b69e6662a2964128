// The render mesh: a mesh as the transform, lighting, visibility and draw
// passes read it. Its arrays start on 64-byte boundaries (CAlignedAllocator),
// positions and face planes are also laid out four at a time for the vector
// kernels, and lists end with markers in place of counts: a position and a face
// plane whose first word is the bit pattern FFFFFFFF, 65535 after the corners
// and the corners' normal indices, and a block whose first word is FFFFFFFF.
// The scene library fills it from a scene file's mesh (scene3d/MeshBuilder.h).
#pragma once

#include "math3d/Geometry.h"
#include "math3d/Vector.h"
#include "render/AlignedAllocator.h"

#include <cstdint>
#include <string>
#include <vector>

class C3DFrame;
class C3DObject;
struct C3DMaterial;

// Render flags of a mesh.
enum : uint32_t {
    MESH_EDGE_PLANES = 0x1, // face groups and edge planes built
    MESH_RENDER_DATA = 0x2, // texture coordinates, bones, group counts, render-vertex tables built
    MESH_OBJECT_BIT = 0x10, // the object rendering sets its 0x1080000 from it
    MESH_RENDER_VERTICES = 0x20, // render-vertex tables present
    MESH_TEXTURE_COORDS = 0x100, // texture coordinates present
    MESH_MARKS_ATTACHED = 0x10000000, // AttachMarkedVertices does nothing
};

// The word that ends the lists of 16-bit indexes.
constexpr uint16_t kMeshListEnd = 65535;
// The first word of the last position, the last face plane and the block after
// the last filled block.
constexpr uint32_t kMeshEndMarker = 0xFFFFFFFFu;
// The largest float: the distance of the padding lanes of a face-plane block,
// which no point passes.
constexpr float kMeshNoPlane = 3.4028235e38f;

// Four positions, component by component.
struct C3DVertexBlock {
    float x[4], y[4], z[4];
};
static_assert(sizeof(C3DVertexBlock) == 48);

// Four face planes, component by component.
struct C3DPlaneBlock {
    float nx[4], ny[4], nz[4], d[4];
};
static_assert(sizeof(C3DPlaneBlock) == 64);
static_assert(sizeof(C3DPlane) == 16);

// A float's bit pattern, for the markers.
uint32_t FloatBits(float value);
float FloatFromBits(uint32_t bits);

class C3DMesh {
public:
    // An empty mesh: no name, zero bounds and box, every list empty, no storage.
    C3DMesh();
    // A deep copy: every list in fresh storage of exactly its size; the group
    // materials are shared (they belong to the 3D world).
    C3DMesh(const C3DMesh& other) = default;
    C3DMesh& operator=(const C3DMesh& other) = default;
    C3DMesh(C3DMesh&& other) noexcept = default;
    C3DMesh& operator=(C3DMesh&& other) noexcept = default;
    // Releases the group materials first, then the other lists in the reverse of
    // their order, the name last.
    ~C3DMesh() = default;

    // The last three steps of a build, from the bounds, the positions and the
    // face planes: the box matrix, the vertex blocks, the face-plane blocks.
    void BuildBoxMatrix();
    void BuildVertexBlocks();
    void BuildPlaneBlocks();

    // Re-expresses every vertex in the frame of its bone (the first of
    // `objects`, in order, named like the vertex's bone name), the mesh being
    // placed by `meshFrame`, then regroups the vertices object by object: vertex
    // bones become object indexes and boneVertexCounts the vertices of each
    // object. A vertex whose bone index is past the bone names, or whose bone
    // names no object (or one past index 255), keeps its position and its bone
    // byte and follows the bound vertices, with an error line per bone.
    void BindToBones(const std::vector<const C3DObject*>& objects, const C3DFrame& meshFrame);
    // Re-expresses the marked vertices (mark bit 0) of a mesh placed by `frame`
    // in the frame's parent; nothing without marks or with MESH_MARKS_ATTACHED.
    void AttachMarkedVertices(const C3DFrame& frame);

    std::string name;
    C3DBox bounds;
    uint32_t renderFlags = 0;
    float boxMatrix[3][4] = {}; // row i: centre_i, then the axes' i components times their half-extents
    C3DVector4 scaledAxes[3]; // axis k times half-extent k (w = 0)
    C3DVector4 boxCentre; // (w = 0)
    uint32_t word = 0;
    uint32_t vertexCount = 0, faceCount = 0, cornerCount = 0;
    uint32_t renderVertexCount = 0;
    uint32_t normalCount = 0;
    uint32_t groupCount = 0;
    CAlignedList<C3DVector> positions; // then the end position
    CAlignedList<uint8_t> vertexMarks; // 1 where a corner of the vertex is marked
    CAlignedList<uint8_t> vertexBones; // the bone (after BindToBones the object) of each vertex
    CAlignedList<uint16_t> groupFaceCounts;
    std::vector<uint32_t> faceWords;
    CAlignedList<C3DPlane> facePlanes; // then the end plane
    CAlignedList<uint16_t> faceGroups;
    CAlignedList<uint16_t> corners; // three a face, then kMeshListEnd
    CAlignedList<uint16_t> cornerRenderVertices;
    CAlignedList<uint16_t> cornerNormalIndices; // then kMeshListEnd
    CAlignedList<C3DVector2> textureCoordinates;
    CAlignedList<C3DPlane> edgePlanes; // three a face: inside the face where q . x >= d
    CAlignedList<uint16_t> groupRenderVertexCounts;
    CAlignedList<uint16_t> renderVertexPositions;
    CAlignedList<uint16_t> renderVertexNormals;
    CAlignedList<C3DVector4> normals; // (x, y, z, 0), one a render vertex in the end
    std::vector<std::string> boneNames;
    CAlignedList<uint16_t> boneVertexCounts; // filled by BindToBones
    CAlignedList<C3DVertexBlock> vertexBlocks;
    CAlignedList<C3DPlaneBlock> facePlaneBlocks;
    std::vector<C3DMaterial*> groupMaterials; // one a group; null when not registered; not owned
};
