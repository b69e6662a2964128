// The 3D pipeline's arrays, capacities and per-object state, and the first
// pass: camera-space positions and clip codes, face culling, projection and the
// face mask, on the kit's meshes built by the mesh builder, under every
// processor family's feature word.
#include "kit/db_meshes.h"
#include "kit/estimates.h"
#include "kit/fake_time.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "platform/Clock.h"
#include "render/Object.h"
#include "render/Renderer.h"
#include "render/pipeline/Pipeline.h"
#include "render/pipeline/RenderBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Feature words of each family: none, Pentium II (CMOV, MMX), this machine's
// AMD extended word (CMOV, no SSE bit), Athlon (3DNow!, CMOV), K6-2 (3DNow!
// without CMOV), Pentium III (SSE, CMOV).
constexpr uint32_t kPortableWord = 0;
constexpr uint32_t kPentiumIIWord = 0x00808000;
constexpr uint32_t kThisMachineWord = 0x25D3FBFF;
constexpr uint32_t kAthlonWord = 0x80C08000;
// Bit 31 without the CMOV bit 0x8000: this word takes the 3DNow! family even though it lacks what
// the Cmov family needs, so a choice that looked for CMOV first would show up here and not with
// the Athlon word, which has both bits.
constexpr uint32_t kK62Word = 0x80800000;
constexpr uint32_t kPentiumIIIWord = 0x02C08000;
// The parameter list of the PipelineTransform suite and of the kernel cache test. The five
// families' words give four kernel families, because two words fall to Cmov and two to Amd3DNow. A
// word added here also needs its own name in the generator at the end of the suite.
const uint32_t kFeatureWords[]
    = { kPortableWord, kPentiumIIWord, kThisMachineWord, kAthlonWord, kK62Word, kPentiumIIIWord };

// The object renderer's words: transform, box test and lighting; plus the mode's bits.
constexpr uint32_t kObjectFlags = PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_LIGHTING;
// The camera-space bit changes more than the space of the result. Stage two then culls by normals
// it builds from the transformed positions instead of the mesh's planes, and the kernels no longer
// take their fused path, so positions are written in every family. Tests that read m_positions
// depend on that difference.
constexpr uint32_t kCameraSpaceFlags = kObjectFlags | PIPE_CAMERA_SPACE;

// The flag bits for a camera mode: mode 2 gives 0x200 (parallel) and mode 4 gives 0x400 (offset
// eye). Mode 8 is masked away and gives 0, so a flag word cannot tell it from a perspective
// camera; the tests on CAMERA_EYE rest on that.
uint32_t ModeBits(int32_t mode)
{
    return uint32_t(mode & 6) << 8;
}

// The camera-space position of vertex i without its w. It is only meaningful after a transform
// that wrote positions: after the kernels' fused path it still returns what an earlier transform
// or the test left there.
C3DVector Position(const C3DPipeline& pipe, uint32_t i)
{
    return C3DVector(pipe.m_positions[i].x, pipe.m_positions[i].y, pipe.m_positions[i].z);
}

// `relative`: an error relative to the values on top (a reciprocal estimate's).
void ExpectNear(const C3DVector4& got, const C3DVector4& want, const std::string& what, float relative = 0.0f)
{
    // Screen x and y are in pixels and get the widest absolute bound; depth and 1/z are small
    // numbers and get tighter ones. With `relative` at 1.5 x 2^-12, an x of 340 may be off by
    // about 0.125 pixel, and with 0 only the absolute bound remains.
    EXPECT_NEAR(got.x, want.x, 1e-3f + relative * std::fabs(want.x)) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f + relative * std::fabs(want.y)) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f + relative * std::fabs(want.z)) << what;
    EXPECT_NEAR(got.w, want.w, 1e-6f + relative * std::fabs(want.w)) << what;
}

// State shared by both fixtures below. It does not derive from a gtest class, because one fixture
// adds ::testing::Test and the other TestWithParam, which has a Test of its own; a Test here as
// well would give the second fixture two of them.
class PipelineBase {
protected:
    // The body runs after the members below have been constructed, so the world frame is reset
    // once the pipeline and the camera exist, and before a derived fixture's constructor or a test
    // places any frame.
    PipelineBase() { C3DFrame::ResetWorld(); }

    kit::FakeTime m_time;
    // Must be declared after m_time, which it refers to, and before m_pipe: members are built in
    // this order and destroyed in reverse, so the fake clock is in place for the whole life of the
    // pipeline.
    kit::UseFakeTime m_useTime { m_time };
    C3DPipeline m_pipe { 2048, 2048, 16 };
    C3DCamera m_camera;
};

// --- Arrays and capacities ------------------------------------------------------

class PipelineArrays : public PipelineBase, public ::testing::Test { };

TEST_F(PipelineArrays, ConstructionBuildsEveryGroupForItsCapacity)
{
    EXPECT_EQ(m_pipe.m_vertexCapacity, 2048u);
    EXPECT_EQ(m_pipe.m_faceCapacity, 2048u);
    EXPECT_EQ(m_pipe.m_shadingCapacity, 2048u);
    EXPECT_EQ(m_pipe.m_lightCapacity, 16u);
    EXPECT_EQ(m_pipe.m_positions.size(), 2048u);
    EXPECT_EQ(m_pipe.m_screen.size(), 2048u);
    EXPECT_EQ(m_pipe.m_clipCodes.size(), 2048u);
    EXPECT_EQ(m_pipe.m_faceCodes.size(), 2048u);
    EXPECT_EQ(m_pipe.m_maskedFaceCodes.size(), 2048u);
    // Three entries for each face, one for each corner. The growth test further down shows that
    // this array follows the face capacity and not the shading capacity, which the equal numbers
    // here cannot tell apart.
    EXPECT_EQ(m_pipe.m_generatedCoords[0].size(), 3 * 2048u);
    EXPECT_EQ(m_pipe.m_generatedCoords[1].size(), 3 * 2048u);
    EXPECT_EQ(m_pipe.m_diffuse.size(), 2048u);
    EXPECT_EQ(m_pipe.m_shadingNormals.size(), 2048u);
    EXPECT_EQ(m_pipe.m_preparedLights.size(), 16u);
    // The last element stands for the whole array: a fill that stopped short would leave it
    // without the default normal (0, 0, 1, 0).
    const C3DVector4& n = m_pipe.m_faceNormals[2047];
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 1.0f);
    EXPECT_EQ(n.w, 0.0f);
    for (const void* p : { (const void*)m_pipe.m_positions.data(), (const void*)m_pipe.m_screen.data(),
             (const void*)m_pipe.m_clipCodes.data(), (const void*)m_pipe.m_faceCodes.data(),
             (const void*)m_pipe.m_faceNormals.data(), (const void*)m_pipe.m_shadingNormals.data(),
             (const void*)m_pipe.m_diffuse.data(), (const void*)m_pipe.m_preparedLights.data() })
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    // Both stages pass-through without a source, no colour source, no fog.
    EXPECT_EQ(m_pipe.m_texGenMode[0], 0u);
    EXPECT_EQ(m_pipe.m_texGenMode[1], 0u);
    EXPECT_EQ(m_pipe.m_diffuseSource, kPipeUnset);
    EXPECT_EQ(m_pipe.m_fogSetting, kPipeUnset);
    EXPECT_EQ(m_pipe.GetCpuFeatures(), CPUFeatures);
}

// One pipeline goes through all the rows, so their order matters. 3 x 683 = 2049 vertices need a
// second step of 2048 and give 4096; the 100 vertices after it must leave 4096 alone; 4096 fit
// exactly; 17 x 241 = 4097 need a third step, 6144.
TEST_F(PipelineArrays, VertexCapacityGrowsInStepsOf2048AndNeverShrinks)
{
    struct Case {
        uint32_t cellsX, cellsY; // (cellsX + 1)(cellsY + 1) vertices
        uint32_t vertices, capacity;
    };
    const Case cases[] = {
        { 31, 63, 2048, 2048 },
        { 2, 682, 2049, 4096 },
        { 9, 9, 100, 4096 },
        { 63, 63, 4096, 4096 },
        { 16, 240, 4097, 6144 },
    };
    for (const Case& c : cases) {
        const C3DMesh mesh = KitRenderMesh(KitDbGrid(c.cellsX, c.cellsY));
        ASSERT_EQ(mesh.vertexCount, c.vertices);
        m_pipe.ReserveForMesh(mesh);
        EXPECT_EQ(m_pipe.m_vertexCapacity, c.capacity) << c.vertices;
        EXPECT_EQ(m_pipe.m_positions.size(), c.capacity) << c.vertices;
        EXPECT_EQ(m_pipe.m_clipCodes.size(), c.capacity) << c.vertices;
        // Only a lower bound for the other two groups: they grow by their own counts, which differ
        // from the vertex count in each row.
        EXPECT_GE(m_pipe.m_faceCapacity, mesh.faceCount);
        EXPECT_GE(m_pipe.m_shadingCapacity, mesh.renderVertexCount);
    }
}

// Nothing is reserved by hand here, so the transform has to do it before it writes its first
// vertex. 17 x 241 = 4097 vertices go one past 4096, and 2 x 16 x 240 = 7680 faces round up to
// 8192.
TEST_F(PipelineArrays, TheTransformReservesForItsMesh)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh mesh = KitRenderMesh(KitDbGrid(16, 240));
    C3DFrame frame(nullptr, C3DVector(0, 0, 500));
    m_pipe.TransformVertices(m_camera, frame, mesh, kObjectFlags);
    EXPECT_EQ(m_pipe.m_vertexCapacity, 6144u);
    EXPECT_EQ(m_pipe.m_faceCapacity, 8192u); // 7680 faces
}

// Each group is reallocated on its own. Marks are planted in the vertex, shading and face groups,
// then a mesh with 3200 faces makes only the face group grow, to 4096. The vertex and shading
// marks survive; the face code and normal are back at their defaults, since a group that grows
// does not carry its contents over.
TEST_F(PipelineArrays, GrowingOneGroupKeepsTheOthers)
{
    m_pipe.m_clipCodes[5] = 0x11;
    m_pipe.m_positions[5] = C3DVector4(1, 2, 3, 4);
    m_pipe.m_diffuse[5] = 0x12345678;
    m_pipe.m_faceCodes[5] = 0x22;
    m_pipe.m_faceNormals[5] = C3DVector4(5, 5, 5, 5);
    // 1681 vertices, 3200 faces, fewer than 2048 shading vertices.
    const C3DMesh mesh = KitRenderMesh(KitDbGrid(40, 40));
    ASSERT_LE(mesh.renderVertexCount, 2048u);
    m_pipe.ReserveForMesh(mesh);
    EXPECT_EQ(m_pipe.m_faceCapacity, 4096u);
    EXPECT_EQ(m_pipe.m_vertexCapacity, 2048u);
    EXPECT_EQ(m_pipe.m_shadingCapacity, 2048u);
    EXPECT_EQ(m_pipe.m_clipCodes[5], 0x11);
    EXPECT_EQ(m_pipe.m_positions[5].w, 4.0f);
    EXPECT_EQ(m_pipe.m_diffuse[5], 0x12345678u);
    EXPECT_EQ(m_pipe.m_faceCodes[5], 0);
    EXPECT_EQ(m_pipe.m_faceNormals[5].z, 1.0f);
    EXPECT_EQ(m_pipe.m_faceNormals[5].x, 0.0f);
    EXPECT_EQ(m_pipe.m_faceCodes.size(), 4096u);
    EXPECT_EQ(m_pipe.m_generatedCoords[1].size(), 3 * 4096u);
}

TEST_F(PipelineArrays, ShadingCapacityCoversMoreNormalSlotsThanShadingVertices)
{
    C3DMesh mesh = KitRenderMesh(KitDbCube(false));
    ASSERT_LT(mesh.renderVertexCount, 2048u);
    // Raises the count alone, without adding normals to the mesh. The shading group has to cover
    // the larger of the shading vertices and the normal slots: 3000 slots round up to 4096, while
    // the vertex group stays at 2048. Sizing by renderVertexCount alone would let the loop below
    // run past the end.
    mesh.normalCount = 3000;
    m_pipe.ReserveForMesh(mesh);
    EXPECT_EQ(m_pipe.m_shadingCapacity, 4096u);
    EXPECT_EQ(m_pipe.m_vertexCapacity, 2048u);
    // Every normal slot can be written (the sanitizer watches).
    for (uint32_t i = 0; i < mesh.normalCount; ++i)
        m_pipe.m_shadingNormals[i] = C3DVector4(0, 0, 1, 0);
    EXPECT_EQ(m_pipe.m_diffuse.size(), 4096u);
}

TEST_F(PipelineArrays, ResizeWithLightCapacityZeroKeepsThePreparedLights)
{
    m_pipe.m_preparedLights[3].flags = 7;
    // The fourth argument is the light capacity. Zero sets the recorded capacity to 0 but leaves
    // the array and its contents as they were, so after this call m_lightCapacity and the array's
    // size disagree, and neither can be derived from the other.
    m_pipe.Resize(2048, 2048, 2048, 0);
    EXPECT_EQ(m_pipe.m_lightCapacity, 0u);
    EXPECT_EQ(m_pipe.m_preparedLights.size(), 16u);
    EXPECT_EQ(m_pipe.m_preparedLights[3].flags, 7u);
}

// The base starts with room for no light, so the first light makes 8 prepared records, the eighth
// still fits and the ninth makes 16.
TEST_F(PipelineArrays, AFullLightListGrowsThePreparedLightsByEight)
{
    C3DRenderBase base(2048, 2048);
    C3DLight lights[9];
    base.AddLight(&lights[0]);
    EXPECT_EQ(base.m_lightCapacity, 8u);
    EXPECT_EQ(base.m_preparedLights.size(), 8u);
    for (int i = 1; i < 8; ++i)
        base.AddLight(&lights[i]);
    EXPECT_EQ(base.m_lightCapacity, 8u);
    // The ninth entry repeats the first light on purpose of the next step: a list may hold a light
    // twice, and RemoveLight takes out both entries, so 9 becomes 7 and lights[1] moves to the
    // front. Removing or clearing lights does not give capacity back.
    base.AddLight(&lights[0]);
    EXPECT_EQ(base.m_lightCapacity, 16u);
    EXPECT_EQ(base.m_lights.size(), 9u);
    base.RemoveLight(&lights[0]);
    EXPECT_EQ(base.m_lights.size(), 7u);
    EXPECT_EQ(base.m_lights[0], &lights[1]);
    base.ClearLights();
    EXPECT_TRUE(base.m_lights.empty());
    EXPECT_EQ(base.m_lightCapacity, 16u);
}

// Draws the line between what belongs to one object and what outlasts it. Current colours, texture
// sources and modes, the diffuse source and the fog setting go back to their defaults; texture
// offsets and scales and the fog distance stay. The face mask stays as well, because the transform
// clears it, not EndObject.
TEST_F(PipelineArrays, EndObjectResetsThePerObjectSettingsAlone)
{
    C3DVector2 coords[3];
    uint8_t mask[1] = { 1 };
    m_pipe.m_currentDiffuse = m_pipe.m_diffuse.data();
    m_pipe.m_currentSpecular = m_pipe.m_specular.data();
    m_pipe.m_texGenMode[0] = 2;
    m_pipe.m_texGenMode[1] = kPipeUnset;
    m_pipe.m_texSource[0] = coords;
    m_pipe.m_texSource[1] = coords;
    m_pipe.m_diffuseSource = 1;
    m_pipe.m_fogSetting = 2;
    m_pipe.m_texOffset[1] = C3DVector2(0.5f, 0.25f);
    m_pipe.m_texScale[0] = C3DVector2(2, 3);
    m_pipe.m_fogNear = 0.5f;
    m_pipe.m_faceMask = mask;
    m_pipe.EndObject();
    EXPECT_EQ(m_pipe.m_currentDiffuse, nullptr);
    EXPECT_EQ(m_pipe.m_currentSpecular, nullptr);
    EXPECT_EQ(m_pipe.m_texGenMode[0], 0u);
    EXPECT_EQ(m_pipe.m_texGenMode[1], 0u);
    EXPECT_EQ(m_pipe.m_texSource[0], nullptr);
    EXPECT_EQ(m_pipe.m_texSource[1], nullptr);
    EXPECT_EQ(m_pipe.m_diffuseSource, kPipeUnset);
    EXPECT_EQ(m_pipe.m_fogSetting, kPipeUnset);
    EXPECT_EQ(m_pipe.m_texOffset[1].u, 0.5f);
    EXPECT_EQ(m_pipe.m_texScale[0].v, 3.0f);
    EXPECT_EQ(m_pipe.m_fogNear, 0.5f);
    EXPECT_EQ(m_pipe.m_faceMask, mask);
}

TEST_F(PipelineArrays, DrawModeBitsOfTheGenericVariant)
{
    // Each single bit from 0x4 to 0x80 is enough to ask for the generic variant, even beside a
    // texture bit. The list further down holds words with none of those bits, which must not ask
    // for it.
    for (uint32_t bit = 0x4; bit <= 0x80; bit <<= 1)
        EXPECT_TRUE(PipeGenericDrawMode(bit | PIPE_TEXTURE0)) << bit;
    EXPECT_TRUE(PipeGenericDrawMode(PIPE_NO_ROUTINE));
    for (uint32_t flags : { 0u, 0x1u, 0x2u, 0x3u, 0x200u, 0x400u, 0x20000u, 0x40000u, 0x1700000u, 0x4000u })
        EXPECT_FALSE(PipeGenericDrawMode(flags)) << flags;
    // For this word the difference is 0x1780000: those transform bits are dropped and the drawing
    // bits 0x60E4B stay, so words that differ only in them share a draw mode.
    EXPECT_EQ(PipeDrawMode(0x17E0E4Bu), 0x60E4Bu);
}

TEST_F(PipelineArrays, TimingsAndCountersOfATransform)
{
    // A clock that moves at each read gives a timed pass a total above 0 however fast it runs,
    // while a record that no pass touched stays at exactly 0. Both loops at the end rely on this.
    m_time.m_msPerRead = 1;
    m_pipe.SetCpuFeatures(kPortableWord); // the kernels' inside path culls and projects in stage one
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame inside(nullptr, C3DVector(0, 0, 10));
    C3DFrame outside(nullptr, C3DVector(0, 0, -50));
    m_pipe.TransformVertices(m_camera, inside, cube, kObjectFlags);
    m_pipe.TransformVertices(m_camera, outside, cube, kObjectFlags);
    // Without the transform bit the call still counts as a transform, but not as a visible object.
    // The object behind the camera is counted the same way, hence 3 transforms and 1 visible
    // object, and only the first call projects its 4 vertices.
    m_pipe.TransformVertices(m_camera, inside, cube, kObjectFlags & ~PIPE_TRANSFORM);
    EXPECT_EQ(m_pipe.m_transformCount, 3u);
    EXPECT_EQ(m_pipe.m_visibleObjects, 1u);
    EXPECT_EQ(m_pipe.m_projectedVertices, 4u); // the front face's corners
    for (EPipeTiming record : { TIMING_BOX, TIMING_STAGE_ONE, TIMING_STAGE_TWO, TIMING_STAGE_THREE })
        EXPECT_GT(m_pipe.m_timings[record].total, 0.0) << record;
    for (EPipeTiming record : { TIMING_LIGHTING, TIMING_NORMALS, TIMING_TEXCOORDS, TIMING_DRAW, TIMING_OCCLUSION })
        EXPECT_EQ(m_pipe.m_timings[record].total, 0.0) << record;
}

TEST_F(PipelineArrays, RenderBaseAndRendererPaths)
{
    C3DRenderBase base(2048, 2048);
    EXPECT_EQ(base.m_lightCapacity, 0u);
    EXPECT_EQ(base.m_vertexCapacity, 2048u);
    EXPECT_EQ(base.SoftTarget(), nullptr);
    EXPECT_EQ(base.SoftState(), nullptr);
    EXPECT_EQ(base.HardTarget(), nullptr);
    // A renderer built without a device still holds the hard output alternative, so its soft
    // target is null, as it is for the plain base above. It starts with 16 lights, where the base
    // starts with 0.
    C3DRenderer renderer(nullptr);
    EXPECT_TRUE(std::holds_alternative<C3DHardOutput>(renderer.m_output));
    EXPECT_EQ(renderer.m_lightCapacity, 16u);
    EXPECT_EQ(renderer.m_faceCapacity, 2048u);
    EXPECT_EQ(renderer.SoftTarget(), nullptr);
}

// --- Routine selection ----------------------------------------------------------

TEST(PipelineRoutines, FeatureWordsSelectTheirFamily)
{
    EXPECT_EQ(KernelFamily(kPortableWord), EKernelFamily::Portable);
    EXPECT_EQ(KernelFamily(kPentiumIIWord), EKernelFamily::Cmov);
    EXPECT_EQ(KernelFamily(kThisMachineWord), EKernelFamily::Cmov);
    EXPECT_EQ(KernelFamily(kAthlonWord), EKernelFamily::Amd3DNow);
    EXPECT_EQ(KernelFamily(kK62Word), EKernelFamily::Amd3DNow);
    EXPECT_EQ(KernelFamily(kPentiumIIIWord), EKernelFamily::Sse);
    // With both bits set SSE wins over 3DNow!, so the order of the tests inside KernelFamily
    // matters.
    EXPECT_EQ(KernelFamily(CPU_FEATURE_SSE | CPU_FEATURE_3DNOW), EKernelFamily::Sse);
}

// Selection takes the entry (whole vertices or segments), the stage, the flag word and the family.
// A family without a routine of its own for a case falls back to the portable one: the Pentium III
// word with the parallel bit gets plain TransformClip. A word that no row accepts, such as one
// with both projection bits (0x600), gives null.
TEST(PipelineRoutines, FlagAndFeatureWordsSelectTheRoutine)
{
    using E = EPipeEntry;
    using S = EPipeStage;
    struct Case {
        E entry;
        S stage;
        uint32_t flags;
        uint32_t features;
        const char* name; // null: no routine
    };
    // How to read the raw words: 0x200 is the parallel and 0x400 the offset-eye projection, 0x4000
    // picks the Inside variant, and 0x7300000 is the segments' word. The low bits 0x3 and 0xFC do
    // not take part, as the last whole-vertex case of stage one shows. Segments are culled by
    // normals in each accepted case, since a mesh on several frames has no single object space for
    // its planes.
    const Case cases[] = {
        { E::Vertices, S::One, kObjectFlags, kPortableWord, "TransformClip" },
        { E::Vertices, S::One, kObjectFlags, kThisMachineWord, "TransformClipCmov" },
        { E::Vertices, S::One, kObjectFlags, kK62Word, "TransformClip3DNow" },
        { E::Vertices, S::One, kObjectFlags, kPentiumIIIWord, "TransformClipSse" },
        { E::Vertices, S::One, kCameraSpaceFlags, kPentiumIIIWord, "TransformClipSseCamera" },
        { E::Vertices, S::One, kCameraSpaceFlags, kAthlonWord, "TransformClip3DNow" },
        { E::Vertices, S::One, kObjectFlags | PIPE_PARALLEL, kPentiumIIIWord, "TransformClip" },
        { E::Vertices, S::One, kObjectFlags | PIPE_OFFSET_EYE, kPentiumIIWord, "TransformClip" },
        { E::Vertices, S::One, 0x1780000, kPentiumIIIWord, "TransformClipTwoFrames" },
        { E::Vertices, S::One, 0x1780400, kPortableWord, "TransformClipTwoFrames" },
        { E::Vertices, S::One, kObjectFlags | PIPE_NO_ROUTINE, kPortableWord, nullptr },
        { E::Vertices, S::One, kObjectFlags | 0x600, kPortableWord, nullptr },
        { E::Vertices, S::One, kObjectFlags | 0x3 | 0xFC, kPortableWord, "TransformClip" },
        { E::Segments, S::One, 0x7300000, kPentiumIIIWord, "TransformClipSegmentsSse" },
        { E::Segments, S::One, 0x7300000, kThisMachineWord, "TransformClipSegmentsCmov" },
        { E::Segments, S::One, 0x7300000, kAthlonWord, "TransformClipSegments3DNow" },
        { E::Segments, S::One, 0x7300000, kPortableWord, "TransformClipSegments" },
        { E::Segments, S::One, 0x7300400, kPentiumIIIWord, "TransformClipSegments" },
        { E::Segments, S::One, 0x7380000, kPortableWord, nullptr },
        { E::Vertices, S::Two, kObjectFlags, kPortableWord, "CullFaces" },
        { E::Vertices, S::Two, kObjectFlags, kPentiumIIWord, "CullFacesCmov" },
        { E::Vertices, S::Two, kObjectFlags | PIPE_INSIDE, kK62Word, "CullFacesInside3DNow" },
        { E::Vertices, S::Two, kObjectFlags | PIPE_INSIDE, kPentiumIIIWord, "CullFacesInsideSse" },
        { E::Vertices, S::Two, kCameraSpaceFlags, kPentiumIIIWord, "CullFacesByNormalSse" },
        { E::Vertices, S::Two, kCameraSpaceFlags | PIPE_INSIDE, kThisMachineWord, "CullFacesByNormalInsideCmov" },
        { E::Vertices, S::Two, kObjectFlags | 0x200, kPentiumIIIWord, "CullFacesParallel" },
        { E::Vertices, S::Two, kObjectFlags | 0x4200, kPortableWord, "CullFacesParallelInside" },
        { E::Vertices, S::Two, kObjectFlags | 0x400, kAthlonWord, "CullFacesOffsetEye" },
        { E::Vertices, S::Two, kObjectFlags | 0x4400, kAthlonWord, "CullFacesOffsetEyeInside" },
        { E::Vertices, S::Two, kCameraSpaceFlags | 0x200, kPentiumIIIWord, "CullFacesByNormalParallel" },
        { E::Vertices, S::Two, kCameraSpaceFlags | 0x4200, kPortableWord, "CullFacesByNormalParallelInside" },
        { E::Vertices, S::Two, kCameraSpaceFlags | 0x400, kPortableWord, "CullFacesByNormalOffsetEye" },
        { E::Vertices, S::Two, kCameraSpaceFlags | 0x4400, kPentiumIIIWord, "CullFacesByNormalOffsetEyeInside" },
        { E::Vertices, S::Two, kObjectFlags | 0x800, kPortableWord, nullptr },
        { E::Segments, S::Two, 0x7300000, kPentiumIIIWord, "CullFacesByNormalSse" },
        { E::Segments, S::Two, 0x7304000, kPortableWord, "CullFacesByNormalInside" },
        { E::Segments, S::Two, 0x7300200, kAthlonWord, "CullFacesByNormalParallel" },
        { E::Segments, S::Two, kObjectFlags, kPortableWord, nullptr },
        { E::Vertices, S::Three, kObjectFlags, kPortableWord, "Project" },
        { E::Vertices, S::Three, kObjectFlags, kThisMachineWord, "ProjectCmov" },
        { E::Vertices, S::Three, kObjectFlags, kK62Word, "Project3DNow" },
        { E::Vertices, S::Three, kObjectFlags, kPentiumIIIWord, "ProjectSse" },
        { E::Vertices, S::Three, kCameraSpaceFlags, kPentiumIIIWord, "ProjectSseCamera" },
        { E::Vertices, S::Three, kObjectFlags | 0x200, kPentiumIIIWord, "ProjectParallel" },
        { E::Vertices, S::Three, kObjectFlags | 0x400, kPentiumIIWord, "ProjectOffsetEye" },
        { E::Vertices, S::Three, kObjectFlags | 0x600, kPentiumIIWord, nullptr },
        { E::Segments, S::Three, 0x7300000, kPentiumIIIWord, "ProjectSseCamera" },
        { E::Segments, S::Three, 0x3300000, kPentiumIIIWord, "ProjectSseCamera" },
        { E::Segments, S::Three, 0x7300000, kAthlonWord, "Project3DNow" },
    };
    for (const Case& c : cases) {
        const C3DStageRow* row = SelectStageRoutine(c.entry, c.stage, c.flags, KernelFamily(c.features));
        const std::string what = "stage " + std::to_string(int(c.stage)) + " entry "
            + std::to_string(int(c.entry)) + " flags " + std::to_string(c.flags) + " features "
            + std::to_string(c.features);
        if (!c.name) {
            // The name is streamed only when there is a row, so the message can be built in the
            // passing case too.
            EXPECT_EQ(row, nullptr) << what << " " << (row ? row->name : "");
            continue;
        }
        // An assertion and not an expectation, because the next line reads through the pointer. It
        // ends the test, so the cases after a missing row are not checked in that run.
        ASSERT_NE(row, nullptr) << what;
        EXPECT_STREQ(row->name, c.name) << what;
    }
}

// Walks the table itself, where the cases above only sample it: a row added without its routine,
// families or entries fails here by name.
TEST(PipelineRoutines, EveryRowRunsARoutine)
{
    for (const C3DStageRow& row : PipeStageRows()) {
        EXPECT_NE(row.routine, nullptr) << row.name;
        EXPECT_NE(row.families, 0) << row.name;
        EXPECT_NE(row.entries, 0) << row.name;
    }
}

TEST(PipelineRoutines, TheTransformClearsTheKernelCache)
{
    C3DFrame::ResetWorld();
    kit::FakeTime time;
    kit::UseFakeTime useTime(time);
    C3DPipeline pipe(2048, 2048, 0);
    C3DCamera camera;
    KitPipelineCamera(camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    for (uint32_t features : kFeatureWords) {
        pipe.SetCpuFeatures(features);
        // The cache flags are global and outlast a pipeline, so both are set again before each
        // word. A kernel family must clear them at the start of a transform, or it could reuse a
        // matrix or box built for another object. The portable routines do not use the cache and
        // leave both flags, 3, in place.
        g_KernelCacheFlags = KERNEL_CACHE_MATRIX | KERNEL_CACHE_BOX;
        // Not transformed: what the kernels would build is not there to see.
        pipe.TransformVertices(camera, frame, cube, kObjectFlags & ~PIPE_TRANSFORM);
        EXPECT_EQ(g_KernelCacheFlags, features == kPortableWord ? 3u : 0u) << features;
    }
}

// --- The transform under every family ------------------------------------------

class PipelineTransform : public PipelineBase, public ::testing::TestWithParam<uint32_t> {
protected:
    // Runs after the pipeline has been built in the base, so the parameter's word replaces the
    // features the pipeline took from the machine, and each test body starts with its family
    // already selected.
    PipelineTransform() { m_pipe.SetCpuFeatures(GetParam()); }

    // The x87, 3DNow! and SSE families run their own kernels; their differences
    // from the portable routines are stated where they show.
    bool Kernel() const { return KernelFamily(GetParam()) != EKernelFamily::Portable; }
    bool Is3DNow() const { return KernelFamily(GetParam()) == EKernelFamily::Amd3DNow; }
    bool IsSse() const { return KernelFamily(GetParam()) == EKernelFamily::Sse; }

    // The clip code of vertex 0 of a triangle p, (0, 0, 50), (1, 0, 50) transformed
    // in camera space (no box test).
    uint8_t CodeOf(const C3DVector& p, uint32_t mode)
    {
        // The other two corners lie well inside the view, so the object as a whole is not rejected
        // whatever p is, and the code of p is what the vertex routine computed. Vertex 0 is p
        // because the kit keeps the corners' order.
        const C3DMesh mesh = KitRenderMesh(KitDbTriangle(p, C3DVector(0, 0, 50), C3DVector(1, 0, 50)));
        C3DFrame frame;
        // The camera must already be set up in the same mode: the routine is chosen from the bits
        // in the flag word, while the numbers it works with come from the camera.
        m_pipe.TransformVertices(m_camera, frame, mesh, kCameraSpaceFlags | ModeBits(int32_t(mode)));
        // The used mark is masked off. It depends on whether the triangle faces the eye, which
        // changes with p and says nothing about the planes.
        return uint8_t(m_pipe.m_clipCodes[0] & CLIP_PLANES);
    }
};

TEST_P(PipelineTransform, PerspectiveClipCodesAtTheirBounds)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const float z = 10.0f;
    // The window bounds hold at depth 1 and scale with z, so these are the exact edges of the view
    // at z = 10. The cases set a vertex on each edge and 0.01 beyond it, which fixes for each
    // family whether the edge itself counts as inside.
    const float left = z * m_camera.m_WindowLeft, right = z * m_camera.m_WindowRight;
    const float top = z * m_camera.m_WindowTop, bottom = z * m_camera.m_WindowBottom;
    struct Case {
        C3DVector p;
        uint32_t code;
    };
    const Case cases[] = {
        { C3DVector(0, 0, 1), 0 }, // at near
        { C3DVector(0, 0, 0.999f), CLIP_NEAR },
        // At far, right and bottom: outside for 3DNow! (far) and the single-vertex
        // SSE kernels of camera space (all three).
        { C3DVector(0, 0, 101), Is3DNow() || IsSse() ? CLIP_FAR : 0u },
        { C3DVector(0, 0, 101.01f), CLIP_FAR },
        { C3DVector(left, 0, z), 0 },
        { C3DVector(left - 0.01f, 0, z), CLIP_LEFT },
        { C3DVector(right, 0, z), IsSse() ? CLIP_RIGHT : 0u },
        { C3DVector(right + 0.01f, 0, z), CLIP_RIGHT },
        { C3DVector(0, top, z), 0 },
        { C3DVector(0, top - 0.01f, z), CLIP_TOP },
        { C3DVector(0, bottom, z), IsSse() ? CLIP_BOTTOM : 0u },
        { C3DVector(0, bottom + 0.01f, z), CLIP_BOTTOM },
        { C3DVector(left - 1, bottom + 1, 0.5f), CLIP_NEAR | CLIP_LEFT | CLIP_BOTTOM },
        { C3DVector(700, -700, 200), CLIP_FAR | CLIP_RIGHT | CLIP_TOP },
        // Behind the eye every bound changes sign: left and top are tested first;
        // the kernels test each plane on its own.
        { C3DVector(0, 0, -10), Kernel() ? 0x1Fu : CLIP_NEAR | CLIP_LEFT | CLIP_TOP },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOf(c.p, CAMERA_PERSPECTIVE), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST_P(PipelineTransform, ParallelAndOffsetEyeCodesAgainstTheViewport)
{
    struct Case {
        int32_t mode;
        C3DVector p;
        uint32_t code;
    };
    // Mode 2: screen = 100 p + (320, 240). Mode 4 from (0, 0, -10): at z = 10
    // a point projects half-way, screen = 50 p + (320, 240).
    const Case cases[] = {
        { CAMERA_NORMALISED, C3DVector(-3.2f, 0, 10), 0 },
        { CAMERA_NORMALISED, C3DVector(-3.3f, 0, 10), CLIP_LEFT },
        { CAMERA_NORMALISED, C3DVector(3.19f, 0, 10), 0 },
        { CAMERA_NORMALISED, C3DVector(3.2f, 0, 10), CLIP_RIGHT },
        { CAMERA_NORMALISED, C3DVector(0, -2.5f, 10), CLIP_TOP },
        { CAMERA_NORMALISED, C3DVector(0, 2.4f, 10), CLIP_BOTTOM },
        { CAMERA_NORMALISED, C3DVector(-3.3f, 2.4f, 0.5f), CLIP_NEAR | CLIP_LEFT | CLIP_BOTTOM },
        { CAMERA_NORMALISED, C3DVector(0, 0, 102), CLIP_FAR },
        { CAMERA_EYE_FAR, C3DVector(-6.4f, 0, 10), 0 },
        { CAMERA_EYE_FAR, C3DVector(-6.6f, 0, 10), CLIP_LEFT },
        { CAMERA_EYE_FAR, C3DVector(6.4f, 0, 10), CLIP_RIGHT },
        { CAMERA_EYE_FAR, C3DVector(0, 4.7f, 10), 0 },
        { CAMERA_EYE_FAR, C3DVector(0, 5.0f, 10), CLIP_BOTTOM },
        { CAMERA_EYE_FAR, C3DVector(0, -5.0f, 10), CLIP_TOP },
        { CAMERA_EYE_FAR, C3DVector(0, 0, 0.5f), CLIP_NEAR },
    };
    for (const Case& c : cases) {
        // The camera is set up again for each case, as the cases change the mode. The default eye
        // of the kit's camera is the (0, 0, -10) that the mode 4 numbers start from.
        KitPipelineCamera(m_camera, c.mode);
        EXPECT_EQ(CodeOf(c.p, uint32_t(c.mode)), c.code)
            << "mode " << c.mode << ": " << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST_P(PipelineTransform, AnotherModeRejectsACrossingObject)
{
    KitPipelineCamera(m_camera, CAMERA_EYE);
    const C3DMesh mesh = KitRenderMesh(KitDbFacingTriangle(C3DVector(-1, 0, 10), C3DVector(1, 0, 10), C3DVector(0, 1, 10)));
    // A mark that no transform writes here. If it is still there afterwards, stage two did not
    // run; the current face codes nevertheless point at the pipeline's own array, so a reader must
    // look at the intersection before it trusts them.
    std::fill(m_pipe.m_faceCodes.begin(), m_pipe.m_faceCodes.end(), uint8_t(0x55));
    C3DFrame frame;
    m_pipe.TransformVertices(m_camera, frame, mesh, kCameraSpaceFlags);
    EXPECT_EQ(m_pipe.m_clipIntersection, 0xFFFFFFFFu);
    EXPECT_EQ(m_pipe.m_visibleObjects, 0u);
    EXPECT_EQ(m_pipe.m_faceCodes[0], 0x55); // no face culled
    EXPECT_EQ(m_pipe.m_currentFaceCodes, m_pipe.m_faceCodes.data());
}

// Mode 8 carries no bit of the flag word, so an object-space word reaches the kernel
// rows: every family rejects an object crossing a side, as the portable stage one does,
// where a kernel taking the camera as a perspective one would keep it.
TEST_P(PipelineTransform, AnotherModeOnAKernelRowRejectsACrossingObjectInEveryFamily)
{
    KitPipelineCamera(m_camera, CAMERA_EYE);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    // The cube spans x from 31 to 33 and z from 9 to 11. In perspective its corner at x = 31, z =
    // 11 falls at 100 x 31 / 11 + 320 = 602, and the one at z = 9 at 664, so the right edge at 640
    // passes between them. That is what makes the outcome depend on the mode.
    C3DFrame frame(nullptr, C3DVector(32, 0, 10));
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags);
    EXPECT_NE(m_pipe.m_clipIntersection & CLIP_PLANES, 0u) << std::hex << m_pipe.m_clipIntersection;
    // The same object under a perspective camera crosses the right side and is kept.
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags);
    EXPECT_EQ(m_pipe.m_clipIntersection & CLIP_PLANES, 0u) << std::hex << m_pipe.m_clipIntersection;
    EXPECT_NE(m_pipe.m_clipUnion & CLIP_RIGHT, 0u);
}

TEST_P(PipelineTransform, AWordWithoutStageOneRoutineRejectsTheObject)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags);
    // The accepted transform comes first so that the intersection is known to be 0. The planes
    // found after the second call were then written by it and are not left over, and the visible
    // count stays at the 1 of the first call.
    ASSERT_EQ(m_pipe.m_clipIntersection, 0u);
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags | PIPE_NO_ROUTINE);
    EXPECT_EQ(m_pipe.m_clipIntersection & CLIP_PLANES, CLIP_PLANES);
    EXPECT_EQ(m_pipe.m_visibleObjects, 1u);
}

// A face with corners left, left and right of the window crosses both sides:
// drawn, to be clipped against both; three corners left: not drawn. A second
// face in the middle keeps the object in view.
TEST_P(PipelineTransform, CornersBeyondOnePlaneCullTheFace)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    struct Case {
        C3DVector corners[3];
        uint8_t face;
        uint8_t codes[3];
    };
    // A kept face's code is the OR of its corners' codes, and a face is hidden when one plane bit
    // is set in all three. Left, left, right (0x01, 0x01, 0x04) have no common bit and give 0x05;
    // three times left share 0x01, so the face is hidden and its corners do not get the used mark
    // 0x80. In the last case 0x03, 0x06 and 0x00 give 0x07.
    const Case cases[] = {
        { { C3DVector(-40, 0, 10), C3DVector(-40, 1, 10), C3DVector(40, 0, 10) }, 0x05, { 0x81, 0x81, 0x84 } },
        { { C3DVector(-40, 0, 10), C3DVector(-40, 1, 10), C3DVector(-35, 0, 10) }, FACE_HIDDEN, { 0x01, 0x01, 0x01 } },
        { { C3DVector(-40, -30, 10), C3DVector(40, -30, 10), C3DVector(0, 5, 10) }, 0x07, { 0x83, 0x86, 0x80 } },
    };
    for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
        for (const Case& c : cases) {
            const C3DMesh mesh = KitRenderMesh(KitDbFacingTriangles({ c.corners[0], c.corners[1], c.corners[2],
                C3DVector(0, 0, 50), C3DVector(1, 0, 50), C3DVector(0, 1, 50) }));
            C3DFrame frame;
            m_pipe.TransformVertices(m_camera, frame, mesh, flags);
            const std::string what = std::to_string(flags) + " " + std::to_string(c.face);
            ASSERT_EQ(m_pipe.m_clipIntersection & CLIP_PLANES, 0u) << what;
            // A face the kernels keep carries the used mark of its corners.
            const uint8_t used = Kernel() ? CLIP_USED : 0;
            EXPECT_EQ(m_pipe.m_currentFaceCodes[0], c.face == FACE_HIDDEN ? c.face : c.face | used) << what;
            EXPECT_EQ(m_pipe.m_currentFaceCodes[1], used) << what; // the middle face, whole
            for (int k = 0; k < 3; ++k) {
                // The corner's code wherever the facing order put it.
                int v = 0;
                // The frame is the identity, so the positions equal the input exactly and can be
                // compared without a tolerance. The search has no bound of its own: each corner
                // has to be among the transformed vertices, which holds because a crossing object
                // takes the path that writes positions.
                while (Position(m_pipe, uint32_t(v)).x != c.corners[k].x
                    || Position(m_pipe, uint32_t(v)).y != c.corners[k].y)
                    ++v;
                EXPECT_EQ(m_pipe.m_clipCodes[size_t(v)], c.codes[k]) << what << " corner " << k;
            }
        }
    }
}

// Culled by the portable routines. The x87 and 3DNow! kernels keep it in the
// object's space (n . E = d), the SSE kernels cull it; in camera space n . P0
// is +0, which the x87 family keeps.
TEST_P(PipelineTransform, AFaceWhosePlaneHoldsTheEyeIsCulled)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const EKernelFamily family = KernelFamily(GetParam());
    for (bool flip : { false, true }) {
        // All three corners have x = 0, so the plane passes through the eye at the origin and the
        // facing test comes out as exactly zero. Both windings are tried, because reversing the
        // corners turns the normal round and the result must not depend on its sign.
        const C3DVector a(0, 0, 5), b(0, 1, 10), c(0, 0, 10);
        const C3DMesh mesh = KitRenderMesh(flip ? KitDbTriangle(a, c, b) : KitDbTriangle(a, b, c));
        C3DFrame frame;
        for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
            m_pipe.TransformVertices(m_camera, frame, mesh, flags);
            // What a family does at exactly zero: in object space the Cmov and 3DNow! words keep
            // the face, in camera space only the Cmov words do. The portable and SSE routines cull
            // it in both.
            const bool kept = flags == kObjectFlags ? Kernel() && !IsSse() : family == EKernelFamily::Cmov;
            EXPECT_EQ(m_pipe.m_currentFaceCodes[0] == FACE_HIDDEN, !kept) << flip << " " << flags;
        }
    }
}

// The cube at (0, 0, 10) is wholly inside: codes 0, and only its front face
// (faces 0 and 1, vertices 0 to 3) is seen.
TEST_P(PipelineTransform, ABoxInsideTakesTheInsideVariant)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
        // Marks for what the transform must write and what it must leave. All codes start
        // non-zero, so a 0 afterwards was written; the positions start at 7, so a 7 afterwards
        // shows that the fused path went from the mesh straight to screen records.
        std::fill(m_pipe.m_clipCodes.begin(), m_pipe.m_clipCodes.end(), uint8_t(0x3F));
        std::fill(m_pipe.m_positions.begin(), m_pipe.m_positions.end(), C3DVector4(7, 7, 7, 7));
        m_pipe.TransformVertices(m_camera, frame, cube, flags);
        EXPECT_EQ(m_pipe.m_clipUnion, 0u);
        EXPECT_EQ(m_pipe.m_clipIntersection, 0u);
        // The kernels' fused path (object space) leaves the positions alone.
        const bool fused = Kernel() && flags == kObjectFlags;
        for (uint32_t v = 0; v < 8; ++v) {
            EXPECT_EQ(m_pipe.m_clipCodes[v], v < 4 ? CLIP_USED : 0) << flags << " vertex " << v;
            const C3DVector p = Position(m_pipe, v);
            // The front corners are at 10 - 1 = 9 and the back ones at 11. Outside the fused path
            // the back corners are transformed too, although no visible face uses them.
            EXPECT_EQ(p.z, fused ? 7.0f : v < 4 ? 9.0f : 11.0f);
        }
        // Here a visible face has code 0 in each family. The used mark that the kernels leave in a
        // crossing face's code does not appear in the inside variant, so a test for visibility
        // must compare with FACE_HIDDEN and not look for that mark.
        for (uint32_t f = 0; f < 12; ++f)
            EXPECT_EQ(m_pipe.m_currentFaceCodes[f], f < 2 ? 0 : FACE_HIDDEN) << flags << " face " << f;
        // The SSE kernels' 1/z is the processor's estimate.
        for (uint32_t v = 0; v < 4; ++v)
            EXPECT_NEAR(m_pipe.m_screen[v].w, 1.0f / 9.0f, IsSse() ? kit::EstimateBound(1.0f / 9.0f) : 1e-7f);
    }
}

// Seen from the origin, the cube at (5, 0, 10) shows its front (faces 0, 1)
// and its left side (faces 8, 9: x = -1); along the view direction only its
// front; from the eye offset point (20, 0, 100), which looks back towards the
// plane z = 0, its back (faces 2, 3) and right side (faces 10, 11: x = +1).
TEST_P(PipelineTransform, EachProjectionCullsAgainstItsOwnEye)
{
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(5, 0, 10));
    struct Case {
        int32_t mode;
        std::vector<uint32_t> seen;
    };
    const Case cases[] = {
        { CAMERA_PERSPECTIVE, { 0, 1, 8, 9 } },
        { CAMERA_NORMALISED, { 0, 1 } },
        { CAMERA_EYE_FAR, { 2, 3, 10, 11 } },
    };
    for (const Case& c : cases) {
        KitPipelineCamera(m_camera, c.mode, C3DVector(20, 0, 100));
        // At 100 pixels a unit the parallel view would put the cube's nearest side, x = 4, at 720,
        // past the right edge at 640, and the object would be rejected before any face is culled.
        // The smaller focal keeps it in view for both of these modes.
        if (c.mode != CAMERA_PERSPECTIVE)
            m_camera.SetFocal(C3DVector2(20, 20));
        for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
            m_pipe.TransformVertices(m_camera, frame, cube, flags | ModeBits(c.mode));
            ASSERT_EQ(m_pipe.m_clipIntersection & CLIP_PLANES, 0u) << c.mode;
            std::vector<uint32_t> seen;
            // Collected in ascending order, so the list can be compared directly with the expected
            // one.
            for (uint32_t f = 0; f < 12; ++f)
                if (m_pipe.m_currentFaceCodes[f] != FACE_HIDDEN)
                    seen.push_back(f);
            EXPECT_EQ(seen, c.seen) << "mode " << c.mode << " flags " << flags;
        }
    }
}

// Object-space culling moves the eye into the object instead of moving the planes out. With the
// frame at (5, 0, 10) and scale 2 the eye at the origin becomes (-5 / 2, 0, -10 / 2) = (-2.5, 0,
// -5). The view direction is only turned: its length stays 1 despite the scale.
TEST_P(PipelineTransform, ObjectSpaceCullingKeepsTheEyeAndViewDirection)
{
    KitPipelineCamera(m_camera, CAMERA_NORMALISED);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(5, 0, 10), CQuaternion(), 2.0f);
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags | ModeBits(CAMERA_NORMALISED));
    EXPECT_NEAR(m_pipe.m_eye.x, -2.5f, 1e-6f);
    EXPECT_NEAR(m_pipe.m_eye.z, -5.0f, 1e-6f);
    EXPECT_NEAR(m_pipe.m_viewDirection.z, 1.0f, 1e-6f);
}

TEST_P(PipelineTransform, CameraSpaceCullingStoresFaceNormals)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    m_pipe.TransformVertices(m_camera, frame, cube, kCameraSpaceFlags);
    // All twelve normals are checked, though only two faces are visible: the normal is stored
    // before the facing is decided. The frame does not turn the cube, so the mesh's own plane
    // normals can serve as the reference.
    for (uint32_t f = 0; f < 12; ++f) {
        const C3DVector4& n = m_pipe.m_faceNormals[f];
        const C3DVector& plane = cube.facePlanes[f].normal;
        // (P1 - P0) x (P2 - P0) of half a 2 x 2 square: four times the unit normal.
        EXPECT_NEAR(n.x, 4 * plane.x, 1e-5f) << f;
        EXPECT_NEAR(n.y, 4 * plane.y, 1e-5f) << f;
        EXPECT_NEAR(n.z, 4 * plane.z, 1e-5f) << f;
        EXPECT_EQ(n.w, Is3DNow() ? n.z : IsSse() ? n.y : 0.0f); // the 3DNow! kernel repeats z, the SSE one y
    }
}

// The corner (2, -1, 10) in each mode: perspective gives 100 x 2 / 10 + 320 = 340 and 240 - 10 =
// 230; parallel gives 200 + 320 = 520 and 140; from the eye at z = 30 the factor is 30 / (30 - 10)
// = 1.5, which gives 620 and 90. Depth is 1.01 - 1.01 / 10 = 0.909 and w is 1 / 10 in all three.
TEST_P(PipelineTransform, ProjectionOfEachMode)
{
    // A = B = far / (far - near) = 1.01; at z = 10 the depth value is 0.909.
    // Mode 4 projects from (0, 0, 30): the corner (2, -1) moves out by 1.5.
    struct Case {
        int32_t mode;
        C3DVector eye;
        C3DVector4 record;
    };
    const Case cases[] = {
        { CAMERA_PERSPECTIVE, C3DVector(), C3DVector4(340, 230, 0.909f, 0.1f) },
        { CAMERA_NORMALISED, C3DVector(), C3DVector4(520, 140, 0.909f, 0.1f) },
        { CAMERA_EYE_FAR, C3DVector(0, 0, 30), C3DVector4(620, 90, 0.909f, 0.1f) },
    };
    for (const Case& c : cases) {
        KitPipelineCamera(m_camera, c.mode, c.eye);
        const C3DMesh mesh
            = KitRenderMesh(KitDbFacingTriangles({ C3DVector(2, -1, 10), C3DVector(2, 1, 10), C3DVector(3, -1, 10) }, c.eye));
        for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
            // The counter runs on from one transform to the next, so each run is measured by its
            // difference.
            const uint32_t before = m_pipe.m_projectedVertices;
            C3DFrame frame;
            m_pipe.TransformVertices(m_camera, frame, mesh, flags | ModeBits(c.mode));
            EXPECT_EQ(m_pipe.m_projectedVertices, before + 3) << c.mode;
            // Found in the mesh: the kernels' fused path writes no positions.
            uint32_t v = 0;
            while (mesh.positions[v].x != 2.0f || mesh.positions[v].y != -1.0f)
                ++v;
            // The SSE kernels' 1/z is the processor's estimate (1.5 x 2^-12 relative).
            const float estimate = IsSse() && c.mode == CAMERA_PERSPECTIVE ? kit::kEstimateError : 0.0f;
            ExpectNear(m_pipe.m_screen[v], c.record, "mode " + std::to_string(c.mode), estimate);
        }
    }
}

// The vertex at z = 0.5 belongs to a visible face but lies before the near plane at 1, so it is
// marked used and near (0x90) and not projected: the counter rises by 2 and not by 3. Its screen
// record holds whatever was there before, so code that draws such a face has to clip it against
// near first.
TEST_P(PipelineTransform, AUsedVertexNearerThanNearKeepsItsOldRecord)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh mesh
        = KitRenderMesh(KitDbFacingTriangle(C3DVector(0, 0, 0.5f), C3DVector(2, -1, 10), C3DVector(2, 1, 10)));
    // A value that no projection here produces, so an untouched record can be told from a written
    // one. The SSE kernels overwrite the near vertex's record along with its group, though their
    // count is still 2.
    for (C3DVector4& record : m_pipe.m_screen)
        record = C3DVector4(7, 7, 7, 7);
    C3DFrame frame;
    m_pipe.TransformVertices(m_camera, frame, mesh, kObjectFlags);
    ASSERT_NE(m_pipe.m_currentFaceCodes[0], FACE_HIDDEN);
    EXPECT_EQ(m_pipe.m_currentFaceCodes[0] & CLIP_NEAR, CLIP_NEAR);
    EXPECT_EQ(m_pipe.m_projectedVertices, 2u);
    for (uint32_t v = 0; v < 3; ++v) {
        const bool near = Position(m_pipe, v).z < 1.0f;
        EXPECT_EQ(m_pipe.m_clipCodes[v] & (CLIP_USED | CLIP_NEAR), near ? 0x90 : 0x80) << v;
        // The SSE kernels project a group of four with a used vertex whole.
        EXPECT_EQ(m_pipe.m_screen[v].x == 7.0f, near && !IsSse()) << v;
    }
}

// Bit 0 of a vertex's mark selects its frame: set for the vertices with y above 0, which follow
// the parent at (0, 0, 10), clear for the rest, which follow the child 3 further along x. Only x
// tells the two apart, as both frames end up at z = 10.
TEST_P(PipelineTransform, FlaggedVerticesOfATwoFrameMeshFollowTheParent)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(KitDbTwoFrameCube());
    ASSERT_EQ(cube.vertexMarks.size(), 8u);
    C3DFrame parent(nullptr, C3DVector(0, 0, 10));
    C3DFrame frame(&parent, C3DVector(3, 0, 0));
    m_pipe.TransformVertices(m_camera, frame, cube, 0x1780000);
    EXPECT_EQ(m_pipe.m_clipIntersection & CLIP_PLANES, 0u);
    for (uint32_t v = 0; v < 8; ++v) {
        const C3DVector& p = cube.positions[v];
        const float dx = p.y > 0.0f ? 0.0f : 3.0f;
        EXPECT_EQ(cube.vertexMarks[v] & 1, p.y > 0.0f ? 1 : 0);
        const C3DVector got = Position(m_pipe, v);
        EXPECT_NEAR(got.x, p.x + dx, 1e-5f) << v;
        EXPECT_NEAR(got.y, p.y, 1e-5f) << v;
        EXPECT_NEAR(got.z, p.z + 10.0f, 1e-5f) << v;
    }
}

// The boned cube bound to "lower", "middle" (no vertex) and "upper": segments
// of 4, 0 and 4 vertices. Moving the upper bone moves the upper vertices; the
// middle frame, far away, moves nothing.
TEST_P(PipelineTransform, SegmentsFollowTheirFramesAndAnEmptySegmentConsumesOne)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    C3DMesh cube = KitRenderMesh(KitDbBonedCube());
    C3DFrame meshFrame(nullptr, C3DVector(0, 0, 10));
    C3DObject lower(nullptr, nullptr, "lower", CQuaternion(), C3DVector(0, -1, 10), 1.0f, 0);
    C3DObject middle(nullptr, nullptr, "middle", CQuaternion(), C3DVector(100, 0, 10), 1.0f, 0);
    C3DObject upper(nullptr, nullptr, "upper", CQuaternion(), C3DVector(0, 1, 10), 1.0f, 0);
    cube.BindToBones({ &lower, &middle, &upper }, meshFrame);
    ASSERT_EQ(std::vector<uint16_t>(cube.boneVertexCounts.begin(), cube.boneVertexCounts.end()),
        (std::vector<uint16_t> { 4, 0, 4 }));
    // Moved after binding, so the bind offsets still belong to z = 10 and the whole change of 5
    // must reach the upper vertices.
    upper.frame.SetPosition(nullptr, C3DVector(0, 1, 15));
    // One frame for each segment, in the order of the vertex counts. The empty middle segment
    // still uses up its entry: if it were skipped, the upper vertices would take the middle bone's
    // frame, and its x of 100 would fail the check on x below.
    const std::array<const C3DFrame*, 3> frames = { &lower.frame, &middle.frame, &upper.frame };
    m_pipe.TransformSegments(m_camera, frames, cube, 0x7300000);
    EXPECT_EQ(m_pipe.m_clipIntersection & CLIP_PLANES, 0u);
    for (uint32_t v = 0; v < 8; ++v) {
        const C3DVector got = Position(m_pipe, v);
        EXPECT_NEAR(std::fabs(got.x), 1.0f, 1e-5f) << v;
        EXPECT_NEAR(got.y, v < 4 ? -1.0f : 1.0f, 1e-5f) << v;
        const float z = got.z - (v < 4 ? 10.0f : 15.0f);
        EXPECT_NEAR(std::fabs(z), 1.0f, 1e-5f) << v;
    }
    // The front face's corners are used and projected.
    uint32_t used = 0;
    for (uint32_t v = 0; v < 8; ++v)
        used += (m_pipe.m_clipCodes[v] & CLIP_USED) ? 1 : 0;
    EXPECT_GT(used, 0u);
    EXPECT_EQ(m_pipe.m_projectedVertices, used);

    // Without frames nothing can be transformed, and the object is rejected through the
    // intersection like one out of view. The two counters below are still 0 after both calls, so
    // the segment entry does not add to them even when it accepts an object.
    m_pipe.TransformSegments(m_camera, {}, cube, 0x7300000);
    EXPECT_EQ(m_pipe.m_clipIntersection & CLIP_PLANES, CLIP_PLANES);
    EXPECT_EQ(m_pipe.m_transformCount, 0u);
    EXPECT_EQ(m_pipe.m_visibleObjects, 0u);
}

TEST_P(PipelineTransform, TheFaceMaskHoldsForOneTransform)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    // One entry for each face, where 0 hides it. A 1 does not show a face that culling has hidden:
    // face 2 has a 1 and stays hidden, face 1 has a 1 and keeps its code 0, and face 0 is hidden
    // by the mask alone.
    uint8_t mask[12] = { 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1 };
    m_pipe.m_faceMask = mask;
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags);
    EXPECT_EQ(m_pipe.m_faceMask, nullptr);
    EXPECT_EQ(m_pipe.m_currentFaceCodes, m_pipe.m_maskedFaceCodes.data());
    EXPECT_EQ(m_pipe.m_currentFaceCodes[0], FACE_HIDDEN);
    EXPECT_EQ(m_pipe.m_currentFaceCodes[1], 0);
    EXPECT_EQ(m_pipe.m_currentFaceCodes[2], FACE_HIDDEN);
    // The mask works on a copy, so the codes from culling are intact and only the current pointer
    // says which of the two arrays counts. A reader of face codes should go through
    // m_currentFaceCodes.
    EXPECT_EQ(m_pipe.m_faceCodes[0], 0);
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags);
    EXPECT_EQ(m_pipe.m_currentFaceCodes, m_pipe.m_faceCodes.data());
    EXPECT_EQ(m_pipe.m_currentFaceCodes[0], 0);
    // A rejected object applies the mask as well.
    C3DFrame behind(nullptr, C3DVector(0, 0, -50));
    // Also on the early way out the mask must be used up; otherwise it would stay set and hide
    // faces of the next object, whose faces it was not made for.
    m_pipe.m_faceMask = mask;
    m_pipe.TransformVertices(m_camera, behind, cube, kObjectFlags);
    EXPECT_EQ(m_pipe.m_faceMask, nullptr);
    EXPECT_EQ(m_pipe.m_currentFaceCodes, m_pipe.m_maskedFaceCodes.data());
}

// The box alone decides, so no vertex code is written and the mark 0x2A stays. Codes and positions
// after a rejection therefore belong to an earlier object; the intersection is what a caller has
// to test first.
TEST_P(PipelineTransform, ABoxOutsideRejectsTheObjectBeforeAnyVertex)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, -50));
    std::fill(m_pipe.m_clipCodes.begin(), m_pipe.m_clipCodes.end(), uint8_t(0x2A));
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags);
    EXPECT_EQ(m_pipe.m_clipUnion, uint32_t(CLIP_OUTSIDE));
    EXPECT_EQ(m_pipe.m_clipIntersection, uint32_t(CLIP_PLANES));
    EXPECT_EQ(m_pipe.m_clipCodes[0], 0x2A);
    EXPECT_EQ(m_pipe.m_visibleObjects, 0u);
}

TEST_P(PipelineTransform, GridsTransformWhole)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    m_camera.SetFar(5000);
    // These grids have 2049 and 4097 vertices, one more than one and two capacity steps, so each
    // transform has to grow the arrays before it writes.
    for (auto [cellsX, cellsY] : { std::pair<uint32_t, uint32_t>(2, 682), std::pair<uint32_t, uint32_t>(16, 240) }) {
        const C3DMesh grid = KitRenderMesh(KitDbGrid(cellsX, cellsY));
        // The grid faces +z: turned about y to face the camera, centred, far enough to be inside.
        C3DFrame frame(nullptr, C3DVector(0.5f * float(cellsX), -0.5f * float(cellsY), 2000),
            CQuaternion(0, 1, 0, 0));
        for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
            m_pipe.TransformVertices(m_camera, frame, grid, flags);
            ASSERT_EQ(m_pipe.m_clipIntersection & CLIP_PLANES, 0u);
            uint32_t used = 0, seen = 0;
            for (uint32_t v = 0; v < grid.vertexCount; ++v)
                used += (m_pipe.m_clipCodes[v] & CLIP_USED) ? 1 : 0;
            for (uint32_t f = 0; f < grid.faceCount; ++f)
                seen += m_pipe.m_currentFaceCodes[f] != FACE_HIDDEN ? 1 : 0;
            EXPECT_EQ(used, grid.vertexCount) << cellsX << " x " << cellsY << " flags " << flags;
            EXPECT_EQ(seen, grid.faceCount) << cellsX << " x " << cellsY << " flags " << flags;
            // The last vertex is one past a multiple of four (2049 = 4 x 512 + 1), so it checks
            // the remainder that a kernel working in groups of four handles apart.
            const uint32_t last = grid.vertexCount - 1;
            if (Kernel() && flags == kObjectFlags) { // the fused path: screen records alone
                const float w = 1.0f / (2000.0f - grid.positions[last].z);
                EXPECT_NEAR(m_pipe.m_screen[last].w, w, IsSse() ? kit::EstimateBound(w) : 1e-9f);
            } else {
                // The half turn about y negates x and z: a grid x becomes half the width minus x,
                // and a grid z becomes 2000 minus z, as in the expected w above.
                EXPECT_NEAR(Position(m_pipe, last).x, 0.5f * float(cellsX) - grid.positions[last].x, 1e-3f);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FeatureWords, PipelineTransform, ::testing::ValuesIn(kFeatureWords),
    [](const ::testing::TestParamInfo<uint32_t>& info) {
        // gtest needs a distinct name of letters, digits and underscores for each parameter. A new
        // feature word without a case here would fall to the default and clash with PentiumIII.
        switch (info.param) {
        case kPortableWord:
            return std::string("Portable");
        case kPentiumIIWord:
            return std::string("PentiumII");
        case kThisMachineWord:
            return std::string("AmdExtended");
        case kAthlonWord:
            return std::string("Athlon");
        case kK62Word:
            return std::string("K62");
        default:
            return std::string("PentiumIII");
        }
    });

} // namespace
