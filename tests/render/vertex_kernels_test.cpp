// The vertex kernels of the x87, 3DNow! and SSE families against the portable
// routines on the same meshes and scenes (cubes inside and across the planes,
// grids of 2,049 and 4,097 vertices, camera space, segments), their stated
// differences, the fused path of an object wholly inside, and the processor
// modes they leave as they found them.
#include "kit/db_meshes.h"
#include "render/Object.h"
#include "vertex_kernels.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace {

using namespace vertexkernels;

TEST_F(VertexKernels, CubesMatchThePortableRoutines)
{
    const CQuaternion turned = CQuaternion(C3DVector(0.3f, 1, 0.2f), 0.7f);
    const CScene scenes[] = {
        { "inside", C3DVector(0, 0, 10), CQuaternion() },
        { "inside turned", C3DVector(1, -1, 20), turned, 2.0f },
        { "across the right side", C3DVector(31.5f, 0, 10), turned },
        { "across the top", C3DVector(0, -24, 10), turned },
        { "across near", C3DVector(0.5f, 0, 1.5f), turned },
        { "across far", C3DVector(0, 0, 100.5f), turned },
        { "outside", C3DVector(0, 0, -20), turned },
    };
    for (bool smooth : { false, true }) {
        const C3DMesh cube = KitRenderMesh(KitDbCube(smooth));
        for (const CScene& s : scenes)
            for (uint32_t word : kKernelWords)
                for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
                    C3DFrame frame(nullptr, s.position, s.orientation, s.scale);
                    Both(word, frame, cube, flags);
                    ExpectSame(cube, flags,
                        std::string(s.what) + " " + WordName(word) + " flags " + std::to_string(flags),
                        s.scale * 2.0f + std::fabs(s.position.x) + std::fabs(s.position.y)
                            + std::fabs(s.position.z));
                }
    }
}

TEST_F(VertexKernels, GridsMatchThePortableRoutines)
{
    m_camera.SetFar(5000);
    for (auto [cellsX, cellsY] :
        { std::pair<uint32_t, uint32_t>(2, 682), std::pair<uint32_t, uint32_t>(16, 240) }) {
        const C3DMesh grid = KitRenderMesh(KitDbGrid(cellsX, cellsY));
        ASSERT_TRUE(grid.vertexCount == 2049 || grid.vertexCount == 4097);
        // Turned to face the camera and centred: far enough to be inside, or near
        // enough to cross the top and bottom.
        for (float z : { 2000.0f, 150.0f })
            for (uint32_t word : kKernelWords)
                for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
                    C3DFrame frame(nullptr, C3DVector(0.5f * float(cellsX), -0.5f * float(cellsY), z),
                        CQuaternion(C3DVector(0.1f, 1, 0), 3.1f));
                    Both(word, frame, grid, flags);
                    ExpectSame(grid, flags,
                        std::to_string(grid.vertexCount) + " at " + std::to_string(z) + " " + WordName(word),
                        z + float(cellsY));
                }
    }
}

TEST_F(VertexKernels, SegmentsMatchThePortableRoutines)
{
    // The boned cube's bones "lower" and "upper" with an object between them
    // that names no bone: segments of 4, 0 and 4 vertices.
    C3DMesh cube = KitRenderMesh(KitDbBonedCube());
    const std::array<std::pair<const char*, C3DVector>, 3> bones = { { { "lower", C3DVector(0, -1, 10) },
        { "none", C3DVector(50, 0, 10) }, { "upper", C3DVector(0, 1, 10) } } };
    std::vector<C3DObject> objects;
    objects.reserve(bones.size());
    for (const auto& [name, at] : bones)
        objects.emplace_back(nullptr, nullptr, name, CQuaternion(), at, 1.0f, 0);
    cube.BindToBones({ &objects[0], &objects[1], &objects[2] }, C3DFrame(nullptr, C3DVector(0, 0, 10)));
    ASSERT_EQ(cube.boneVertexCounts.size(), 3u);
    ASSERT_EQ(cube.boneVertexCounts[1], 0u); // a segment of count 0 consumes its frame
    objects[2].frame.SetPosition(nullptr, C3DVector(3, 1, 15));
    objects[2].frame.SetOrientation(nullptr, CQuaternion(C3DVector(0, 0, 1), 0.3f));
    const std::array<const C3DFrame*, 3> frames = { &objects[0].frame, &objects[1].frame, &objects[2].frame };
    for (uint32_t word : kKernelWords) {
        m_kernel.SetCpuFeatures(word);
        for (uint32_t flags : { 0x7300000u, 0x6300000u }) {
            m_portable.TransformSegments(m_camera, frames, cube, flags);
            m_kernel.TransformSegments(m_camera, frames, cube, flags);
            ExpectSame(cube, PIPE_CAMERA_SPACE, WordName(word) + " segments " + std::to_string(flags));
        }
        m_kernel.TransformSegments(m_camera, {}, cube, 0x7300000);
        EXPECT_EQ(m_kernel.m_clipIntersection, 0xFFFFFFFFu) << "an empty list rejects";
    }
}

// Camera space: the shading normals rebuilt from the face normals agree with
// the portable rebuild where the portable touches a slot. The kernels add a
// hidden face's normal at all three corners when one of them is used, where the
// portable adds it at the used corners: a side turned away shares corners with
// the sides seen, so they touch more slots.
TEST_F(VertexKernels, ShadingNormalsMatchThePortableRebuild)
{
    struct Case {
        bool smooth;
        C3DVector position, axis;
        float angle;
    };
    const Case cases[] = {
        { true, C3DVector(0.5f, 0.2f, 8), C3DVector(1, 1, 0), 0.5f },
        { false, C3DVector(0, 0, 10), C3DVector(0, 1, 0), 0.4f },
    };
    for (const Case& c : cases) {
        const C3DMesh cube = KitRenderMesh(KitDbCube(c.smooth));
        C3DFrame frame(nullptr, c.position, CQuaternion(c.axis, c.angle));
        for (uint32_t word : kKernelWords) {
            Both(word, frame, cube, kCameraSpaceFlags);
            RebuildNormals(cube);
            uint32_t portableTouched = 0, kernelTouched = 0;
            for (uint32_t slot = 0; slot < cube.normalCount; ++slot) {
                const C3DVector4 &k = m_kernel.m_shadingNormals[slot], &p = m_portable.m_shadingNormals[slot];
                kernelTouched += (k.x != 0 || k.y != 0 || k.z != 0) ? 1 : 0;
                if (p.x == 0 && p.y == 0 && p.z == 0)
                    continue;
                ++portableTouched;
                const std::string at = WordName(word) + " slot " + std::to_string(slot);
                // The SSE family normalises twice with the root estimate.
                const float near = Estimates() ? 4 * kEstimateError : 2e-4f;
                EXPECT_NEAR(k.x, p.x, near) << at;
                EXPECT_NEAR(k.y, p.y, near) << at;
                EXPECT_NEAR(k.z, p.z, near) << at;
            }
            EXPECT_GT(portableTouched, 0u);
            EXPECT_GT(kernelTouched, portableTouched) << WordName(word) << " " << c.smooth;
        }
    }
}

// The stated differences of the families at the bounds, one table: the code of
// vertex 0 of a camera-space triangle, and whether a face is kept.
TEST_F(VertexKernels, TheStatedDifferences)
{
    const float z = 10.0f;
    const float right = z * m_camera.m_WindowRight;
    struct CodeCase {
        const char* what;
        C3DVector p;
        uint8_t portable, cmov, amd3DNow, sse;
    };
    // Camera space: the SSE family's single-vertex kernels.
    const CodeCase codes[] = {
        { "z = far", C3DVector(0, 0, 101), 0, 0, CLIP_FAR, CLIP_FAR },
        { "x = right z", C3DVector(right, 0, z), 0, 0, 0, CLIP_RIGHT },
        { "behind the camera", C3DVector(0, 0, -10), CLIP_NEAR | CLIP_LEFT | CLIP_TOP, 0x1F, 0x1F, 0x1F },
    };
    for (const CodeCase& c : codes) {
        const C3DMesh mesh = KitRenderMesh(KitDbTriangle(c.p, C3DVector(0, 0, 50), C3DVector(1, 0, 50)));
        C3DFrame frame;
        for (const auto& [word, want] : { std::pair(kPortableWord, c.portable), std::pair(kCmovWord, c.cmov),
                 std::pair(k3DNowWord, c.amd3DNow), std::pair(kSseWord, c.sse) }) {
            m_kernel.SetCpuFeatures(word);
            m_kernel.TransformVertices(m_camera, frame, mesh, kCameraSpaceFlags);
            EXPECT_EQ(m_kernel.m_clipCodes[0] & CLIP_PLANES, want) << c.what << " " << WordName(word);
        }
    }
    // Camera space with the first corner at the eye: n . P0 is a signed zero,
    // the sign of the normal's components. The portable culls both.
    struct FaceCase {
        const char* what;
        C3DVector b, c;
        bool portable, cmov, amd3DNow, sse; // kept
    };
    const FaceCase faces[] = {
        // n = (1, 1, -1), then n = (-5, -1, -2).
        { "n . P0 = +0", C3DVector(0, 1, 1), C3DVector(1, 0, 1), false, true, false, false },
        { "n . P0 = -0", C3DVector(-1, -1, 3), C3DVector(-1, 1, 2), false, true, true, true },
    };
    for (const FaceCase& c : faces) {
        const C3DMesh mesh = KitRenderMesh(KitDbTriangle(C3DVector(), c.b, c.c));
        ASSERT_EQ(mesh.positions[mesh.corners[0]].z, 0.0f) << c.what; // the corner at the eye first
        const C3DVector n = CrossProduct(mesh.positions[mesh.corners[1]], mesh.positions[mesh.corners[2]]);
        const float facing = n.x * 0.0f + n.y * 0.0f + n.z * 0.0f;
        ASSERT_EQ(facing, 0.0f) << c.what;
        C3DFrame frame;
        for (const auto& [word, want] : { std::pair(kPortableWord, c.portable), std::pair(kCmovWord, c.cmov),
                 std::pair(k3DNowWord, c.amd3DNow), std::pair(kSseWord, c.sse) }) {
            m_kernel.SetCpuFeatures(word);
            m_kernel.TransformVertices(m_camera, frame, mesh, kCameraSpaceFlags);
            EXPECT_EQ(m_kernel.m_currentFaceCodes[0] != FACE_HIDDEN, want)
                << c.what << " " << WordName(word) << " sign " << std::signbit(facing);
        }
    }
}

// An object wholly inside: stage one culls and projects at once.
TEST_F(VertexKernels, TheFusedPathOfAnObjectInside)
{
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    for (uint32_t word : kKernelWords) {
        m_kernel.SetCpuFeatures(word);
        m_kernel.ReserveForMesh(cube);
        std::fill(m_kernel.m_positions.begin(), m_kernel.m_positions.end(), C3DVector4(7, 7, 7, 7));
        std::fill(m_kernel.m_clipCodes.begin(), m_kernel.m_clipCodes.end(), uint8_t(0x3F));
        uint32_t flags = kObjectFlags;
        C3DStageCall call { m_camera, &frame, {}, cube, flags };
        PrepareKernels(KernelFamily(word));
        const C3DStageRow* one
            = SelectStageRoutine(EPipeEntry::Vertices, EPipeStage::One, flags, KernelFamily(word));
        ASSERT_NE(one, nullptr);
        one->routine(m_kernel, call);
        EXPECT_EQ(flags, kObjectFlags | PIPE_CULLED | PIPE_PROJECTED) << WordName(word);
        EXPECT_EQ(m_kernel.m_clipUnion, 0u);
        EXPECT_EQ(m_kernel.m_clipIntersection, 0u);
        for (uint32_t v = 0; v < cube.vertexCount; ++v) {
            EXPECT_TRUE(m_kernel.m_clipCodes[v] == CLIP_USED || m_kernel.m_clipCodes[v] == 0) << v;
            EXPECT_EQ(m_kernel.m_positions[v].x, 7.0f) << v;
        }
        EXPECT_EQ(g_KernelCacheFlags, uint32_t(KERNEL_CACHE_MATRIX | KERNEL_CACHE_BOX));
    }
}

// Two calls in a row for objects in different places: the second builds its own
// transform (the cache is cleared by every call).
TEST_F(VertexKernels, TwoCallsInARowRebuildTheTransform)
{
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame first(nullptr, C3DVector(0, 0, 10)), second(nullptr, C3DVector(2, 1.5f, 20));
    for (uint32_t word : kKernelWords)
        for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
            m_kernel.SetCpuFeatures(word);
            m_kernel.TransformVertices(m_camera, first, cube, flags);
            m_kernelProjected = m_kernel.m_projectedVertices;
            m_kernel.TransformVertices(m_camera, second, cube, flags);
            m_portable.TransformVertices(m_camera, second, cube, flags);
            ExpectSame(cube, flags, "second object " + WordName(word));
        }
}

// A mesh without faces marks nothing and writes no face code.
TEST_F(VertexKernels, AMeshWithoutFacesMarksNothing)
{
    C3DMesh mesh = KitRenderMesh(KitDbCube(false));
    mesh.faceCount = 0;
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    for (uint32_t word : kKernelWords)
        for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
            std::fill(m_kernel.m_faceCodes.begin(), m_kernel.m_faceCodes.end(), uint8_t(0x55));
            m_kernel.SetCpuFeatures(word);
            m_kernel.TransformVertices(m_camera, frame, mesh, flags);
            for (uint32_t v = 0; v < mesh.vertexCount; ++v)
                EXPECT_EQ(m_kernel.m_clipCodes[v] & CLIP_USED, 0) << WordName(word) << " " << v;
            EXPECT_EQ(m_kernel.m_faceCodes[0], 0x55) << WordName(word);
        }
}

// The rounding mode, the SSE control word and a double computed after the
// pipeline's calls are those from before.
TEST_F(VertexKernels, TheProcessorModesAreLeftAsFound)
{
    const C3DMesh cube = KitRenderMesh(KitDbCube(true));
    C3DFrame frame(nullptr, C3DVector(0.5f, 0, 6));
    volatile double three = 3.0;
    const double third = 1.0 / three;
    const unsigned csr = _mm_getcsr();
    const int rounding = std::fegetround();
    for (uint32_t word : { kPortableWord, kCmovWord, k3DNowWord, kSseWord })
        for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
            m_kernel.SetCpuFeatures(word);
            m_kernel.TransformVertices(m_camera, frame, cube, flags);
            EXPECT_EQ(_mm_getcsr(), csr) << WordName(word);
            EXPECT_EQ(std::fegetround(), rounding) << WordName(word);
            EXPECT_EQ(1.0 / three, third) << WordName(word);
        }
}

} // namespace
