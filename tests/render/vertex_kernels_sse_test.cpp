// The SSE family's own cases (its comparison with the portable routines on the
// shared scenes is in vertex_kernels_test.cpp): the tails of the grouped steps
// for every small count (vertex counts not a multiple of 8, face counts not a
// multiple of 4, odd counts), the grouped and single-vertex codes at the
// bounds, the bit-expansion table, a caller's own control word, and the
// reciprocals each projection takes from the estimates (os/estimate.h).
#include "kit/db_meshes.h"
#include "kit/estimates.h"
#include "render/kernels/VertexKernels.h"
#include "vertex_kernels.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace {

using namespace vertexkernels;

// `faces` triangles side by side at depth 10, one in three wound the other way
// (turned away from the camera); with `crossing`, the first one reaches across
// the right side. The copy holds every list in storage of exactly its size, so
// that a read past the mesh builder's slack would be seen.
C3DMesh Strip(uint32_t faces, bool crossing)
{
    std::vector<C3DVector> corners;
    for (uint32_t f = 0; f < faces; ++f) {
        const float x = crossing && f == 0 ? 31.5f : -12.0f + 2.5f * float(f);
        const C3DVector a(x, -1, 10), b(x + 1, 1, 10), c(x + 1, -1, 10);
        corners.insert(corners.end(), { a, f % 3 == 2 ? c : b, f % 3 == 2 ? b : c });
    }
    return C3DMesh(KitRenderMesh(KitDbTriangles(corners)));
}

// The vertex of the mesh at p.
uint32_t VertexAt(const C3DMesh& mesh, const C3DVector& p)
{
    uint32_t v = 0;
    while (v + 1 < mesh.vertexCount
        && (mesh.positions[v].x != p.x || mesh.positions[v].y != p.y || mesh.positions[v].z != p.z))
        ++v;
    return v;
}

constexpr float kUnwritten = 7.0f;

class SseKernels : public VertexKernels {
protected:
    // The kernel pipeline's screen records and face codes set to marks first.
    void MarkAndRun(const C3DMesh& mesh, uint32_t flags)
    {
        m_kernel.ReserveForMesh(mesh);
        std::fill(m_kernel.m_screen.begin(), m_kernel.m_screen.end(), C3DVector4(kUnwritten, 0, 0, 0));
        std::fill(m_kernel.m_faceCodes.begin(), m_kernel.m_faceCodes.end(), uint8_t(0x55));
        C3DFrame frame;
        Both(kSseWord, frame, mesh, flags);
    }
};

// Every count from one face (3 vertices) to eleven (33), inside (the fused
// path) and across the right side, in both spaces: the portable results, and
// what the whole steps write past the counts.
TEST_F(SseKernels, TheTailsOfEveryCount)
{
    for (uint32_t faces = 1; faces <= 11; ++faces)
        for (bool crossing : { false, true })
            for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
                const C3DMesh mesh = Strip(faces, crossing);
                const uint32_t n = mesh.vertexCount;
                ASSERT_EQ(n, 3 * faces);
                const std::string what = std::to_string(faces) + " faces" + (crossing ? " crossing" : "")
                    + (flags == kCameraSpaceFlags ? " camera space" : "");
                MarkAndRun(mesh, flags);
                ExpectSame(mesh, flags, what, 50.0f);
                const bool grouped = flags == kObjectFlags;
                // Four face codes a step: the filler lanes are hidden.
                const uint32_t written = grouped ? (faces + 3) / 4 * 4 : faces;
                for (uint32_t f = faces; f < written; ++f)
                    EXPECT_EQ(m_kernel.m_faceCodes[f], FACE_HIDDEN) << what << " filler face " << f;
                EXPECT_EQ(m_kernel.m_faceCodes[written], 0x55) << what;
                if (grouped && crossing) {
                    // Eight codes a step; the extra lanes repeat the last vertex, then vertex 0.
                    for (uint32_t j = n; j < (n + 7) / 8 * 8; ++j) {
                        const uint32_t repeated = j < (n + 3) / 4 * 4 ? n - 1 : 0;
                        EXPECT_EQ(m_kernel.m_clipCodes[j], m_kernel.m_clipCodes[repeated] & CLIP_PLANES)
                            << what << " lane " << j;
                    }
                    // A group of four with a used vertex is projected whole, one
                    // without keeps its records.
                    for (uint32_t g = 0; 4 * g < n; ++g) {
                        bool used = false;
                        for (uint32_t j = 4 * g; j < 4 * g + 4; ++j)
                            used = used || (m_kernel.m_clipCodes[j] & CLIP_USED);
                        for (uint32_t j = 4 * g; j < std::min(n, 4 * g + 4); ++j)
                            EXPECT_EQ(m_kernel.m_screen[j].x == kUnwritten, !used) << what << " vertex " << j;
                    }
                }
                if (!grouped) {
                    // Pairs: an odd count whose last vertex is projected writes the record after it.
                    const bool last = (m_kernel.m_clipCodes[n - 1] & (CLIP_USED | CLIP_NEAR)) == CLIP_USED;
                    EXPECT_EQ(m_kernel.m_screen[n].x != kUnwritten, n % 2 == 1 && last) << what;
                }
            }
}

// Codes at the bounds: the grouped kernels (object space, the object crossing
// near so that every vertex is coded) count equality as inside, the
// single-vertex kernels (camera space) count it as outside at far, right and
// bottom; behind the camera both set left and right, top and bottom.
TEST_F(SseKernels, CodesAtTheBoundsOfEachKernel)
{
    const float z = 8.0f; // the bounds' products exact in every rounding mode
    struct Case {
        const char* what;
        C3DVector p;
        uint8_t grouped, single;
    };
    const Case cases[] = {
        { "z = far", C3DVector(0, 0, 101), 0, CLIP_FAR },
        { "x = right z", C3DVector(z * m_camera.m_WindowRight, 0, z), 0, CLIP_RIGHT },
        { "y = bottom z", C3DVector(0, z * m_camera.m_WindowBottom, z), 0, CLIP_BOTTOM },
        { "x = left z", C3DVector(z * m_camera.m_WindowLeft, 0, z), 0, 0 },
        { "behind the camera", C3DVector(0, 0, -10), 0x1F, 0x1F },
    };
    for (const Case& c : cases) {
        const C3DMesh mesh = KitRenderMesh(KitDbTriangles({ c.p, C3DVector(0, 0, 50), C3DVector(1, 0, 50),
            C3DVector(0, 0, 0.5f), C3DVector(1, 0, 0.5f), C3DVector(0, 1, 0.5f) }));
        const uint32_t v = VertexAt(mesh, c.p);
        for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
            C3DFrame frame;
            m_kernel.SetCpuFeatures(kSseWord);
            m_kernel.TransformVertices(m_camera, frame, mesh, flags);
            ASSERT_NE(m_kernel.m_clipUnion, 0u) << c.what; // not the fused path
            EXPECT_EQ(m_kernel.m_clipCodes[v] & CLIP_PLANES, flags == kObjectFlags ? c.grouped : c.single)
                << c.what << " flags " << flags;
        }
    }
}

TEST(SseTables, TheBitExpansionTableHasAByteABit)
{
    InitSseTables();
    EXPECT_EQ(g_BitExpandTable[0], 0u);
    EXPECT_EQ(g_BitExpandTable[0xFF], 0x0101010101010101u);
    EXPECT_EQ(g_BitExpandTable[0xA5], 0x0100010000010001u);
}

// A caller that rounds upwards and flushes denormals keeps its control word,
// and gets the same codes and face codes as under the default word.
TEST_F(SseKernels, ACallersOwnControlWordIsKept)
{
    const C3DMesh cube = KitRenderMesh(KitDbCube(true));
    C3DFrame frame(nullptr, C3DVector(0.5f, 0, 6), CQuaternion(C3DVector(1, 1, 0), 0.4f));
    const unsigned before = _mm_getcsr();
    for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
        m_kernel.SetCpuFeatures(kSseWord);
        m_kernel.TransformVertices(m_camera, frame, cube, flags);
        const std::vector<uint8_t> codes(m_kernel.m_clipCodes.begin(), m_kernel.m_clipCodes.begin() + 8);
        const std::vector<uint8_t> faces(m_kernel.m_faceCodes.begin(), m_kernel.m_faceCodes.begin() + 12);
        const unsigned own = (before & ~0x6000u) | 0x4000u | 0x8000u; // round up, flush to zero
        _mm_setcsr(own);
        m_kernel.TransformVertices(m_camera, frame, cube, flags);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(before);
        EXPECT_EQ(after, own) << flags;
        EXPECT_TRUE(std::equal(codes.begin(), codes.end(), m_kernel.m_clipCodes.begin())) << flags;
        EXPECT_TRUE(std::equal(faces.begin(), faces.end(), m_kernel.m_faceCodes.begin())) << flags;
    }
}

// Each kernel that projects (fused, grouped, single-vertex) takes 1/z from the
// estimates, whichever source gives them (another maker's only in the seam's builds).
TEST_F(SseKernels, EveryProjectionTakesTheEstimatesReciprocal)
{
    const EOsEstimates saved = OsEstimates();
    for (const EOsEstimates source : { EOsEstimates::Processor, EOsEstimates::OtherMaker }) {
        OsSetEstimates(source);
        for (bool crossing : { false, true })
            for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
                const C3DMesh mesh = Strip(5, crossing);
                MarkAndRun(mesh, flags);
                const uint32_t v = VertexAt(mesh, C3DVector(-12, -1, 10));
                ASSERT_EQ(m_portable.m_clipCodes[v] & (CLIP_USED | CLIP_NEAR), CLIP_USED);
                EXPECT_EQ(m_kernel.m_screen[v].w, OsReciprocalEstimate(m_portable.m_positions[v].z))
                    << int(source) << (crossing ? " crossing" : "") << " flags " << flags;
            }
    }
    OsSetEstimates(saved);
}

} // namespace
