// The Z buffer under the context: a record is selected only while the bound Z buffer's
// elements have its state's size (else the wireframe, with an error line, and nothing
// written past the buffer), and a target or Z buffer bound inside a scene is drawn into
// from the next polygon on.
#include "../kit/reader_checks.h"
#include "raster_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// A buffer over memory with guard bytes after its last element.
struct SGuardedBuffer {
    static constexpr size_t kGuard = 4096;
    std::vector<uint8_t> memory;
    CMemPixelBuffer buffer;
    size_t bytes;
    SGuardedBuffer(uint32_t width, uint32_t height, uint32_t formatId)
    {
        const CPixelFormat f = PixelFormatFromId(formatId);
        bytes = size_t(width) * height * (f.bpp / 8);
        memory.assign(bytes + kGuard, 0);
        buffer.Attach(width, height, f, memory.data());
    }
    bool GuardUntouched() const
    {
        for (size_t i = bytes; i < memory.size(); ++i)
            if (memory[i] != 0)
                return false;
        return true;
    }
};

constexpr std::pair<const char*, uint32_t> kClasses[] = { { "portable", 0 }, { "Pentium MMX", kFeaturesMmx },
    { "Pentium II", kFeaturesCmov }, { "Pentium III", kFeaturesSse }, { "K6-3D", kFeatures3DNow } };

constexpr uint32_t kLinearZi32 = 0x10E, kDepth32 = 0x106, kDepth15 = 0x806;

// A square over the whole 64 x 64 viewport, near enough to pass any stored depth.
void SquareOverTheViewport()
{
    RasterClearVertices();
    for (auto [x, y] : { std::pair { -1.0f, -1.0f }, { 65.0f, -1.0f }, { 65.0f, 65.0f }, { -1.0f, 65.0f } })
        RasterAppendVertex({ x, y, 0.9f, x / 64, y / 64, 0, 0, 1, 0 });
}

// A scene begun over the 64 x 64 viewport with the buffers and the texture bound.
void BeginWith(CSoftRasterizer& r, CPixelBuffer& target, CPixelBuffer& z, CPixelBuffer& texture)
{
    r.SetViewport(CScreenRect(0, 0, 63, 63));
    r.SetRenderTarget(&target);
    r.SetZBuffer(&z);
    r.SetTexture(&texture);
    r.BeginScene();
}

using RasterZBuffer = RasterTest;

} // namespace

TEST_F(RasterZBuffer, AZBufferOfAnotherElementSizeGivesTheWireframe)
{
    CCountingBuffer texture(16, 16, PFID_R5G6B5);
    FillPixels(texture, 0x1234);
    const struct {
        uint32_t state, zformat;
        bool selected;
    } cases[] = {
        { kLinearZi32, PFID_Z32, true },
        { kLinearZi32, PFID_Z16, false },
        { kDepth32, PFID_Z32, true },
        { kDepth32, PFID_Z16, false },
        { kDepth15, PFID_Z16, true },
        { kDepth15, PFID_Z32, false },
    };
    for (const auto& [name, features] : kClasses)
        for (const auto& c : cases) {
            CPUFeatures = features;
            CCountingBuffer target(64, 64, PFID_R5G6B5);
            SGuardedBuffer z(64, 64, c.zformat);
            CSoftRasterizer r;
            BeginWith(r, target, z.buffer, texture);
            CLogCatcher log;
            r.SetState(c.state);
            const std::string what = std::string(name) + " state " + std::to_string(c.state) + " Z of "
                + std::to_string(z.buffer.BytesPerPixel()) + " bytes";
            EXPECT_EQ(r.m_pRoutine != &g_RasterRoutines[0], c.selected) << what;
            EXPECT_EQ(log.Text().find("Erreur ( CSoftRasterizer \\ SelectRoutine ) : tampon Z") != std::string::npos,
                !c.selected)
                << what;
            SquareOverTheViewport();
            r.DrawTriangle();
            EXPECT_TRUE(z.GuardUntouched()) << what;
            if (c.selected) {
                EXPECT_NE(GetPixel(z.buffer, 63, 63), 0u) << what;
            }
        }
}

TEST_F(RasterZBuffer, ASelectedRecordFallsBackWhenAZBufferOfAnotherSizeIsBound)
{
    CCountingBuffer texture(16, 16, PFID_R5G6B5), target(64, 64, PFID_R5G6B5), z32(64, 64, PFID_Z32);
    SGuardedBuffer z16(64, 64, PFID_Z16);
    for (const auto& [name, features] : kClasses) {
        CPUFeatures = features;
        CSoftRasterizer r;
        BeginWith(r, target, z32, texture);
        r.SetState(kLinearZi32);
        const CRasterRoutine* record = r.m_pRoutine;
        ASSERT_NE(record, &g_RasterRoutines[0]) << name;
        r.SetZBuffer(&z16.buffer);
        EXPECT_EQ(r.m_pRoutine, &g_RasterRoutines[0]) << name;
        SquareOverTheViewport();
        r.DrawTriangle();
        EXPECT_TRUE(z16.GuardUntouched()) << name;
        // Asked again, refused again; the right buffer back, the record back.
        r.SetState(kLinearZi32);
        EXPECT_EQ(r.m_pRoutine, &g_RasterRoutines[0]) << name;
        r.SetZBuffer(&z32);
        r.SetState(kLinearZi32);
        EXPECT_EQ(r.m_pRoutine, record) << name;
    }
}

TEST_F(RasterZBuffer, BuffersBoundInsideASceneAreDrawnIntoFromTheNextPolygon)
{
    CCountingBuffer texture(16, 16, PFID_R5G6B5);
    FillPixels(texture, 0x1234);
    for (const auto& [name, features] : kClasses)
        for (const bool changeTarget : { false, true }) {
            CPUFeatures = features;
            // The second buffers are smaller and of another pitch: the old bases would write
            // past them, or into the first ones.
            CCountingBuffer target1(64, 64, PFID_R5G6B5), z1(64, 64, PFID_Z32);
            SGuardedBuffer target2(40, 48, PFID_R5G6B5), z2(40, 48, PFID_Z32);
            CSoftRasterizer r;
            BeginWith(r, target1, z1, texture);
            r.SetState(kLinearZi32);
            SquareOverTheViewport();
            r.DrawTriangle();
            ASSERT_EQ(GetPixel(target1, 10, 10), 0x1234u) << name;
            FillPixels(target1, 0);
            FillPixels(z1, 0);
            if (changeTarget)
                r.SetRenderTarget(&target2.buffer);
            r.SetZBuffer(&z2.buffer);
            r.SetState(kLinearZi32);
            SquareOverTheViewport();
            r.DrawTriangle();
            const std::string what = std::string(name) + (changeTarget ? ", target and Z buffer" : ", Z buffer");
            EXPECT_NE(GetPixel(z2.buffer, 39, 47), 0u) << what;
            EXPECT_EQ(GetPixel(z1, 10, 10), 0u) << what;
            EXPECT_TRUE(z2.GuardUntouched()) << what;
            EXPECT_TRUE(target2.GuardUntouched()) << what;
            if (changeTarget) {
                EXPECT_EQ(GetPixel(target2.buffer, 39, 47), 0x1234u) << what;
                EXPECT_EQ(GetPixel(target1, 10, 10), 0u) << what;
            } else {
                EXPECT_EQ(GetPixel(target1, 39, 47), 0x1234u) << what;
                EXPECT_EQ(GetPixel(target1, 50, 50), 0u) << what; // cut to the Z buffer's rows and columns
            }
            r.EndScene();
        }
}
