#include "gfx2d/Debug3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

class Debug3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_camera.SetFieldOfView(m_camera.m_FieldOfView, 640, 480, 4, 3);
        m_camera.SetViewport(CScreenRect(0, 0, 639, 479));
        m_camera.SetCenter(320, 240);
        Clear();
    }
    uint32_t At(int x, int y) const { return *reinterpret_cast<const uint32_t*>(m_buffer.PixelAt(x, y)); }
    // The pixels that are not black.
    std::set<std::pair<int, int>> Lit() const
    {
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (At(x, y))
                    lit.insert({ x, y });
        return lit;
    }
    void Clear() { memset(m_buffer.m_data, 0, size_t(640) * 480 * 4); }
    C2DPoint Screen(const C3DVector& p, const C3DFrame& frame)
    {
        C2DPoint s;
        EXPECT_TRUE(ProjectDebugPoint(m_camera, frame, p, &s));
        return s;
    }

    CMemPixelBuffer m_buffer { 640, 480, PixelFormatFromId(PFID_X8R8G8B8) };
    C3DCamera m_camera;
    C3DFrame m_frame;
    const CColor m_colour = CColor::FromValue(0xFF336699);
};

TEST_F(Debug3D, ANearEndLeavesTheWholePrimitiveOut)
{
    struct Case {
        const char* what;
        C3DVector a, b;
        bool drawn;
    };
    const Case cases[] = {
        { "in front", { 0, 0, 100 }, { 10, 5, 50 }, true },
        { "one end behind the near plane", { 0, 0, 100 }, { 10, 5, 0.5f }, false },
        { "one end behind the eye", { 0, 0, 100 }, { 10, 5, -20 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        DrawLine3D(m_buffer, m_camera, m_frame, c.a, c.b, m_colour);
        EXPECT_EQ(!Lit().empty(), c.drawn);
        Clear();
        C3DFrame other(nullptr, C3DVector(0, 0, 0));
        DrawLink3D(m_buffer, m_camera, m_frame, c.a, other, c.b, m_colour);
        EXPECT_EQ(!Lit().empty(), c.drawn);
    }
}

TEST_F(Debug3D, AxesAndTheirLabelOnlyWhenTheWholeTriadIsInFront)
{
    C3DFrame ahead(nullptr, C3DVector(0, 0, 100));
    DrawFrameAxes3D(m_buffer, m_camera, ahead, "axes");
    C2DPoint o = Screen(C3DVector(0, 0, 0), ahead), x = Screen(C3DVector(10, 0, 0), ahead);
    EXPECT_EQ(At((o.x + x.x) / 2, o.y), 0xFFFF0000u); // the X axis in red
    EXPECT_GT(Lit().size(), 30u);

    // Turned half round about Y, its Z axis points at the camera and ends behind it.
    Clear();
    C3DFrame turned(nullptr, C3DVector(0, 0, 5), CQuaternion(C3DVector(0, 1, 0), kPi));
    DrawFrameAxes3D(m_buffer, m_camera, turned, "hidden");
    EXPECT_TRUE(Lit().empty());
}

TEST_F(Debug3D, PolylinesCloseEachListAndSkipEmptyOnes)
{
    const std::vector<C3DVector> v = { { -20, -10, 100 }, { 20, -10, 100 }, { 0, 15, 100 }, { 0, 0, 0 }, { 0, 0, 0 },
        { 5, 5, 100 } };
    std::vector<std::pair<std::vector<std::vector<uint32_t>>, std::vector<std::pair<int, int>>>> cases = {
        { { { 0, 1, 2 } }, { { 0, 1 }, { 1, 2 }, { 2, 0 } } },
        { { { 5 } }, { { 5, 5 } } },
        { { {}, { 0, 1 } }, { { 0, 1 }, { 0, 1 } } },
        { { { 0, 9 } }, {} }, // an index outside the vertices: nothing of the list
    };
    CMemPixelBuffer expected(640, 480, PixelFormatFromId(PFID_X8R8G8B8));
    for (const auto& [lists, segments] : cases) {
        Clear();
        memset(expected.m_data, 0, size_t(640) * 480 * 4);
        DrawPolylines3D(m_buffer, m_camera, m_frame, v, lists, m_colour);
        for (auto [a, b] : segments)
            DrawLine3D(expected, m_camera, m_frame, v[a], v[b], m_colour);
        EXPECT_EQ(memcmp(m_buffer.m_data, expected.m_data, size_t(640) * 480 * 4), 0);
    }
    Clear();
    DrawPolylines3D(m_buffer, m_camera, m_frame, v, { { 5 } }, m_colour);
    C2DPoint p = Screen(v[5], m_frame);
    EXPECT_EQ(Lit(), (std::set<std::pair<int, int>> { { p.x, p.y } }));
}

TEST_F(Debug3D, SphereDotsAtTheirProjectedPixelsCentreInWhiteFirst)
{
    const C3DVector centre(3, -2, 200);
    DrawCircle3D(m_buffer, m_camera, m_frame, centre, 40.0f, m_colour);
    std::set<std::pair<int, int>> dots;
    for (int a = 0; a < 360; a += 20)
        for (int b = 0; b < 180; b += 20) {
            const double ra = a * kPi / 180.0, rb = b * kPi / 180.0;
            C2DPoint s = Screen(C3DVector(centre.x + 40.0f * float(std::cos(ra) * std::cos(rb)),
                                    centre.y + 40.0f * float(std::sin(ra) * std::cos(rb)),
                                    centre.z + 40.0f * float(std::sin(rb))),
                m_frame);
            dots.insert({ s.x, s.y });
            EXPECT_EQ(At(s.x, s.y), m_colour.Value());
        }
    C2DPoint c = Screen(centre, m_frame);
    EXPECT_EQ(At(c.x, c.y), 0xFFFFFFFFu);
    dots.insert({ c.x, c.y });
    EXPECT_EQ(Lit(), dots);

    // Radius 0: the centre, white first, then 162 times in the colour.
    Clear();
    DrawCircle3D(m_buffer, m_camera, m_frame, centre, 0.0f, m_colour);
    EXPECT_EQ(Lit().size(), 1u);
    EXPECT_EQ(At(c.x, c.y), m_colour.Value());
}

TEST_F(Debug3D, BoxesHaveTwelveEdgesAndTextSitsAtItsPoint)
{
    CMemPixelBuffer expected(640, 480, PixelFormatFromId(PFID_X8R8G8B8));
    memset(expected.m_data, 0, size_t(640) * 480 * 4);
    const float c0[3] = { -30, -20, 150 }, c1[3] = { 30, 25, 220 };
    DrawBox3D(m_buffer, m_camera, m_frame, c0[0], c0[1], c0[2], c1[0], c1[1], c1[2], m_colour);
    auto corner = [&](int i) { return C3DVector(i & 1 ? c1[0] : c0[0], i & 2 ? c1[1] : c0[1], i & 4 ? c1[2] : c0[2]); };
    // Around each face, then the four edges between the faces.
    const int edges[12][2] = { { 0, 1 }, { 1, 3 }, { 3, 2 }, { 2, 0 }, { 4, 5 }, { 5, 7 }, { 7, 6 }, { 6, 4 },
        { 0, 4 }, { 1, 5 }, { 3, 7 }, { 2, 6 } };
    for (const auto& e : edges)
        DrawLine3D(expected, m_camera, m_frame, corner(e[0]), corner(e[1]), m_colour);
    EXPECT_EQ(memcmp(m_buffer.m_data, expected.m_data, size_t(640) * 480 * 4), 0);

    // The same box as an oriented box draws the same edges.
    Clear();
    C3DBox box(C3DVector(0, 2.5f, 185), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 30, 22.5f, 35);
    DrawOrientedBox3D(m_buffer, m_camera, m_frame, box, m_colour);
    EXPECT_EQ(memcmp(m_buffer.m_data, expected.m_data, size_t(640) * 480 * 4), 0);

    // Clipped to a rectangle.
    Clear();
    DrawBox3D(m_buffer, m_camera, m_frame, c0[0], c0[1], c0[2], c1[0], c1[1], c1[2], CScreenRect(0, 0, 319, 479),
        m_colour);
    for (auto [x, y] : Lit())
        EXPECT_LE(x, 319);

    Clear();
    DrawText3D(m_buffer, m_camera, m_frame, C3DVector(0, 0, 100), "A", m_colour);
    C2DPoint t = Screen(C3DVector(0, 0, 100), m_frame);
    auto lit = Lit();
    ASSERT_FALSE(lit.empty());
    for (auto [x, y] : lit) {
        EXPECT_GE(x, t.x);
        EXPECT_GE(y, t.y);
    }
    Clear();
    DrawText3D(m_buffer, m_camera, m_frame, C3DVector(0, 0, -100), "A", m_colour);
    EXPECT_TRUE(Lit().empty());
}

} // namespace
