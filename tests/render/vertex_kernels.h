// The fixture of the vertex kernels' tests: a portable pipeline and one of a
// kernel family transforming the same meshes, and the comparison of their
// results within float rounding (the SSE family's within its estimates').
#pragma once

#include "kit/estimates.h"
#include "kit/fake_time.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "render/pipeline/Pipeline.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace vertexkernels {

inline constexpr uint32_t kPortableWord = 0;
inline constexpr uint32_t kCmovWord = 0x00808001;
inline constexpr uint32_t k3DNowWord = 0x80800001;
inline constexpr uint32_t kSseWord = 0x02808001;
inline constexpr uint32_t kKernelWords[] = { kCmovWord, k3DNowWord, kSseWord };

using kit::kEstimateError;

inline constexpr uint32_t kObjectFlags = PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_LIGHTING;
inline constexpr uint32_t kCameraSpaceFlags = kObjectFlags | PIPE_CAMERA_SPACE;

inline std::string WordName(uint32_t word)
{
    return KernelFamilyName(KernelFamily(word));
}

// Float rounding of values of the size of `want`, or of `scale` (the size of
// the values a result is the difference of).
inline void ExpectClose(float got, float want, float relative, const std::string& what, float scale = 1.0f)
{
    EXPECT_NEAR(got, want, relative * std::max(scale, std::fabs(want))) << what;
}

struct CScene {
    const char* what;
    C3DVector position;
    CQuaternion orientation;
    float scale = 1.0f;
};

class VertexKernels : public ::testing::Test {
protected:
    VertexKernels()
    {
        C3DFrame::ResetWorld();
        KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
        m_portable.SetCpuFeatures(kPortableWord);
    }

    // The same transform through the portable routines and the family's.
    void Both(uint32_t word, const C3DFrame& frame, const C3DMesh& mesh, uint32_t flags)
    {
        m_kernel.SetCpuFeatures(word);
        m_portable.TransformVertices(m_camera, frame, mesh, flags);
        m_kernel.TransformVertices(m_camera, frame, mesh, flags);
    }

    // Codes, marks, face codes and screen records agree within float rounding;
    // positions too where the family writes them.
    // `scale`: the size of the object's position and extent, which the
    // camera-space coordinates are sums of.
    void ExpectSame(const C3DMesh& mesh, uint32_t flags, const std::string& what, float scale = 1.0f)
    {
        // Rejected alike (behind the camera the kernels' intersection holds both sides).
        ASSERT_EQ((m_kernel.m_clipIntersection & CLIP_PLANES) != 0,
            (m_portable.m_clipIntersection & CLIP_PLANES) != 0)
            << what;
        if (m_portable.m_clipIntersection & CLIP_PLANES)
            return;
        EXPECT_EQ(m_kernel.m_clipUnion, m_portable.m_clipUnion) << what;
        const bool fused = m_portable.m_clipUnion == 0 && !(flags & PIPE_CAMERA_SPACE);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const std::string at = what + " vertex " + std::to_string(v);
            ASSERT_EQ(m_kernel.m_clipCodes[v], m_portable.m_clipCodes[v]) << at;
            if (!fused && Recorded(v, flags)) {
                ExpectClose(m_kernel.m_positions[v].x, m_portable.m_positions[v].x, 1e-6f, at, scale);
                ExpectClose(m_kernel.m_positions[v].y, m_portable.m_positions[v].y, 1e-6f, at, scale);
                ExpectClose(m_kernel.m_positions[v].z, m_portable.m_positions[v].z, 1e-6f, at, scale);
            }
            if ((m_portable.m_clipCodes[v] & (CLIP_USED | CLIP_NEAR)) != CLIP_USED)
                continue;
            const C3DVector4 &k = m_kernel.m_screen[v], &p = m_portable.m_screen[v];
            // On the screen: the error of x / z times the focal length; the SSE
            // family's 1/z is the estimate.
            const float onScreen = m_camera.m_FocalX * scale * p.w;
            const float relative = Estimates() ? kEstimateError : 1e-6f;
            ExpectClose(k.x, p.x, relative, at + " x", onScreen);
            ExpectClose(k.y, p.y, relative, at + " y", onScreen);
            ExpectClose(k.z, p.z, relative, at + " depth", scale * p.w);
            EXPECT_NEAR(k.w, p.w, 1e-6f * scale * p.w * p.w + relative * p.w) << at << " 1/z";
        }
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            // A face the kernels keep carries the used mark.
            const uint8_t k = m_kernel.m_currentFaceCodes[f], p = m_portable.m_currentFaceCodes[f];
            EXPECT_EQ(k & 0x7F, p & 0x7F) << what << " face " << f;
        }
        EXPECT_EQ(m_kernel.m_projectedVertices - m_kernelProjected,
            m_portable.m_projectedVertices - m_portableProjected)
            << what;
        m_kernelProjected = m_kernel.m_projectedVertices;
        m_portableProjected = m_portable.m_projectedVertices;
    }

    // The kernel pipeline's family takes reciprocals from the processor's estimates.
    bool Estimates() const { return KernelFamily(m_kernel.GetCpuFeatures()) == EKernelFamily::Sse; }

    // The kernel pipeline holds vertex v's position record: the SSE family's
    // grouped kernels (object space) turn only the groups of four with a used
    // vertex into records.
    bool Recorded(uint32_t v, uint32_t flags) const
    {
        if (!Estimates() || (flags & PIPE_CAMERA_SPACE))
            return true;
        const uint32_t group = v & ~3u;
        for (uint32_t j = group; j < group + 4; ++j)
            if (m_kernel.m_clipCodes[j] & CLIP_USED)
                return true;
        return false;
    }

    // Both pipelines rebuild the camera-space shading normals by their family's routine.
    void RebuildNormals(const C3DMesh& mesh)
    {
        for (C3DPipeline* pipe : { &m_portable, &m_kernel }) {
            uint32_t flags = kCameraSpaceFlags;
            C3DStageCall call { m_camera, nullptr, {}, mesh, flags };

            SelectStageRoutine(
                EPipeEntry::Vertices, EPipeStage::Normals, flags, KernelFamily(pipe->GetCpuFeatures()))
                ->routine(*pipe, call);
        }
    }

    kit::FakeTime m_time;
    kit::UseFakeTime m_useTime { m_time };
    C3DCamera m_camera;
    C3DPipeline m_portable { 2048, 2048, 16 };
    C3DPipeline m_kernel { 2048, 2048, 16 };
    uint32_t m_portableProjected = 0, m_kernelProjected = 0;
};

} // namespace vertexkernels
