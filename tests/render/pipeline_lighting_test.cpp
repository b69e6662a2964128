// Vertex lighting: one light's factor by its kind (tables of light, L and N),
// the packing of lit colours, the prepared lights in object and camera space,
// and the diffuse and specular passes on the kit's meshes.
#include "kit/db_meshes.h"
#include "kit/fake_time.h"
#include "kit/pipeline_meshes.h"
#include "math3d/Camera.h"
#include "math3d/Material.h"
#include "math3d/SqrtTable.h"
#include "render/Object.h"
#include "render/pipeline/Pipeline.h"
#include "render/pipeline/PipelineLighting.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kObjectFlags = PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_LIGHTING;
constexpr uint32_t kCameraSpaceFlags = kObjectFlags | PIPE_CAMERA_SPACE;

// A prepared light whose diffuse and specular products are 1 in every
// channel, so that the colour a light adds is its factor.
C3DPreparedLight Record(uint32_t flags, const C3DVector& position, const C3DVector& direction = C3DVector())
{
    C3DPreparedLight r;
    r.flags = flags;
    r.position = C3DVector4(position.x, position.y, position.z, 0.0f);
    r.direction = direction;
    r.diffuseProduct = C3DVector4(1, 1, 1, 1);
    r.specularProduct = C3DVector4(1, 1, 1, 1);
    r.spot = 4.0f;
    return r;
}

struct FactorCase {
    const char* what;
    C3DPreparedLight light;
    C3DVector n; // at the origin
    float factor;
};

void ExpectDiffuseFactors(const std::vector<FactorCase>& cases)
{
    for (const FactorCase& c : cases) {
        C3DVector4 colour(0.5f, 0.5f, 0.5f, 0.5f);
        LightVertexDiffuse(colour, c.light, C3DVector(), c.n);
        EXPECT_NEAR(colour.x - 0.5f, c.factor, 2e-4f) << c.what;
        EXPECT_EQ(colour.x, colour.w) << c.what;
    }
}

C3DPreparedLight WithAttenuation(C3DPreparedLight r, float a0, float a1, float a2)
{
    r.a0 = a0;
    r.a1 = a1;
    r.a2 = a2;
    return r;
}

C3DPreparedLight WithCone(C3DPreparedLight r, float coneCosine)
{
    r.coneCosine = coneCosine;
    return r;
}

const C3DVector kUp(0, 0, 1);

TEST(PipelineLightFactors, DirectionalAndParallelPoint)
{
    for (uint32_t kind : { uint32_t(LIGHT_DIRECTIONAL), uint32_t(LIGHT_PARALLEL_POINT) }) {
        ExpectDiffuseFactors({
            { "facing", Record(kind, C3DVector(), kUp), kUp, 1.0f },
            { "slanted", Record(kind, C3DVector(), kUp), C3DVector(0, 0.6f, 0.8f), 0.8f },
            { "edge-on", Record(kind, C3DVector(), kUp), C3DVector(1, 0, 0), 0.0f },
            { "away", Record(kind, C3DVector(), kUp), C3DVector(0, 0, -1), 0.0f },
        });
    }
}

TEST(PipelineLightFactors, PointByDistance)
{
    ExpectDiffuseFactors({
        { "overhead: d / dist = 4 / 4", Record(LIGHT_POINT, C3DVector(0, 0, 4)), kUp, 1.0f },
        { "slanted: d / dist = 4 / 5", Record(LIGHT_POINT, C3DVector(3, 0, 4)), kUp, 0.8f },
        { "L . N = 0", Record(LIGHT_POINT, C3DVector(4, 0, 0)), kUp, 0.0f },
        { "behind", Record(LIGHT_POINT, C3DVector(0, 0, -4)), kUp, 0.0f },
        { "at the vertex", Record(LIGHT_POINT, C3DVector()), kUp, 0.0f },
    });
}

TEST(PipelineLightFactors, SpotAtAndInsideTheCone)
{
    // The light at (3, 0, 4) pointing at the vertex from straight above it
    // would see it at cosine 0.8: the direction towards the light is +z.
    const C3DVector at(3, 0, 4);
    const float c = DotProduct(kUp, at) / FastSqrt(at.SquaredLength());
    const C3DPreparedLight spot = Record(LIGHT_SPOT, at, kUp);
    ExpectDiffuseFactors({
        { "exactly at the cone cosine", WithCone(spot, c), kUp, 0.0f },
        { "just inside: c^4 x d / dist", WithCone(spot, std::nextafter(c, 0.0f)), kUp, 0.4096f * 0.8f },
        { "outside", WithCone(spot, 0.9f), kUp, 0.0f },
        { "facing away", WithCone(spot, 0.5f), C3DVector(0, 0, -1), 0.0f },
    });
}

TEST(PipelineLightFactors, AttenuatedDivisors)
{
    // The light 2 above the vertex, a0 = 1, a1 = 0.5, a2 = 0.25: d = 2 for the
    // point kinds, 1 for the parallel point; c = 1 for the spots.
    const C3DVector above(0, 0, 2);
    auto att = [&](uint32_t flags) { return WithAttenuation(Record(flags, above, kUp), 1.0f, 0.5f, 0.25f); };
    const float full = 2.0f / (((0.25f * 2 + 0.5f) * 2 + 1.0f) * 2); // d / (((a2 d + a1) d + a0) d)
    const float noLinear = 2.0f / ((0.25f * 4 + 1.0f) * 2); // d / ((a2 d^2 + a0) d)
    const float parallel = 1.0f / (0.25f * 4 + 0.5f * 2 + 1.0f);
    std::vector<FactorCase> cases;
    for (uint32_t bits : { 0x1000u, 0x3000u, 0x5000u, 0x7000u })
        cases.push_back({ "parallel point", att(LIGHT_PARALLEL_POINT | bits), kUp, parallel });
    for (uint32_t bits : { 0x1000u, 0x3000u, 0x7000u }) {
        cases.push_back({ "point", att(LIGHT_POINT | bits), kUp, full });
        cases.push_back({ "spot", WithCone(att(LIGHT_SPOT | bits), 0.5f), kUp, full });
    }
    cases.push_back({ "point, constant and quadratic", att(LIGHT_POINT | 0x5000), kUp, noLinear });
    cases.push_back(
        { "spot, constant and quadratic", WithCone(att(LIGHT_SPOT | 0x5000), 0.5f), kUp, noLinear });
    // A linear or quadratic term without the constant one is no kind at all.
    cases.push_back({ "point, linear alone", att(LIGHT_POINT | 0x2000), kUp, 0.0f });
    cases.push_back({ "directional, attenuated", att(LIGHT_DIRECTIONAL | 0x1000), kUp, 0.0f });
    ExpectDiffuseFactors(cases);
}

TEST(PipelineLightFactors, RangePointFallsSmoothlyToItsRange)
{
    // Inner radius 2, range 4: a2 = 1 / (4 - 2).
    auto range = [](float dist) {
        return WithAttenuation(Record(LIGHT_RANGE | LIGHT_POINT, C3DVector(0, 0, dist)), 2.0f, 4.0f, 0.5f);
    };
    ExpectDiffuseFactors({
        { "inside the inner radius", range(1.0f), kUp, 1.0f },
        { "at the inner radius", range(2.0f), kUp, 1.0f },
        { "midway: t = 0.5", range(3.0f), kUp, 0.5f },
        { "t = 0.25", range(2.5f), kUp, 1.0f - 0.0625f * 2.5f },
        { "at the range", range(4.0f), kUp, 0.0f },
        { "beyond", range(5.0f), kUp, 0.0f },
    });
}

TEST(PipelineLightFactors, RangeSpot)
{
    // Range 10 (range field 0.1), inner-cone cosine 0.9, cone cosine 0.5,
    // spot value 1 / (0.9 - 0.5).
    auto spot = [](const C3DVector& at, float range) {
        C3DPreparedLight r
            = WithAttenuation(WithCone(Record(LIGHT_RANGE | LIGHT_SPOT, at, kUp), 0.5f), 1.0f, range, 0.9f);
        r.spot = 2.5f;
        r.range = 1.0f / range;
        return r;
    };
    ExpectDiffuseFactors({
        // c = 1 inside the inner cone: s c w = 1 x 1 x (1 - 2 / 10).
        { "inner cone", spot(C3DVector(0, 0, 2), 10.0f), kUp, 0.8f },
        // c = 0.8: s (c - 0.5) x 2.5 x c x w = 0.8 x 0.3 x 2.5 x 0.8 x 0.5.
        { "outer cone", spot(C3DVector(3, 0, 4), 10.0f), kUp, 0.24f },
        { "outside the cone", spot(C3DVector(4, 0, 2), 10.0f), kUp, 0.0f },
        { "beyond the range", spot(C3DVector(3, 0, 4), 5.0f), kUp, 0.0f },
    });
}

TEST(PipelineLightFactors, OtherKindsAddNothing)
{
    ExpectDiffuseFactors({
        { "ambient", Record(LIGHT_AMBIENT, C3DVector(0, 0, 1), kUp), kUp, 0.0f },
        { "ambient and directional", Record(LIGHT_AMBIENT | LIGHT_DIRECTIONAL, C3DVector(), kUp), kUp, 0.0f },
        { "range directional", Record(LIGHT_RANGE | LIGHT_DIRECTIONAL, C3DVector(), kUp), kUp, 0.0f },
        { "point and spot", Record(LIGHT_POINT | LIGHT_SPOT, C3DVector(0, 0, 1), kUp), kUp, 0.0f },
    });
}

TEST(PipelineLightFactors, SpecularByTheHalfVector)
{
    // Light at (3, 0, 4), eye on the normal: H along (0.6, 0, 1.8), whose cosine
    // with N squared is 0.9.
    const C3DVector light(3, 0, 4), eye(0, 0, 5);
    auto rec = [&](uint32_t flags, float power, float a0, float a1, float a2) {
        C3DPreparedLight r = WithAttenuation(Record(flags, light), a0, a1, a2);
        r.power = power;
        return r;
    };
    struct Case {
        const char* what;
        C3DPreparedLight light;
        C3DVector eye;
        float factor;
    };
    const Case cases[] = {
        { "mirror direction", rec(LIGHT_SPECULAR, 7.0f, 0, 0, 0), C3DVector(-3, 0, 4), 1.0f },
        { "power 2", rec(LIGHT_SPECULAR, 2.0f, 0, 0, 0), eye, 0.9f },
        { "power 4", rec(LIGHT_SPECULAR, 4.0f, 0, 0, 0), eye, 0.81f },
        { "constant 2", rec(LIGHT_SPECULAR | 0x1000, 2.0f, 2, 9, 9), eye, 0.45f },
        { "constant and linear", rec(LIGHT_SPECULAR | 0x3000, 2.0f, 1, 0.5f, 9), eye, 0.9f / 3.5f },
        { "constant and quadratic", rec(LIGHT_SPECULAR | 0x5000, 2.0f, 1, 9, 0.04f), eye, 0.45f },
        { "all three", rec(LIGHT_SPECULAR | 0x7000, 2.0f, 1, 0.5f, 0.04f), eye, 0.9f / 4.5f },
        { "attenuation 0 left out", rec(LIGHT_SPECULAR | 0x3000, 2.0f, 0, 0, 9), eye, 0.9f },
        { "the light behind", rec(LIGHT_SPECULAR, 2.0f, 0, 0, 0), C3DVector(0, 0, 5), 0.0f },
        { "no specular part", rec(LIGHT_POINT, 2.0f, 0, 0, 0), eye, 0.0f },
        { "a linear term alone", rec(LIGHT_SPECULAR | 0x2000, 2.0f, 1, 1, 1), eye, 0.0f },
    };
    for (const Case& c : cases) {
        C3DPreparedLight r = c.light;
        if (std::string(c.what) == "the light behind")
            r.position = C3DVector4(3, 0, -4, 0);
        C3DVector4 colour;
        LightVertexSpecular(colour, r, c.eye, C3DVector(), kUp);
        EXPECT_NEAR(colour.x, c.factor, 2e-3f) << c.what;
        EXPECT_EQ(colour.x, colour.y) << c.what;
    }
}

TEST(PipelineLightFactors, PackingTruncatesAndClamps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<C3DVector4, uint32_t> cases[] = {
        { C3DVector4(300, -5, 127.9f, 255), 0xFFFF007Fu },
        { C3DVector4(254.99f, 0.99f, 1, 256), 0xFFFE0001u },
        { C3DVector4(nan, 1e30f, -1e30f, 0), 0x0000FF00u },
        { C3DVector4(0x12, 0x34, 0x56, 0x78), 0x78123456u },
    };
    for (const auto& [colour, word] : cases)
        EXPECT_EQ(PackLitColour(colour), word) << std::hex << word;
}

// --- The passes -----------------------------------------------------------------

class PipelineLighting : public ::testing::Test {
protected:
    PipelineLighting()
    {
        C3DFrame::ResetWorld();
        KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
    }

    // A light of the kind at a world position, with its frame's +z along `axis`.
    C3DLight& Light(uint32_t flags, const C3DVector& at, const C3DVector4& diffuse,
        const C3DVector& axis = C3DVector(0, 0, 1))
    {
        m_lights.emplace_back(std::make_unique<C3DLight>());
        C3DLight& light = *m_lights.back();
        light.flags = flags;
        light.frame.SetPosition(nullptr, at);
        const C3DVector up = std::abs(axis.y) > 0.9f ? C3DVector(0, 0, 1) : C3DVector(0, 1, 0);
        light.frame.SetOrientation(nullptr, CQuaternion(axis * (1.0f / std::sqrt(axis.SquaredLength())), up));
        light.colour2 = diffuse;
        light.exponent = 4.0f;
        m_pipe.AddLight(&light);
        return light;
    }

    kit::FakeTime m_time;
    kit::UseFakeTime m_useTime { m_time };
    C3DPipeline m_pipe { 2048, 2048, 16 };
    C3DCamera m_camera;
    C3DFrame m_frame;
    std::vector<std::unique_ptr<C3DLight>> m_lights;
};

TEST_F(PipelineLighting, PreparedLightsInTheObjectsSpace)
{
    // The object at (10, 0, 0), turned 90 degrees about z (its +x is world +y),
    // scale 2; the mesh's sphere centre is (0.5, 0.5, 0).
    const C3DMesh mesh
        = KitRenderMesh(KitDbTriangle(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0)));
    C3DFrame frame(nullptr, C3DVector(10, 0, 0), CQuaternion(C3DVector(0, 0, 1), 1.5707964f), 2.0f);
    Light(LIGHT_POINT, C3DVector(10, 4, 0), C3DVector4(0.5f, 0.5f, 0.5f, 1));
    Light(LIGHT_SPOT | LIGHT_OFF, C3DVector(10, 4, 0), C3DVector4(1, 1, 1, 1));
    // Shines along world -y: towards the light is world +y, the object's +x.
    Light(LIGHT_DIRECTIONAL, C3DVector(), C3DVector4(1, 1, 1, 1), C3DVector(0, -1, 0));
    C3DLight& parallel
        = Light(LIGHT_PARALLEL_POINT | 0x1000, C3DVector(10, 2, 0), C3DVector4(0.4f, 0.2f, 0, 1));
    parallel.value1 = 2.0f;
    C3DLight& range = Light(LIGHT_RANGE | LIGHT_SPOT | LIGHT_SPECULAR, C3DVector(), C3DVector4(1, 1, 1, 1));
    range.value1 = 1.0f;
    range.value2 = 4.0f;
    range.value3 = 0.9f;
    range.coneCosine = 0.5f;
    C3DLight& rangePoint = Light(LIGHT_RANGE | LIGHT_POINT, C3DVector(), C3DVector4(1, 1, 1, 1));
    rangePoint.value1 = 1.0f;
    rangePoint.value2 = 5.0f;
    C3DLight& attenuated = Light(LIGHT_POINT | 0x3000, C3DVector(), C3DVector4(1, 1, 1, 1));
    attenuated.value1 = 1.0f;
    attenuated.value2 = 0.5f;
    attenuated.value3 = 0.25f;

    m_pipe.SetupLights(m_camera, frame, mesh, kObjectFlags);
    ASSERT_EQ(m_pipe.m_preparedLightCount, 6u); // the light switched off is skipped
    const C3DPreparedLight* r = m_pipe.m_preparedLights.data();
    EXPECT_NEAR(r[0].position.x, 2.0f, 1e-5f); // (0, 4, 0) turned back, halved
    EXPECT_NEAR(r[0].position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(r[0].diffuse.x, 127.5f, 1e-4f);
    EXPECT_EQ(r[0].spot, 4.0f);
    EXPECT_NEAR(r[1].direction.x, 1.0f, 1e-5f);
    EXPECT_NEAR(r[1].direction.y, 0.0f, 1e-5f);
    // Towards the light (1, 0, 0) from the sphere's centre, normalised; the
    // constant attenuation alone folded into the diffuse colour.
    EXPECT_NEAR(r[2].direction.x, 0.7071f, 1e-3f);
    EXPECT_NEAR(r[2].direction.y, -0.7071f, 1e-3f);
    EXPECT_EQ(r[2].flags, uint32_t(LIGHT_PARALLEL_POINT));
    EXPECT_NEAR(r[2].diffuse.x, 0.4f * 255 / 2, 1e-3f);
    EXPECT_NEAR(r[2].diffuse.y, 0.2f * 255 / 2, 1e-3f);
    // The range spot keeps its range beside the power.
    EXPECT_EQ(r[3].a1, 4.0f);
    EXPECT_NEAR(r[3].spot, 1.0f / (0.9f - 0.5f), 1e-5f);
    EXPECT_EQ(r[3].range, 0.25f);
    EXPECT_EQ(r[4].a2, 0.25f); // 1 / (5 - 1)
    EXPECT_EQ(r[5].a0, 1.0f);
    EXPECT_EQ(r[5].a1, 0.5f);
    EXPECT_EQ(r[5].a2, 0.25f);
    EXPECT_EQ(r[5].flags, uint32_t(LIGHT_POINT | 0x3000));
}

TEST_F(PipelineLighting, PreparedLightsInCameraSpace)
{
    // The camera at (0, 0, -5) turned 180 degrees about y: world +x is its -x.
    m_camera.GetFrame().SetPosition(nullptr, C3DVector(0, 0, -5));
    m_camera.GetFrame().SetOrientation(nullptr, CQuaternion(C3DVector(0, 1, 0), 3.14159265f));
    const C3DMesh mesh = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, -15));
    Light(LIGHT_POINT | 0x1000, C3DVector(3, 0, -5), C3DVector4(1, 1, 1, 1)).value1 = 2.0f;
    Light(LIGHT_POINT | LIGHT_OFF, C3DVector(3, 0, -5), C3DVector4(1, 1, 1, 1));
    Light(LIGHT_DIRECTIONAL, C3DVector(7, 7, 7), C3DVector4(1, 1, 1, 1), C3DVector(1, 0, 0));
    Light(LIGHT_PARALLEL_POINT, C3DVector(0, 0, -5), C3DVector4(1, 1, 1, 1));
    m_pipe.SetupLights(m_camera, frame, mesh, kCameraSpaceFlags);
    ASSERT_EQ(m_pipe.m_preparedLightCount, 3u);
    const C3DPreparedLight* r = m_pipe.m_preparedLights.data();
    EXPECT_NEAR(r[0].position.x, -3.0f, 1e-5f);
    EXPECT_NEAR(r[0].position.z, 0.0f, 1e-5f);
    // No folding in camera space: the attenuation stays.
    EXPECT_EQ(r[0].flags, uint32_t(LIGHT_POINT | 0x1000));
    EXPECT_EQ(r[0].a0, 2.0f);
    EXPECT_EQ(r[0].diffuse.x, 255.0f);
    // A directional light has no position here; it points back along -x
    // world, which is +x for the camera.
    EXPECT_EQ(r[1].position.x, 0.0f);
    EXPECT_NEAR(r[1].direction.x, 1.0f, 1e-5f);
    // From the object's origin, 10 ahead of the camera, back to the camera.
    EXPECT_NEAR(r[2].direction.z, -1.0f, 1e-3f);
}

// Three triangles in two groups (faces 0 and 1 in group 0, face 2 in group 1).
C3DMesh TwoGroups()
{
    CDbMesh m = KitDbTriangles(
        { C3DVector(0, 0, 5), C3DVector(1, 0, 5), C3DVector(0, 1, 5), C3DVector(2, 0, 5), C3DVector(3, 0, 5),
            C3DVector(2, 1, 5), C3DVector(4, 0, 5), C3DVector(5, 0, 5), C3DVector(4, 1, 5) });
    m.faceGroups = { 0, 0, 1 };
    m.groupMaterials = { "lit", "bare" };
    return KitRenderMesh(m);
}

TEST_F(PipelineLighting, DiffuseWithoutLightsIsTheBaseColour)
{
    const C3DMesh mesh = TwoGroups();
    ASSERT_EQ(mesh.renderVertexCount, 9u);
    C3DMaterial material;
    material.color2 = C3DVector4(1.5f, 0.5f, 0.0f, 1.0f); // the base colour
    m_pipe.m_groupMaterials = { &material, nullptr };
    std::fill_n(m_pipe.m_diffuse.data(), 9, 0x12345678u);
    m_pipe.SetupLights(m_camera, m_frame, mesh, kObjectFlags);
    EXPECT_EQ(m_pipe.LightDiffuse(m_camera, m_frame, mesh, kObjectFlags), m_pipe.m_diffuse.data());
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(m_pipe.m_diffuse[i], i < 6 ? 0xFFFF7F00u : 0x12345678u) << i;
    // With colours of its own the object keeps them.
    uint32_t preset[9] = {};
    m_pipe.m_currentDiffuse = preset;
    EXPECT_EQ(m_pipe.LightDiffuse(m_camera, m_frame, mesh, kObjectFlags), preset);
}

TEST_F(PipelineLighting, DiffuseOfTheSeenVerticesOfLitGroups)
{
    const C3DMesh mesh = TwoGroups();
    C3DMaterial material;
    material.color1 = C3DVector4(1, 1, 1, 1); // diffuse
    material.color2 = C3DVector4(0.1f, 0.1f, 0.1f, 0.0f); // base
    material.color3 = C3DVector4(1, 0.5f, 0, 1); // ambient
    m_pipe.m_groupMaterials = { &material, nullptr };
    Light(LIGHT_AMBIENT, C3DVector(), C3DVector4()).colour1 = C3DVector4(0.2f, 0.4f, 0.8f, 0.0f);
    // Shining along -z, straight onto the faces (their normals are +z).
    Light(LIGHT_DIRECTIONAL, C3DVector(), C3DVector4(0.5f, -1.0f, 0.25f, 1.0f), C3DVector(0, 0, -1));
    const uint8_t codes[9] = { CLIP_USED, CLIP_NEAR, CLIP_FAR, CLIP_LEFT, 0, CLIP_USED | CLIP_TOP, CLIP_USED,
        CLIP_USED, CLIP_USED };
    for (uint32_t i = 0; i < 9; ++i)
        m_pipe.m_clipCodes[mesh.renderVertexPositions[i]] = codes[i];
    std::fill_n(m_pipe.m_diffuse.data(), 9, 0x12345678u);
    ASSERT_NEAR(mesh.normals[0].z, 1.0f, 1e-6f);
    m_pipe.SetupLights(m_camera, m_frame, mesh, kObjectFlags);
    m_pipe.LightDiffuse(m_camera, m_frame, mesh, kObjectFlags);
    // Base 25.5 + ambient (51, 51, 0) + the light (127.5, -255, 63.75, 255):
    // red 204, green below 0, blue 89.25, alpha 0 + 0 + 255.
    const uint32_t lit = 0xFFCC0059u;
    const uint32_t expected[9]
        = { lit, lit, lit, 0x12345678u, 0x12345678u, lit, 0x12345678u, 0x12345678u, 0x12345678u };
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(m_pipe.m_diffuse[i], expected[i]) << i;

    // Colours prepared by the owner replace the base colour and add their channels.
    uint32_t preset[9];
    std::fill_n(preset, 9, 0x40102030u);
    preset[1] = 0xFFFFFFFFu;
    m_pipe.m_currentDiffuse = preset;
    m_pipe.LightDiffuse(m_camera, m_frame, mesh, kObjectFlags);
    // (51 + 16 + 127.5, 51 + 32 - 255, 48 + 63.75, 64 + 255)
    EXPECT_EQ(m_pipe.m_diffuse[0], 0xFFC2006Fu);
    EXPECT_EQ(m_pipe.m_diffuse[1], 0xFFFF33FFu);
}

// In the object's space a constant attenuation alone lights like a plain point
// light of half the colour when att0 is 2; in camera space it divides the same.
TEST_F(PipelineLighting, ConstantAttenuationAloneDividesTheDiffuseColour)
{
    // A triangle facing the camera, 5 ahead; the light beside the camera.
    const C3DMesh mesh
        = KitRenderMesh(KitDbFacingTriangle(C3DVector(-1, -1, 5), C3DVector(1, -1, 5), C3DVector(0, 1, 5)));
    C3DMaterial material;
    material.color1 = C3DVector4(1, 1, 1, 1);
    m_pipe.m_groupMaterials = { &material };
    std::vector<uint32_t> colours[3];
    int run = 0;
    for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
        m_pipe.ClearLights();
        Light(LIGHT_POINT | LIGHT_ATTENUATION_CONSTANT, C3DVector(1, 1, 0), C3DVector4(0.8f, 0.4f, 1, 1))
            .value1
            = 2.0f;
        m_pipe.TransformVertices(m_camera, m_frame, mesh, flags);
        m_pipe.SetupLights(m_camera, m_frame, mesh, flags);
        const uint32_t* out = m_pipe.LightDiffuse(m_camera, m_frame, mesh, flags);
        colours[run++].assign(out, out + 3);
    }
    m_pipe.ClearLights();
    Light(LIGHT_POINT, C3DVector(1, 1, 0), C3DVector4(0.4f, 0.2f, 0.5f, 0.5f));
    m_pipe.TransformVertices(m_camera, m_frame, mesh, kObjectFlags);
    m_pipe.SetupLights(m_camera, m_frame, mesh, kObjectFlags);
    const uint32_t* plain = m_pipe.LightDiffuse(m_camera, m_frame, mesh, kObjectFlags);
    colours[2].assign(plain, plain + 3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NE(colours[2][i] & 0xFFFFFF, 0u) << i;
        EXPECT_EQ(colours[0][i], colours[2][i]) << i;
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((colours[1][i] >> shift) & 0xFF), int((colours[2][i] >> shift) & 0xFF), 1) << i;
    }
}

// The same object lit in object space and in camera space: a rigid move keeps
// L . N and the distances, so every seen vertex gets the same colour, give or
// take the fast square roots.
TEST_F(PipelineLighting, ObjectAndCameraSpaceAgree)
{
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DMaterial material;
    material.color1 = C3DVector4(1, 1, 1, 1);
    m_pipe.m_groupMaterials = { &material };
    C3DFrame frame(nullptr, C3DVector(1, -1, 10), CQuaternion(C3DVector(1, 1, 0), 0.6f));
    Light(LIGHT_POINT, C3DVector(-2, 1, 4), C3DVector4(0.9f, 0.6f, 0.3f, 1));
    C3DLight& spot = Light(
        LIGHT_SPOT | 0x3000, C3DVector(2, 2, 5), C3DVector4(30, 20, 10, 1), C3DVector(-0.1f, -0.2f, 1));
    spot.coneCosine = 0.5f;
    spot.value1 = 0.5f;
    spot.value2 = 0.1f;
    Light(LIGHT_DIRECTIONAL, C3DVector(), C3DVector4(0.2f, 0.2f, 0.2f, 0),
        C3DVector(0.3f, 0.1f, 1.0f).Normalize());
    std::vector<uint32_t> colours[2];
    for (uint32_t flags : { kObjectFlags, kCameraSpaceFlags }) {
        m_pipe.TransformVertices(m_camera, frame, cube, flags);
        m_pipe.SetupLights(m_camera, frame, cube, flags);
        const uint32_t* out = m_pipe.LightDiffuse(m_camera, frame, cube, flags);
        colours[flags == kCameraSpaceFlags].assign(out, out + cube.renderVertexCount);
    }
    int seen = 0, lit = 0;
    for (uint32_t i = 0; i < cube.renderVertexCount; ++i) {
        if (!(m_pipe.m_clipCodes[cube.renderVertexPositions[i]] & CLIP_USED))
            continue;
        // A vertex of a hidden face at a used corner has a rebuilt normal from
        // its own face alone, as in object space.
        ++seen;
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int((colours[0][i] >> shift) & 0xFF), b = int((colours[1][i] >> shift) & 0xFF);
            EXPECT_NEAR(a, b, 1) << i << " shift " << shift;
        }
        lit += (colours[0][i] & 0xFFFFFF) != 0;
    }
    EXPECT_GT(seen, 8);
    EXPECT_GT(lit, 4);
}

TEST_F(PipelineLighting, SpecularPassWithTheMaterialsPower)
{
    // One triangle facing the camera at the origin, 5 ahead; a specular point
    // light beside the camera.
    const C3DMesh mesh
        = KitRenderMesh(KitDbFacingTriangle(C3DVector(-1, -1, 5), C3DVector(1, -1, 5), C3DVector(0, 1, 5)));
    C3DMaterial material;
    material.color4 = C3DVector4(1, 0.5f, 0.25f, 1); // specular
    material.value1 = 8.0f; // power
    m_pipe.m_groupMaterials = { &material };
    C3DLight& light = Light(LIGHT_POINT | LIGHT_SPECULAR, C3DVector(0, 0, 0), C3DVector4());
    light.colour3 = C3DVector4(1, 1, 1, 1);
    C3DLight& range = Light(LIGHT_RANGE | LIGHT_SPOT, C3DVector(), C3DVector4());
    range.value2 = 8.0f;
    range.value3 = 0.9f;
    range.coneCosine = 0.5f;
    m_pipe.TransformVertices(m_camera, m_frame, mesh, kObjectFlags | PIPE_SPECULAR_LIGHTING);
    m_pipe.SetupLights(m_camera, m_frame, mesh, kObjectFlags);
    const uint32_t* out
        = m_pipe.LightSpecular(m_camera, m_frame, mesh, kObjectFlags | PIPE_SPECULAR_LIGHTING);
    EXPECT_EQ(out, m_pipe.m_specular.data());
    EXPECT_EQ(m_pipe.m_preparedLights[0].power, 8.0f);
    EXPECT_EQ(m_pipe.m_preparedLights[1].range, 0.125f);
    // Eye and light coincide: H = Lv, and s is the cosine of the corner's
    // direction to the face's normal (0, 0, -1): 5 / |P|.
    for (uint32_t i = 0; i < 3; ++i) {
        const C3DVector p = mesh.positions[mesh.renderVertexPositions[i]];
        const float k = std::pow(5.0f / std::sqrt(p.SquaredLength()), 8.0f);
        EXPECT_NEAR(float((out[i] >> 16) & 0xFF), std::floor(255 * k), 1.0f) << i;
        EXPECT_NEAR(float((out[i] >> 8) & 0xFF), std::floor(127.5f * k), 1.0f) << i;
        EXPECT_NEAR(float(out[i] >> 24), std::floor(255 * k), 1.0f) << i;
    }
    // Camera space: the eye is the camera, as the object-space eye is.
    const std::vector<uint32_t> object(out, out + 3);
    m_pipe.TransformVertices(m_camera, m_frame, mesh, kCameraSpaceFlags | PIPE_SPECULAR_LIGHTING);
    m_pipe.SetupLights(m_camera, m_frame, mesh, kCameraSpaceFlags);
    m_pipe.LightSpecular(m_camera, m_frame, mesh, kCameraSpaceFlags | PIPE_SPECULAR_LIGHTING);
    for (uint32_t i = 0; i < 3; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((out[i] >> shift) & 0xFF), int((object[i] >> shift) & 0xFF), 1) << i;
}

} // namespace
