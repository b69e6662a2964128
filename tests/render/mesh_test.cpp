// Render meshes and what a scene places: the aligned allocator, deep copies,
// the blocks of four, re-expressing vertices in other frames, scene objects,
// lights and texture records.
#include "gfx2d/Texture.h"
#include "kit/reader_checks.h"
#include "kit/recording_device.h"
#include "math3d/Material.h"
#include "math3d/Near.h"
#include "render/Mesh.h"
#include "render/Object.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using LogLines = CLogCatcher;

bool IsNan(float value)
{
    // NaN is the only value that compares unequal to itself. A compiler setting that assumes there
    // are no NaNs would make this always false.
    return value != value;
}

// An element of exactly N bytes, for sizes that do not divide evenly into 64.
template <size_t N> struct Bytes {
    uint8_t b[N];
};

bool Aligned(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 64 == 0;
}

// Allocates, checks the alignment and reads the slack after the last element
// (the sanitizer reports a read outside the block), then frees.
template <class T> void CheckAllocator()
{
    CAlignedAllocator<T> allocator;
    // Blocks are counted relative to this value, since others may already be alive when the check
    // starts.
    const long before = AlignedBlocksAlive();
    // The small counts end partway through a 64-byte unit: seven elements of two bytes stop at
    // byte 14, so the slack has to be readable from there.
    for (size_t n : { size_t(1), size_t(2), size_t(3), size_t(7), size_t(100) }) {
        T* p = allocator.allocate(n);
        EXPECT_TRUE(Aligned(p)) << sizeof(T) << " x " << n;
        EXPECT_EQ(AlignedBlocksAlive(), before + 1);
        // The pointer is volatile so that the compiler keeps the reads although their sum is never
        // used.
        const volatile uint8_t* end = reinterpret_cast<const uint8_t*>(p + n);
        unsigned sum = 0;
        for (size_t i = 0; i < kAlignedSlack; ++i)
            sum += end[i];
        (void)sum;
        allocator.deallocate(p, n);
        EXPECT_EQ(AlignedBlocksAlive(), before);
    }
    // A request for no elements gives null and leaves the count alone, so there is nothing to
    // free.
    EXPECT_EQ(allocator.allocate(0), nullptr);
    EXPECT_EQ(AlignedBlocksAlive(), before);
}

class RenderMesh : public ::testing::Test {
protected:
    void SetUp() override { C3DFrame::ResetWorld(); }
};

// A mesh of `n` vertices along x, two faces, in the state a build leaves.
C3DMesh Filled(uint32_t n = 4)
{
    // The faces and render vertices name vertices 0 to 3 whatever n is, so a mesh made with a
    // smaller n is only good for tests that look at its positions. The blocks are built last
    // because they are filled from the positions and planes set above them.
    C3DMesh m;
    m.name = "filled";
    m.vertexCount = n;
    for (uint32_t v = 0; v < n; ++v)
        m.positions.push_back(C3DVector(float(v), 0, 0));
    // An extra position closes the list, so positions holds n + 1 entries while vertexCount stays
    // n. Its x is the marker's bit pattern, which reads as a NaN.
    m.positions.push_back(C3DVector(FloatFromBits(kMeshEndMarker), 0, 0));
    m.faceCount = 2;
    m.cornerCount = 6;
    // The end value is not part of cornerCount, which stays at 6.
    m.corners = { 0, 1, 2, 0, 2, 3, kMeshListEnd };
    m.facePlanes = { C3DPlane(C3DVector(0, 0, 1), 0), C3DPlane(C3DVector(0, 0, 1), 0) };
    m.renderVertexPositions = { 0, 1, 2, 3 };
    m.faceWords = { 1, 2 };
    m.boneNames = { "bone" };
    m.BuildVertexBlocks();
    m.BuildPlaneBlocks();
    return m;
}

} // namespace

TEST(AlignedAllocator, EveryElementSizeStartsOn64BytesWithReadableSlackAndNoLeak)
{
    CheckAllocator<uint8_t>();
    CheckAllocator<uint16_t>();
    CheckAllocator<uint32_t>();
    CheckAllocator<C3DVector2>();
    CheckAllocator<C3DVector>();
    CheckAllocator<C3DVector4>();
    CheckAllocator<C3DVertexBlock>();
    CheckAllocator<C3DPlaneBlock>();
    CheckAllocator<Bytes<100>>();
    // A list grows through the allocator and gives everything back.
    const long before = AlignedBlocksAlive();
    {
        // The inner scope destroys the list before the blocks are counted again. Checking after
        // each push catches a badly aligned block at whichever growth step produced it.
        CAlignedList<C3DVector> list;
        for (int i = 0; i < 1000; ++i) {
            list.push_back(C3DVector(float(i), 0, 0));
            ASSERT_TRUE(Aligned(list.data()));
        }
    }
    EXPECT_EQ(AlignedBlocksAlive(), before);
}

TEST_F(RenderMesh, AnEmptyMeshCopiesWithoutAllocating)
{
    const long before = AlignedBlocksAlive();
    const C3DMesh empty;
    EXPECT_EQ(empty.bounds.axis[0].x, 0.0f) << "zero vectors in the bounds";
    C3DMesh copy(empty);
    EXPECT_EQ(AlignedBlocksAlive(), before);
    // Capacity is tested and not size, because an empty list could still have reserved memory.
    EXPECT_EQ(copy.positions.capacity(), 0u);
    EXPECT_EQ(copy.vertexBlocks.capacity(), 0u);
    EXPECT_EQ(copy.facePlaneBlocks.capacity(), 0u);
    EXPECT_EQ(copy.faceWords.capacity(), 0u);
}

TEST_F(RenderMesh, ACopyIsDeepButSharesItsGroupMaterials)
{
    C3DMaterial wood;
    wood.name = "wood";
    C3DMesh source = Filled();
    source.positions.reserve(100); // the copy takes only the size
    source.groupMaterials = { &wood, nullptr };
    const long before = AlignedBlocksAlive();
    {
        C3DMesh copy(source);
        EXPECT_GT(AlignedBlocksAlive(), before);
        EXPECT_EQ(copy.name, "filled");
        EXPECT_NE(copy.positions.data(), source.positions.data());
        EXPECT_TRUE(Aligned(copy.positions.data()));
        EXPECT_TRUE(Aligned(copy.facePlanes.data()));
        EXPECT_TRUE(Aligned(copy.vertexBlocks.data()));
        EXPECT_EQ(copy.positions.capacity(), copy.positions.size());
        // Four vertices and the end position.
        EXPECT_EQ(copy.positions.size(), 5u);
        EXPECT_EQ(copy.corners, source.corners);
        EXPECT_EQ(copy.boneNames, source.boneNames);
        EXPECT_EQ(copy.groupMaterials[0], &wood);
        EXPECT_EQ(copy.groupMaterials[1], nullptr);
    }
    EXPECT_EQ(AlignedBlocksAlive(), before);
    // The copy is gone by now. The material and the source's pointer to it are unchanged, so a
    // mesh does not own its group materials.
    EXPECT_EQ(wood.name, "wood");
    EXPECT_EQ(source.groupMaterials[0], &wood);
}

TEST_F(RenderMesh, BindToBonesReexpressesAndRegroupsTheVertices)
{
    C3DFrame meshFrame(nullptr, C3DVector(0, 0, 10));
    C3DObject a(nullptr, nullptr, "a", CQuaternion(), C3DVector(1, 0, 0), 1.0f, 0);
    C3DObject b(
        nullptr, nullptr, "b", CQuaternion(C3DVector(0, 0, 1), 1.5707964f), C3DVector(0, 5, 0), 2.0f, 0);
    // No bone name matches this object, so it ends with a vertex count of 0 but still keeps its
    // place in the counts.
    C3DObject unnamed(nullptr, nullptr, "c", CQuaternion(), C3DVector(), 1.0f, 0);
    C3DMesh m = Filled(5);
    m.corners = { 0, 1, 2, 0, 2, 4, kMeshListEnd };
    // Listed in reverse so that the renumbering checked below cannot be mistaken for an unchanged
    // list.
    m.renderVertexPositions = { 4, 3, 2, 1, 0 };
    m.boneNames = { "b", "a", "nobody" };
    // Vertex 0 and 3 on bone "b" (object 1), 1 on "a" (object 0), 2 on a name of
    // no object, 4 past the names.
    m.vertexBones = { 0, 1, 2, 0, 9 };
    m.vertexMarks = { 0, 1, 0, 0, 1 };
    // Taken before the call, which rewrites the positions in place.
    const std::vector<C3DVector> before(m.positions.begin(), m.positions.end());
    LogLines log;
    m.BindToBones({ &a, &b, &unnamed }, meshFrame);
    // Both problems are only logged: binding goes on, and the vertices concerned are kept at the
    // end of the order.
    EXPECT_NE(log.Text().find("l'os nobody ne nomme aucun objet"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("un sommet nomme un os absent"), std::string::npos) << log.Text();
    // The new order: object 0 (vertex 1), object 1 (vertices 0, 3), then 2 and 4 as they were.
    EXPECT_EQ(m.boneVertexCounts, (CAlignedList<uint16_t> { 1, 2, 0 }));
    // Bound vertices now carry their object's index, while the two unbound ones keep their old
    // values. The 2 is therefore still an index into the bone names and does not mean object 2,
    // whose count is 0.
    EXPECT_EQ(m.vertexBones, (CAlignedList<uint8_t> { 0, 1, 1, 2, 9 }));
    EXPECT_EQ(m.vertexMarks, (CAlignedList<uint8_t> { 1, 0, 0, 0, 1 }));
    // Vertex 1, (1, 0, 10) in the world, in a's frame.
    EXPECT_TRUE(VectorNear(m.positions[0], C3DVector(0, 0, 10)));
    // Vertex 3, (3, 0, 10) in the world, in b's frame: (3, -5, 10) turned back a quarter and halved.
    EXPECT_TRUE(VectorNear(m.positions[2], C3DVector(-2.5f, -1.5f, 5.0f)));
    // A tolerance of 0 is right here because an unbound vertex must not pass through any
    // transform, which could round it.
    EXPECT_TRUE(VectorNear(m.positions[3], before[2], 0));
    EXPECT_TRUE(VectorNear(m.positions[4], before[4], 0));
    EXPECT_TRUE(IsNan(m.positions[5].x)) << "the end position stays";
    // Old vertices 0, 1, 2, 3, 4 are now 1, 0, 3, 2, 4, and both index lists are rewritten with
    // that map. The end value stays as it was.
    EXPECT_EQ(m.corners, (CAlignedList<uint16_t> { 1, 0, 3, 1, 3, 4, kMeshListEnd }));
    EXPECT_EQ(m.renderVertexPositions, (CAlignedList<uint16_t> { 4, 2, 3, 0, 1 }));
    // The blocks follow the positions.
    EXPECT_EQ(m.vertexBlocks[0].z[2], m.positions[2].z);
    // Vertex i sits in block i / 4 at place i % 4, so vertex 4 opens the second block.
    EXPECT_EQ(m.vertexBlocks[1].x[0], m.positions[4].x);
}

TEST_F(RenderMesh, MarkedVerticesMoveIntoTheFramesParent)
{
    // The parent has an offset and a scale of its own so that a move into world space by mistake
    // would show: it would give (2, 0, 5) and not (1, 0, 0).
    C3DFrame parent(nullptr, C3DVector(0, 0, 5), CQuaternion(), 2.0f);
    C3DFrame frame(&parent, C3DVector(1, 0, 0), CQuaternion(C3DVector(0, 0, 1), 1.5707964f), 1.0f);
    C3DMesh m = Filled(2);
    m.vertexMarks = { 1, 0 };
    m.AttachMarkedVertices(frame);
    // (0, 0, 0) of the frame is (1, 0, 0) of the parent.
    EXPECT_TRUE(VectorNear(m.positions[0], C3DVector(1, 0, 0)));
    EXPECT_TRUE(VectorNear(m.positions[1], C3DVector(1, 0, 0), 0)) << "not marked";
    // With the flag set, or without marks, nothing moves.
    C3DMesh locked = Filled(2);
    locked.vertexMarks = { 1, 1 };
    locked.renderFlags = MESH_MARKS_ATTACHED;
    // The flag holds the move back even though both vertices are marked.
    locked.AttachMarkedVertices(frame);
    C3DMesh unmarked = Filled(2);
    unmarked.AttachMarkedVertices(frame);
    for (const C3DMesh* mesh : { &locked, &unmarked }) {
        EXPECT_TRUE(VectorNear(mesh->positions[0], C3DVector(0, 0, 0), 0));
        EXPECT_TRUE(VectorNear(mesh->positions[1], C3DVector(1, 0, 0), 0));
    }
}

TEST_F(RenderMesh, ADeadObjectsChildFramesGoToItsParentWhereTheyWere)
{
    C3DFrame root(nullptr, C3DVector(0, 0, 1));
    C3DMesh mesh;
    // Declared outside the inner scope so that it outlives the object it is about to hang from.
    C3DFrame child(nullptr);
    {
        C3DObject object(
            &mesh, &root, "arm", CQuaternion(C3DVector(0, 1, 0), 0.5f), C3DVector(2, 0, 0), 3.0f, 0x40);
        EXPECT_EQ(object.frame.GetParent(), &root);
        EXPECT_EQ(object.name, "arm");
        EXPECT_EQ(object.flags, 0x40u);
        EXPECT_EQ(object.mesh, &mesh);
        // Destroyed before the object, being declared after it. The child hangs from the original
        // only, so the copy's end must leave it alone.
        const C3DObject copy(object);
        EXPECT_EQ(copy.frame.GetParent(), &root);
        EXPECT_TRUE(VectorNear(copy.frame.m_LocalPosition, C3DVector(2, 0, 0), 0));
        EXPECT_EQ(copy.frame.m_LocalScale, 3.0f);
        EXPECT_EQ(copy.mesh, &mesh);
        child.SetParent(&object.frame, false);
        // The position is in the object's own space, so its scale of 3 and its rotation both act
        // on it.
        child.SetPosition(&object.frame, C3DVector(0, 1, 1));
    }
    // The root and the object's offset add up to (2, 0, 1). The child's (0, 1, 1) is scaled to (0,
    // 3, 3) before it is turned. The object's death must leave the child at this same place under
    // its new parent.
    const C3DVector world
        = C3DVector(2, 0, 1) + RotateVector(CQuaternion(C3DVector(0, 1, 0), 0.5f), C3DVector(0, 3, 3));
    EXPECT_EQ(child.GetParent(), &root);
    EXPECT_TRUE(VectorNear(child.GetPosition(nullptr), world, 1e-5f));
}

TEST_F(RenderMesh, ALightCopyTakesEveryValueAndAFrameBesideTheSources)
{
    C3DFrame parent(nullptr, C3DVector(1, 1, 1));
    C3DLight light;
    light.frame.SetParent(&parent, false);
    light.frame.SetPosition(&parent, C3DVector(0, 2, 0));
    light.name = "Omni";
    light.colour2 = C3DVector4(1, 0.5f, 0.25f, 1);
    light.coneCosine = 0.5f;
    light.spare = 3.0f;
    const C3DLight copy(light);
    EXPECT_EQ(copy.name, "Omni");
    EXPECT_EQ(copy.colour2.y, 0.5f);
    EXPECT_EQ(copy.coneCosine, 0.5f);
    EXPECT_EQ(copy.spare, 3.0f);
    EXPECT_EQ(copy.frame.GetParent(), &parent);
    // The parent's (1, 1, 1) plus the local (0, 2, 0). The copy hangs from the same parent as the
    // source, not from the source's frame.
    EXPECT_TRUE(VectorNear(copy.frame.GetPosition(nullptr), C3DVector(1, 3, 1)));
}

TEST(Texture, ACopyTakesTheNameAndNoSurface)
{
    // Declared before the textures so that it is destroyed after them.
    kit::RecordingDevice device;
    CTexture texture;
    EXPECT_EQ(texture.m_surface, nullptr);
    texture.name = "bois";
    texture.Initialize(32, 32, PixelFormatFromId(PFID_A8R8G8B8), 0x11);
    ASSERT_NE(texture.m_surface, nullptr);
    // The surface stays with the source alone, so a single Release at the end is enough.
    const CTexture copy(texture);
    EXPECT_EQ(copy.name, "bois");
    EXPECT_EQ(copy.m_surface, nullptr);
    EXPECT_EQ(copy.memoryImage.Block(), nullptr);
    EXPECT_NE(texture.m_surface, nullptr);
    texture.Release();
}
