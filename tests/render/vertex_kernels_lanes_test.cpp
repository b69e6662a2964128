// The x87 family's vertex loops run four vertices at a time where the processor
// has AVX2 and in pairs elsewhere: both give the same bits, for every vertex
// count (whole steps and the lanes left over), inside the view, across it and in
// camera space.
#include "kit/db_meshes.h"
#include "kit/fake_time.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "pixel/PixelCpu.h"
#include "render/pipeline/Pipeline.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr uint32_t kCmovWord = 0x00808001;
constexpr uint32_t kObjectFlags = PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_LIGHTING;

class X87Lanes : public ::testing::Test {
protected:
    X87Lanes()
    {
        C3DFrame::ResetWorld();
        KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
        m_camera.SetFar(5000);
        m_wide.SetCpuFeatures(kCmovWord);
        m_pairs.SetCpuFeatures(kCmovWord);
    }
    ~X87Lanes() override { ClearPixelCpuFeatureOverride(); }

    // The same call through the processor's own lanes, then through pairs.
    void Both(const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags)
    {
        ClearPixelCpuFeatureOverride();
        m_wide.TransformVertices(m_camera, frame, mesh, flags);
        SetPixelCpuFeatureOverride(PIXEL_CPU_SSE2);
        m_pairs.TransformVertices(m_camera, frame, mesh, flags);
        ClearPixelCpuFeatureOverride();
    }

    template <class T> static bool SameBytes(const T* a, const T* b, uint32_t count)
    {
        return std::memcmp(a, b, sizeof(T) * count) == 0;
    }

    kit::FakeTime m_time;
    kit::UseFakeTime m_useTime { m_time };
    C3DCamera m_camera;
    C3DPipeline m_wide { 2048, 2048, 16 };
    C3DPipeline m_pairs { 2048, 2048, 16 };
};

TEST_F(X87Lanes, FourAtATimeAndPairsGiveTheSameBits)
{
    // Vertex counts 6, 15, 2,049 and 4,097: two, three, one and one left over.
    const std::pair<uint32_t, uint32_t> grids[] = { { 2, 1 }, { 2, 4 }, { 2, 682 }, { 16, 240 } };
    for (auto [cellsX, cellsY] : grids) {
        const C3DMesh grid = KitRenderMesh(KitDbGrid(cellsX, cellsY));
        for (float z : { 2000.0f, 150.0f, 40.0f })
            for (uint32_t flags : { kObjectFlags, kObjectFlags | PIPE_CAMERA_SPACE }) {
                const std::string what = std::to_string(grid.vertexCount) + " vertices at "
                    + std::to_string(z) + " flags " + std::to_string(flags);
                C3DFrame frame(nullptr, C3DVector(0.5f * float(cellsX), -0.5f * float(cellsY), z),
                    CQuaternion(C3DVector(0.1f, 1, 0), 3.1f));
                Both(frame, grid, flags);
                ASSERT_EQ(m_wide.m_clipUnion, m_pairs.m_clipUnion) << what;
                ASSERT_EQ(m_wide.m_clipIntersection, m_pairs.m_clipIntersection) << what;
                const uint32_t n = grid.vertexCount;
                EXPECT_TRUE(SameBytes(m_wide.m_clipCodes.data(), m_pairs.m_clipCodes.data(), n)) << what;
                EXPECT_TRUE(SameBytes(m_wide.m_positions.data(), m_pairs.m_positions.data(), n)) << what;
                EXPECT_TRUE(SameBytes(m_wide.m_screen.data(), m_pairs.m_screen.data(), n)) << what;
                EXPECT_TRUE(SameBytes(m_wide.m_faceCodes.data(), m_pairs.m_faceCodes.data(), grid.faceCount))
                    << what;
                EXPECT_EQ(m_wide.m_projectedVertices, m_pairs.m_projectedVertices) << what;
            }
    }
}

} // namespace
