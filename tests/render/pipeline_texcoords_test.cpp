// The pipeline's texture coordinates of both stages, its colour sources and
// fog, and the camera-space normal rebuild, on the kit's meshes.
#include "kit/db_meshes.h"
#include "kit/fake_time.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "math3d/SqrtTable.h"
#include "render/Object.h"
#include "render/pipeline/Pipeline.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// The same flag word goes to TransformVertices and to the later stage calls of an object, so both
// work on the same kind of normals; the second word adds the camera-space variant.
constexpr uint32_t kObjectFlags = PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_LIGHTING;
constexpr uint32_t kCameraSpaceFlags = kObjectFlags | PIPE_CAMERA_SPACE;
// Portable, x87 (this machine's word), 3DNow!, SSE.
const uint32_t kFeatureWords[] = { 0, 0x25D3FBFF, 0x80C08000, 0x02C08000 };

// The flat cube with corner coordinates (corner c: (c, 100 + c)).
CDbMesh TexturedCube()
{
    CDbMesh m = KitDbCube(false);
    // Each corner's pair carries its own index, so a wrong corner order or stride shows up in the
    // values: corner 7 gets (7, 107).
    for (uint32_t c = 0; c < m.cornerCount; ++c)
        m.textureCoordinates.push_back(CDbPair { float(c), 100.0f + float(c) });
    return m;
}

class PipelineTexCoords : public ::testing::Test {
protected:
    // The body runs after the member initialisers, so the static world is reset once m_camera and
    // m_frame already exist.
    PipelineTexCoords() { C3DFrame::ResetWorld(); }

    kit::FakeTime m_time;
    // Declaration order matters here: the guard refers to m_time, so it must follow it, and it
    // precedes m_pipe so that the pipeline is built and destroyed with the fake clock installed.
    kit::UseFakeTime m_useTime { m_time };
    C3DPipeline m_pipe { 2048, 2048, 16 };
    C3DCamera m_camera;
    C3DFrame m_frame;
};

// Bit 0 of the returned mask stands for stage 0 and bit 1 for stage 1. A stage gets its bit if its
// mode can deliver coordinates, which for pass-through and scaled modes also takes a source.
TEST_F(PipelineTexCoords, StageMasksBySourceAndMode)
{
    const C3DMesh textured = KitRenderMesh(TexturedCube());
    const C3DMesh bare = KitRenderMesh(KitDbCube(false));
    // One pair for each of the cube's 36 corners, because coordinates are indexed by corner and
    // not by position.
    const C3DVector2 preset[36] = {};
    struct Case {
        const char* what;
        const C3DMesh* mesh;
        uint32_t mode0, mode1;
        const C3DVector2* source1;
        uint32_t mask;
    };
    // In the last row mode 4 gives stage 0 nothing, while 0x10 is the planar mode 16 written in
    // hex, so stage 1 still delivers and the mask is 2.
    const Case cases[] = {
        { "corner coordinates, both pass-through", &textured, 0, 0, nullptr, 3 },
        { "stage 1 unset", &textured, 0, kPipeUnset, nullptr, 1 },
        { "no coordinates", &bare, 0, 0, nullptr, 0 },
        { "no coordinates, stage 1 preset", &bare, 0, 0, preset, 2 },
        { "scaled without a source", &bare, 2, 2, nullptr, 0 },
        { "scaled with the mesh's and a preset source", &textured, 2, 2, preset, 3 },
        { "planar needs no source", &bare, 16, 3, nullptr, 1 },
        { "a mode of no meaning", &textured, 4, 0x10, nullptr, 2 },
    };
    for (const Case& c : cases) {
        m_pipe.SetTexGenMode(0, c.mode0);
        m_pipe.SetTexGenMode(1, c.mode1);
        // Set in every row, null included, so that a preset source of an earlier row does not
        // carry over.
        m_pipe.SetTexSource(1, c.source1);
        EXPECT_EQ(m_pipe.SetupTexCoords(m_camera, m_frame, *c.mesh, kObjectFlags), c.mask) << c.what;
        // The rows run without EndObject between them, so a stage that drops out must also lose
        // its pointer: the second row expects null where the first one left stage 1 set.
        EXPECT_EQ(m_pipe.m_stageCoords[0] != nullptr, (c.mask & 1) != 0) << c.what;
        EXPECT_EQ(m_pipe.m_stageCoords[1] != nullptr, (c.mask & 2) != 0) << c.what;
    }
    // Pass-through is the source itself.
    m_pipe.EndObject();
    // The last row left modes 4 and 0x10. Both stages are expected to pass through without another
    // SetTexGenMode, so this relies on EndObject putting the modes back to 0.
    m_pipe.SetTexSource(1, preset);
    m_pipe.SetupTexCoords(m_camera, m_frame, textured, kObjectFlags);
    EXPECT_EQ(m_pipe.m_stageCoords[0], textured.textureCoordinates.data());
    EXPECT_EQ(m_pipe.m_stageCoords[1], preset);
}

TEST_F(PipelineTexCoords, ScaledCoordinatesOnlyForDrawnFaces)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(TexturedCube());
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    // This must come first, as it fills the face codes by which SetupTexCoords skips hidden faces
    // and by which the loop below sorts the corners.
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags);
    const C3DVector2 stale(-7, -7);
    // The marker cannot be mistaken for a result, since the smallest u generated below is 0.5.
    std::fill_n(m_pipe.m_generatedCoords[1].data(), 36, stale);
    m_pipe.SetTexGenMode(0, kPipeUnset);
    m_pipe.SetTexGenMode(1, 2);
    m_pipe.SetTexOffset(1, C3DVector2(0.5f, 1.0f));
    m_pipe.SetTexScale(1, C3DVector2(2.0f, -1.0f));
    EXPECT_EQ(m_pipe.SetupTexCoords(m_camera, frame, cube, kObjectFlags), 2u);
    // The values are read through this pointer next, so the test stops here if the stage did not
    // switch to its generated buffer.
    ASSERT_EQ(m_pipe.m_stageCoords[1], m_pipe.m_generatedCoords[1].data());
    int drawn = 0;
    for (uint32_t c = 0; c < 36; ++c) {
        const C3DVector2& uv = m_pipe.m_stageCoords[1][c];
        // Three consecutive corners make a face, so c / 3 is the face index. A hidden face must
        // keep the marker, which shows that no work was spent on it.
        if (m_pipe.m_currentFaceCodes[c / 3] & FACE_HIDDEN) {
            EXPECT_EQ(uv.u, stale.u) << c;
            continue;
        }
        ++drawn;
        // The result is offset + scale x source for each component; corner 3 with source (3, 103)
        // gives u = 0.5 + 6 = 6.5 and v = 1 - 103 = -102.
        EXPECT_EQ(uv.u, 0.5f + 2.0f * float(c)) << c;
        EXPECT_EQ(uv.v, 1.0f - (100.0f + float(c))) << c;
    }
    EXPECT_EQ(drawn, 6); // the front face's two triangles
}

// The axes follow from the normal alone: a is the first candidate long enough, and b = n x a.
// Neither is brought to unit length, so for n = (0, 0.6, 0.8) both a and b have length 0.6.
TEST_F(PipelineTexCoords, PlanarAxesOfTheFacePlane)
{
    struct Case {
        C3DVector n, a, b;
    };
    const Case cases[] = {
        // (n.y, -n.x, 0) fails the length test: (-n.z, 0, n.x).
        { C3DVector(0, 0, 1), C3DVector(-1, 0, 0), C3DVector(0, -1, 0) },
        { C3DVector(1, 0, 0), C3DVector(0, -1, 0), C3DVector(0, 0, -1) },
        { C3DVector(0, 0.6f, 0.8f), C3DVector(0.6f, 0, 0), C3DVector(0, 0.48f, -0.36f) },
        // Every candidate fails: a = 0, and both coordinates are 0.
        { C3DVector(0, 0, 0), C3DVector(0, 0, 0), C3DVector(0, 0, 0) },
    };
    C3DMesh mesh
        = KitRenderMesh(KitDbTriangle(C3DVector(2, 3, 5), C3DVector(-4, 1, 0.5f), C3DVector(0, 8, -2)));
    m_pipe.SetTexGenMode(0, 16);
    m_pipe.SetTexGenMode(1, kPipeUnset);
    m_pipe.SetTexOffset(0, C3DVector2(9, 9)); // no offset in this mode
    for (const Case& c : cases) {
        // The plane's normal is overwritten without moving the triangle, so the expected axes hold
        // only if the generator reads the stored plane instead of deriving one from the positions.
        mesh.facePlanes[0].normal = c.n;
        // Stage 0 counts as delivered even for the zero normal, where the coordinates are all 0.
        EXPECT_EQ(m_pipe.SetupTexCoords(m_camera, m_frame, mesh, kObjectFlags), 1u);
        for (uint32_t k = 0; k < 3; ++k) {
            const C3DVector& p = mesh.positions[mesh.corners[k]];
            // For the third normal, corner position (2, 3, 5) gives u = 2 x 0.6 x 0.004 = 0.0048
            // and v = (3 x 0.48 - 5 x 0.36) x 0.004 = -0.00144.
            EXPECT_NEAR(m_pipe.m_stageCoords[0][k].u, DotProduct(p, c.a) * 0.004f, 1e-6f)
                << c.n.z << " " << k;
            EXPECT_NEAR(m_pipe.m_stageCoords[0][k].v, DotProduct(p, c.b) * 0.004f, 1e-6f)
                << c.n.z << " " << k;
        }
    }
}

TEST_F(PipelineTexCoords, LightSpotOnTheFacePlane)
{
    // The face lies in z = 0, normal +z; the spot's radius is 2.
    const C3DMesh mesh
        = KitRenderMesh(KitDbTriangle(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0)));
    ASSERT_NEAR(mesh.facePlanes[0].normal.z, 1.0f, 1e-6f);
    m_pipe.SetTexGenMode(0, 8);
    m_pipe.SetTexGenMode(1, kPipeUnset);
    // In this mode scale.u is the spot's radius and the offset is the texture coordinate of its
    // centre.
    m_pipe.SetTexScale(0, C3DVector2(2, 0));
    m_pipe.SetTexOffset(0, C3DVector2(0.5f, 0.25f));

    // No light: the object is rejected.
    m_pipe.m_clipIntersection = 0;
    EXPECT_EQ(m_pipe.SetupTexCoords(m_camera, m_frame, mesh, kObjectFlags), 1u);
    // Rejection is reported through the clip intersection and not through the mask, which stays 1.
    // The field is cleared before each call so that a set value can come only from that call.
    EXPECT_EQ(m_pipe.m_clipIntersection, 0x3Fu);

    struct Case {
        C3DVector light;
        bool rejected, hidden;
    };
    const Case cases[] = {
        { C3DVector(0, 0, 1), false, false }, { C3DVector(0, 0, 2), false, true }, // exactly R from the plane
        { C3DVector(0, 0, -2.5f), false, true },
        { C3DVector(0, 0, 10), true, false }, // the spheres do not meet
    };
    // Two tests are told apart: a light too far from the object rejects it whole and leaves the
    // face codes alone, while a light near the object but at least R from the plane hides just the
    // face.
    for (const Case& c : cases) {
        C3DLight light;
        light.frame.SetPosition(nullptr, c.light);
        m_pipe.ClearLights();
        m_pipe.AddLight(&light);
        m_pipe.m_clipIntersection = 0;
        m_pipe.m_faceCodes[0] = 0;
        // TransformVertices does not run in this test, so the current face codes are pointed at
        // the pipeline's own array by hand, after clearing what the previous row may have set.
        m_pipe.m_currentFaceCodes = m_pipe.m_faceCodes.data();
        EXPECT_EQ(m_pipe.SetupTexCoords(m_camera, m_frame, mesh, kObjectFlags), 1u) << c.light.z;
        EXPECT_EQ(m_pipe.m_clipIntersection, c.rejected ? 0x3Fu : 0u) << c.light.z;
        EXPECT_EQ(m_pipe.m_currentFaceCodes[0], c.hidden ? FACE_HIDDEN : 0) << c.light.z;
    }
    // At distance 1: the foot point is the origin, the disc's radius sqrt(3),
    // t = +x (corner 0 to corner 1), b = t x n = -y.
    C3DLight light;
    light.frame.SetPosition(nullptr, C3DVector(0, 0, 1));
    m_pipe.ClearLights();
    m_pipe.AddLight(&light);
    m_pipe.m_faceCodes[0] = 0;
    m_pipe.m_currentFaceCodes = m_pipe.m_faceCodes.data();
    m_pipe.SetupTexCoords(m_camera, m_frame, mesh, kObjectFlags);
    // (t is unit to the fast reciprocal root's precision.)
    const float k = 0.5f / FastSqrt(3.0f);
    // The disc's edge lies 0.5 from the centre in texture space, so one unit along an axis is k =
    // 0.5 / sqrt(3), about 0.289. Corner 1 gets u of about 0.789, and corner 2, lying against b,
    // gets v of about -0.039.
    const C3DVector2* uv = m_pipe.m_stageCoords[0];
    EXPECT_NEAR(uv[0].u, 0.5f, 1e-5f);
    EXPECT_NEAR(uv[0].v, 0.25f, 1e-5f);
    EXPECT_NEAR(uv[1].u, 0.5f + k, 1e-5f);
    EXPECT_NEAR(uv[1].v, 0.25f, 1e-5f);
    EXPECT_NEAR(uv[2].u, 0.5f, 1e-5f);
    EXPECT_NEAR(uv[2].v, 0.25f - k, 1e-5f);
}

// Normal mapping: a cube at z = 10 turned 45 degrees about y shows two faces
// whose normals seen from the camera are (+-0.707, 0, -0.707); in object and
// in camera space alike, the corners get ((x + 1) / 2, (y + 1) / 2).
TEST_F(PipelineTexCoords, NormalMappingInBothSpaces)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, 10), CQuaternion(C3DVector(0, 1, 0), 0.7853982f));
    for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
        for (uint32_t features : kFeatureWords) {
            m_pipe.SetCpuFeatures(features);
            m_pipe.TransformVertices(m_camera, frame, cube, flags);
            m_pipe.SetTexGenMode(0, 1);
            m_pipe.SetTexGenMode(1, kPipeUnset);
            ASSERT_EQ(m_pipe.SetupTexCoords(m_camera, frame, cube, flags), 1u);
            int drawn = 0;
            for (uint32_t f = 0; f < 12; ++f) {
                if (m_pipe.m_currentFaceCodes[f] & FACE_HIDDEN)
                    continue;
                ++drawn;
                // The expected values add no camera rotation, so the world normal stands for the
                // one seen from the camera. With n.x = 0.707 and n.y = 0 the pair is about (0.854,
                // 0.5).
                const C3DVector n = RotateVector(frame.m_WorldOrientation, cube.facePlanes[f].normal);
                for (uint32_t c = 3 * f; c < 3 * f + 3; ++c) {
                    EXPECT_NEAR(m_pipe.m_stageCoords[0][c].u, (n.x + 1) * 0.5f, 1e-3f) << flags << " " << c;
                    EXPECT_NEAR(m_pipe.m_stageCoords[0][c].v, (n.y + 1) * 0.5f, 1e-3f) << flags << " " << c;
                }
            }
            // Two visible cube faces of two triangles each; the count keeps the loop from passing
            // with nothing checked.
            EXPECT_EQ(drawn, 4) << flags;
            m_pipe.EndObject();
        }
    }
}

TEST_F(PipelineTexCoords, CameraSpaceNormalsFromUsedCornersOnly)
{
    KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    // Each clock read now advances the time by 1 ms, without which the timing total checked at the
    // end could stay 0.
    m_time.m_msPerRead = 1;
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    for (uint32_t features : kFeatureWords) {
        m_pipe.SetCpuFeatures(features);
        // Filling with 5 reveals both kinds of slot: those the rebuild clears to 0 but gives no
        // normal, and those past the mesh's count that it must not write.
        std::fill_n(m_pipe.m_shadingNormals.data(), 64, C3DVector4(5, 5, 5, 5));
        // The transform marks the used positions with CLIP_USED, and the rebuild adds a face's
        // plane only at such corners, so the order is fixed.
        m_pipe.TransformVertices(m_camera, frame, cube, kCameraSpaceFlags);
        m_pipe.BuildVertexNormals(cube);
        int touched = 0, untouched = 0;
        for (uint32_t c = 0; c < 36; ++c) {
            const C3DVector4& n = m_pipe.m_shadingNormals[cube.cornerNormalIndices[c]];
            const std::string what = std::to_string(features) + " corner " + std::to_string(c);
            if (m_pipe.m_clipCodes[cube.corners[c]] & CLIP_USED) {
                // Drawn faces, and the hidden faces at the front face's corners.
                const C3DVector& plane = cube.facePlanes[c / 3].normal;
                EXPECT_NEAR(n.x, plane.x, 1e-3f) << what;
                EXPECT_NEAR(n.y, plane.y, 1e-3f) << what;
                EXPECT_NEAR(n.z, plane.z, 1e-3f) << what;
                ++touched;
            } else {
                EXPECT_EQ(n.x, 0.0f) << what;
                EXPECT_EQ(n.y, 0.0f) << what;
                EXPECT_EQ(n.z, 0.0f) << what;
                EXPECT_EQ(n.w, 0.0f) << what;
                ++untouched;
            }
        }
        // On a side face one of the two front positions lies on the diagonal and belongs to both
        // triangles, the other to one, which makes three used corners per side and 18 in all.
        EXPECT_EQ(touched, 6 + 4 * 3) << features; // the front face, four sides at two used corners each
        EXPECT_EQ(untouched, 36 - 18) << features;
    }
    // The slots past the mesh's normal count are not the rebuild's.
    EXPECT_EQ(m_pipe.m_shadingNormals[cube.normalCount].x, 5.0f);
    // Lighting and texturing time the rebuild in its record.
    C3DLight light;
    light.flags = LIGHT_AMBIENT;
    m_pipe.AddLight(&light);
    m_pipe.SetupLights(m_camera, frame, cube, kCameraSpaceFlags);
    m_pipe.LightDiffuse(m_camera, frame, cube, kCameraSpaceFlags);
    EXPECT_GT(m_pipe.m_timings[TIMING_NORMALS].total, 0.0);
}

TEST(PipelineRoutines, TheNormalRebuildHasARowPerFamily)
{
    const std::pair<uint32_t, const char*> cases[] = {
        { 0, "BuildVertexNormals" },
        { 0x25D3FBFF, "BuildVertexNormalsCmov" },
        { 0x80800000, "BuildVertexNormals3DNow" },
        { 0x02C08000, "BuildVertexNormalsSse" },
    };
    for (const auto& [features, name] : cases) {
        // The feature word is first reduced to a kernel family, and the row is picked by entry,
        // stage, flags and family; its name shows which variant was chosen.
        const C3DStageRow* row = SelectStageRoutine(
            EPipeEntry::Vertices, EPipeStage::Normals, kCameraSpaceFlags, KernelFamily(features));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_STREQ(row->name, name);
    }
}

// --- Colour sources and fog ---------------------------------------------------------

TEST_F(PipelineTexCoords, PresetDiffuseOnlyForSettingOne)
{
    const C3DMesh mesh = KitRenderMesh(KitDbCube(false));
    const std::pair<uint32_t, uint32_t> cases[]
        = { { 1, PIPE_DIFFUSE }, { 2, 0 }, { 0, 0 }, { kPipeUnset, 0 } };
    for (const auto& [setting, result] : cases) {
        // The unset marker counts as no preset source too, so of these four settings just 1 yields
        // the flag.
        m_pipe.SetDiffuseSource(setting);
        EXPECT_EQ(m_pipe.UsePresetDiffuse(m_camera, m_frame, mesh, kObjectFlags), result) << setting;
    }
}

TEST_F(PipelineTexCoords, FogByReciprocalDepth)
{
    // Two triangles: six shading vertices, each on a position of its own.
    const C3DMesh mesh = KitRenderMesh(KitDbTriangles({ C3DVector(0, 0, 1), C3DVector(1, 0, 1),
        C3DVector(0, 1, 1), C3DVector(0, 0, 2), C3DVector(1, 0, 2), C3DVector(0, 1, 2) }));
    ASSERT_EQ(mesh.renderVertexCount, 6u);
    // No fog at 1/z >= 0.5, full below 0.25, 400 steps per unit between.
    m_pipe.SetFogValues(0.5f, 0.25f, 400.0f);
    struct Case {
        uint8_t code;
        float r;
        uint32_t word;
    };
    const Case cases[] = {
        { CLIP_USED | CLIP_FAR, 0.4f, 0 }, // beyond far, whatever its 1/z
        { CLIP_USED | CLIP_NEAR, 0.1f, 0xFF000000u }, // nearer than near
        { CLIP_USED, 0.5f, 0xFF000000u }, // at the near value
        { CLIP_USED, 0.25f, 155u << 24 }, // at the far value: 255 - (0.5 - 0.25) x 400
        { CLIP_USED, 0.375f, 205u << 24 }, { 0, 0.2f, 0 }, // below the far value
    };
    for (uint32_t i = 0; i < 6; ++i) {
        // Clip codes and screen values are indexed by position, fog words by shading vertex. With
        // a position for each vertex, no case overwrites another.
        const uint32_t p = mesh.renderVertexPositions[i];
        m_pipe.m_clipCodes[p] = cases[i].code;
        m_pipe.m_screen[p].w = cases[i].r;
    }
    m_pipe.SetFog(1);
    // Fog travels in the top byte of the specular word, 255 meaning none and 0 full, hence the
    // specular flag. The clip codes win over the ramp: the first vertex would get 255 - 40 = 215
    // by its 0.4 but is 0.
    EXPECT_EQ(m_pipe.ComputeFog(m_camera, m_frame, mesh, kObjectFlags), uint32_t(PIPE_SPECULAR));
    ASSERT_EQ(m_pipe.m_currentSpecular, m_pipe.m_specular.data());
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(m_pipe.m_specular[i], cases[i].word) << i;

    m_pipe.SetFog(2);
    // A marker just past the six vertices, to show that the fill stops at the mesh's shading
    // vertex count.
    m_pipe.m_specular[6] = 0x1234;
    EXPECT_EQ(m_pipe.ComputeFog(m_camera, m_frame, mesh, kObjectFlags), uint32_t(PIPE_SPECULAR));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(m_pipe.m_specular[i], 0xFFFFFFFFu) << i;
    EXPECT_EQ(m_pipe.m_specular[6], 0x1234u);

    m_pipe.EndObject();
    m_pipe.SetFog(3);
    // Mode 3 hands out no specular colours and leaves the buffer as mode 2 wrote it.
    EXPECT_EQ(m_pipe.ComputeFog(m_camera, m_frame, mesh, kObjectFlags), 0u);
    EXPECT_EQ(m_pipe.m_currentSpecular, nullptr);
    EXPECT_EQ(m_pipe.m_specular[0], 0xFFFFFFFFu);
}

} // namespace
