#include "gfx2d/QuadBatch.h"
#include "kit/recording_device.h"
#include "log/Log.h"
#include "os/debugout.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class QuadBatch : public ::testing::Test {
protected:
    void SetUp() override { m_device.Device()->BeginScene(); }
    void TearDown() override { m_device.Device()->EndScene(); }

    // Appends one corner with its texture coordinates and its own diffuse colour.
    void Corner(float x, float y, float z = 0.5f, uint32_t diffuse = 0x80102030)
    {
        m_batch->m_write->u0 = x / 100.0f;
        m_batch->m_write->v0 = y / 100.0f;
        m_batch->m_write->diffuse = diffuse;
        m_batch->AddQuadVertex(C3DVector(x, y, z));
    }
    void Quad(float x)
    {
        m_batch->BeginQuad();
        m_batch->m_stateFlags |= QUAD_SCREEN_CLIP;
        Corner(x, 0);
        Corner(x + 1, 0);
        Corner(x + 1, 1);
        Corner(x, 1);
    }
    std::vector<CQuadVertex> Drawn(size_t i) const
    {
        return kit::RecordingDevice::Vertices<CQuadVertex>(*m_device.Named("DrawPrimitive").at(i));
    }
    static std::vector<float> Xs(const std::vector<CQuadVertex>& v)
    {
        std::vector<float> xs;
        for (const CQuadVertex& r : v)
            xs.push_back(r.x);
        return xs;
    }

    kit::RecordingDevice m_device;
    std::unique_ptr<CQuadBatch> m_batch = std::make_unique<CQuadBatch>();
};

TEST_F(QuadBatch, CornersBecomeTriangleLists)
{
    struct Case {
        const char* what;
        int corners;          // appended one quad of four at a time (a last partial quad too)
        std::vector<float> x; // x of the drawn records in order
    };
    // Corner k of quad q sits at x = q * 10 + k.
    const Case cases[] = {
        { "three corners: one triangle", 3, { 0, 1, 2 } },
        { "four corners: A B C C A D", 4, { 0, 1, 2, 2, 0, 3 } },
        { "eight corners: twelve records", 8, { 0, 1, 2, 2, 0, 3, 10, 11, 12, 12, 10, 13 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_device.ClearCalls();
        for (int k = 0; k < c.corners; ++k) {
            if (k % 4 == 0)
                m_batch->BeginQuad();
            Corner(float((k / 4) * 10 + k % 4), 0);
        }
        m_batch->m_stateFlags = QUAD_SCREEN_CLIP;
        m_batch->FlushQuads();
        auto draws = m_device.Named("DrawPrimitive");
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0]->args,
            (std::vector<DWORD> { D3DPT_TRIANGLELIST, 0x2C4, DWORD(c.x.size()), 0x18 }));
        EXPECT_EQ(Xs(Drawn(0)), c.x);
        EXPECT_EQ(m_batch->m_stateFlags, 0u);
        EXPECT_FALSE(m_batch->HasVertices());
    }
}

TEST_F(QuadBatch, DepthColourOverridesAndEmptyFlush)
{
    m_batch->BeginQuad();
    Corner(5, 6, 0.1f);
    m_batch->m_useAlpha = 1;
    m_batch->m_overrideAlpha = 0x40000000;
    Corner(7, 6);
    m_batch->m_useColor = 1;
    m_batch->m_overrideColor = 0xFF00FF00;
    Corner(7, 8);
    m_batch->FlushQuads();
    auto v = Drawn(0);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0].z, 0.9f);
    EXPECT_FLOAT_EQ(v[0].rhw, 0.1f);
    EXPECT_FLOAT_EQ(v[0].u0, 0.05f);
    EXPECT_EQ(v[0].diffuse, 0x80102030u); // the caller's own colour
    EXPECT_EQ(v[1].diffuse, 0x40102030u); // use-alpha: its red, green and blue, the override alpha
    EXPECT_EQ(v[2].diffuse, 0xFF00FF00u); // use-colour wins

    m_device.ClearCalls();
    m_batch->m_stateFlags = 0x3F;
    m_batch->FlushQuads();
    EXPECT_TRUE(m_device.Named("DrawPrimitive").empty());
    EXPECT_EQ(m_batch->m_stateFlags, 0u);
}

TEST_F(QuadBatch, AFullBatchDrawsWholeQuadsAndCarriesTheOneBeingBuilt)
{
    for (int q = 0; q < 10923; ++q)
        Quad(float(q));
    m_batch->FlushQuads();
    auto draws = m_device.Named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->args[2], 65532u); // 10,922 whole quads
    EXPECT_EQ(draws[1]->args[2], 6u);
    auto first = Drawn(0);
    EXPECT_EQ(first[65526].x, 10921.0f);
    auto last = Drawn(1);
    EXPECT_EQ(Xs(last), (std::vector<float> { 10922, 10923, 10923, 10923, 10922, 10922 }));
    EXPECT_FLOAT_EQ(last[2].y, 1.0f); // C
    EXPECT_FLOAT_EQ(last[5].y, 1.0f); // D
    EXPECT_FLOAT_EQ(last[5].u0, 109.22f);

    // A batch cut after a lone triangle keeps every later quad whole too.
    m_device.ClearCalls();
    m_batch->BeginQuad();
    Corner(-1, 0);
    Corner(-1, 1);
    Corner(-1, 2);
    for (int q = 0; q < 10922; ++q)
        Quad(float(q));
    m_batch->FlushQuads();
    draws = m_device.Named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->args[2], 3u + 6u * 10921u);
    EXPECT_EQ(draws[1]->args[2], 6u);
    EXPECT_EQ(Xs(Drawn(1)), (std::vector<float> { 10921, 10922, 10922, 10922, 10921, 10921 }));
}

TEST_F(QuadBatch, AFullBatchDrawsBeforeEmitVertexOverruns)
{
    // Pentagons of nine records each: 7,281 of them fill 65,529 records; the next
    // one no longer fits and goes to a second draw whole.
    for (int p = 0; p < 7282; ++p) {
        m_batch->BeginQuad();
        for (int k = 0; k < 5; ++k) {
            const float position[4] = { float(p), float(k), 0.5f, 0.5f };
            m_batch->EmitVertex(position);
        }
    }
    m_batch->FlushQuads();
    auto draws = m_device.Named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->args[2], 9u * 7281u);
    EXPECT_EQ(draws[1]->args[2], 9u);
    auto last = Drawn(1);
    EXPECT_EQ(last[0].x, 7281.0f);
    EXPECT_EQ(last[8].y, 4.0f);
}

TEST_F(QuadBatch, PolygonsFanOutAndUvSettersWriteTheNextRecord)
{
    m_batch->BeginQuad();
    const float uv0[2] = { 0.25f, 0.5f }, uv1[2] = { 0.75f, 1.0f };
    for (int k = 0; k < 5; ++k) {
        m_batch->SetVertexUV0(uv0);
        m_batch->SetVertexUV1(uv1);
        const float p[4] = { float(k), 2.0f, 0.3f, 0.7f };
        m_batch->EmitVertex(p);
    }
    m_batch->FlushQuads();
    auto v = Drawn(0);
    // Five vertices: (0 1 2) (2 0 3) (3 0 4).
    EXPECT_EQ(Xs(v), (std::vector<float> { 0, 1, 2, 2, 0, 3, 3, 0, 4 }));
    EXPECT_FLOAT_EQ(v[8].z, 0.3f);
    EXPECT_FLOAT_EQ(v[8].rhw, 0.7f);
    EXPECT_FLOAT_EQ(v[8].u1, 0.75f);
}

TEST_F(QuadBatch, ARefusedDrawIsLogged)
{
    SetLogSwitch(true);
    LogForgetFailures("Direct3D"); // said once a run: another test may have said it
    COsDebugCapture capture;
    m_device.Device()->EndScene(); // drawing outside a scene is refused
    m_batch->BeginQuad();
    Corner(0, 0);
    Corner(1, 0);
    Corner(1, 1);
    m_batch->FlushQuads();
    EXPECT_NE(capture.Text().find("Erreur ( Direct3D ) : IDirect3DDevice3::DrawPrimitive refus"), std::string::npos);
    EXPECT_FALSE(m_batch->HasVertices());
    m_device.Device()->BeginScene();
    ResetLog();
}

} // namespace
