#include "gfx2d/Sprite.h"
#include "kit/recording_device.h"
#include "kit/sprite_host.h"
#include "platform/DirectDrawSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kit::SpriteImage;

// A 16-bit sprite: frame 0 is 6 x 4 with a transparent left column and its hot
// spot at (1, 1); frame 1 is 3 x 3.
kit::Bytes TwoFrames()
{
    SpriteImage a(6, 4, 2, kit::Rgb555(31, 8, 2));
    for (int y = 0; y < 4; ++y)
        a.At(0, y) = 0;
    SpriteImage b(3, 3, 2, kit::Rgb555(1, 2, 3));
    return kit::SprFile(0x80, { kit::RawFrame(a, {}, 1, 1), kit::RawFrame(b, {}) });
}

class SpriteObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host.Add("Spr/Two.spr", TwoFrames());
        m_surface.Initialize(40, 30, PixelFormatFromId(PFID_R5G6B5), 2);
        ASSERT_NE(m_surface.m_surface, nullptr);
    }
    void Fill(uint16_t value)
    {
        CPixelBufferLock lock(&m_surface, PB_LOCK_WRITE);
        for (uint32_t y = 0; y < m_surface.m_height; ++y)
            for (uint32_t x = 0; x < m_surface.m_width; ++x)
                memcpy(m_surface.PixelAt(x, y), &value, 2);
    }
    // The surface's pixels, row by row without the pitch's padding.
    std::vector<uint16_t> Pixels()
    {
        CPixelBufferLock lock(&m_surface, PB_LOCK_READ);
        std::vector<uint16_t> p(m_surface.m_width * m_surface.m_height);
        for (uint32_t y = 0; y < m_surface.m_height; ++y)
            memcpy(&p[y * m_surface.m_width], m_surface.Row(y), m_surface.m_width * 2);
        return p;
    }
    // The library's own draw of the same data into plain memory of the surface's size.
    std::vector<uint16_t> LibraryDraw(CSprite& sprite, int x, int y, int frame, int level, uint16_t fill,
        SprDest box = { nullptr, 0, 0, 30, 0, 40 })
    {
        std::vector<uint16_t> p(40 * 30, fill);
        box.pixels = p.data();
        box.pitch = 40;
        if (level == 31)
            EXPECT_EQ(Spr_Aff(sprite.GetData(), &box, x, y, frame), SPR_OK);
        else
            EXPECT_EQ(Spr_AffTrs(sprite.GetData(), &box, x, y, frame, uint8_t(level)), SPR_OK);
        return p;
    }

    kit::RecordingDevice m_device;
    kit::SpriteHost m_host;
    CDirectDrawSurface m_surface;
};

TEST_F(SpriteObject, DrawsLikeTheLibraryOpaqueOrTranslucent)
{
    dxstandin::GetMachine().pitchPadding = 12; // rows longer than the width
    m_surface.Initialize(40, 30, PixelFormatFromId(PFID_R5G6B5), 2);
    CSprite sprite;
    ASSERT_TRUE(sprite.Load("spr\\two.spr"));
    EXPECT_EQ(sprite.GetNbFrames(), 2);
    EXPECT_EQ(sprite.GetTransparency(), 31);
    EXPECT_STREQ(sprite.GetFileName(), "spr\\two.spr");
    struct Case {
        int level, frame, x, y;
    };
    for (Case c : { Case { 31, 0, 5, 7 }, Case { 31, 1, 38, 28 }, Case { 15, 0, 5, 7 }, Case { 0, 0, 0, 0 } }) {
        SCOPED_TRACE(c.level);
        Fill(0x1234);
        sprite.SetTransparency(c.level);
        EXPECT_TRUE(sprite.Draw(&m_surface, c.x, c.y, c.frame, false));
        EXPECT_EQ(Pixels(), LibraryDraw(sprite, c.x, c.y, c.frame, c.level, 0x1234));
        if (c.level > 0) { // level 0 leaves the destination as it was
            EXPECT_NE(Pixels(), std::vector<uint16_t>(40 * 30, 0x1234));
        }
        EXPECT_FALSE(m_surface.IsLocked());
    }
    // Levels outside 0..31 are ignored.
    sprite.SetTransparency(20);
    sprite.SetTransparency(32);
    sprite.SetTransparency(-1);
    EXPECT_EQ(sprite.GetTransparency(), 20);

    // Centred: at half the surface's size.
    sprite.SetTransparency(31);
    Fill(0);
    EXPECT_TRUE(sprite.DrawCentered(&m_surface, 0, false));
    EXPECT_EQ(Pixels(), LibraryDraw(sprite, 20, 15, 0, 31, 0));
}

TEST_F(SpriteObject, DrawOnPrimaryNeedsAPrimaryAndAFrame)
{
    // Without a display there is no primary surface: nothing is drawn.
    CSprite sprite;
    ASSERT_TRUE(sprite.Load("Spr/Two.spr"));
    EXPECT_FALSE(sprite.DrawOnPrimary(10, 10, 0));
    EXPECT_FALSE(sprite.DrawOnPrimary(10, 10, 99));
}

TEST_F(SpriteObject, LocksOnceOrUsesTheCallersLock)
{
    CSprite sprite;
    ASSERT_TRUE(sprite.Load("Spr/Two.spr"));
    dxstandin::ResetCallCounts();
    sprite.Draw(&m_surface, 5, 5, 0, false);
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Lock"), 1u);
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Unlock"), 1u);

    dxstandin::ResetCallCounts();
    {
        CPixelBufferLock lock(&m_surface, PB_LOCK_WRITE);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(sprite.Draw(&m_surface, 5 + i, 5, 0, true));
        EXPECT_TRUE(m_surface.IsLocked());
    }
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Lock"), 1u);
}

TEST_F(SpriteObject, ClipValuesBoundTheDrawingNegativeMeansTheSurface)
{
    CSprite sprite;
    ASSERT_TRUE(sprite.Load("Spr/Two.spr"));
    struct Case {
        int left, top, right, bottom;
        SprDest box;
    };
    const Case cases[] = {
        { -1, -1, -1, -1, { nullptr, 0, 0, 30, 0, 40 } },
        { 7, 6, 9, 8, { nullptr, 0, 6, 8, 7, 9 } },
        { 7, -5, -1, 8, { nullptr, 0, 0, 8, 7, 40 } },
    };
    for (const Case& c : cases) {
        Fill(0);
        sprite.SetClip(c.left, c.top, c.right, c.bottom);
        sprite.Draw(&m_surface, 6, 6, 0, false);
        EXPECT_EQ(Pixels(), LibraryDraw(sprite, 6, 6, 0, 31, 0, c.box));
        EXPECT_NE(Pixels(), std::vector<uint16_t>(40 * 30, 0));
    }
}

TEST_F(SpriteObject, FailedLoadsAndFramesOutsideTheCountDoNothing)
{
    m_host.Add("Spr/Empty.spr", {});
    m_host.Add("Spr/NoFrame.spr", kit::SprFile(0x80, {}));
    m_host.Add("Spr/Bad.spr", kit::Bytes { 'N', 'O', 'T', 'S', 'P', 'R', ' ', ' ', 1, 2, 3, 4 });
    const std::string longName = "Spr/" + std::string(252, 'a') + ".spr"; // 260 characters
    CSprite sprite;
    for (const char* name : { "Spr/Missing.spr", "Spr/Empty.spr", "Spr/NoFrame.spr", "Spr/Bad.spr",
             longName.c_str(), static_cast<const char*>(nullptr) }) {
        SCOPED_TRACE(name ? name : "null");
        ASSERT_TRUE(sprite.Load("Spr/Two.spr"));
        sprite.SetTransparency(4);
        EXPECT_FALSE(sprite.Load(name));
        // A refused name or a missing file leaves the loaded sprite; a refused file empties it.
        if (name && (std::string(name) == "Spr/NoFrame.spr" || std::string(name) == "Spr/Bad.spr")) {
            EXPECT_EQ(sprite.GetNbFrames(), 0);
            EXPECT_EQ(sprite.GetData(), nullptr);
            EXPECT_STREQ(sprite.GetFileName(), "");
            EXPECT_FALSE(sprite.Draw(&m_surface, 5, 5, 0, false));
        }
    }

    ASSERT_TRUE(sprite.Load("Spr/Two.spr"));
    Fill(0x0F0F);
    dxstandin::ResetCallCounts();
    SprZone zone { 9, 9, 9, 9 };
    for (int frame : { 2, -1, 1000 }) {
        EXPECT_FALSE(sprite.Draw(&m_surface, 5, 5, frame, false));
        EXPECT_FALSE(sprite.GetZone(&m_surface, 5, 5, frame, &zone));
        EXPECT_FALSE(sprite.HitTest(&m_surface, 6, 6, 5, 5, frame));
    }
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Lock"), 0u);
    EXPECT_EQ(zone.x, 9);
    sprite.Release();
    EXPECT_FALSE(sprite.Draw(&m_surface, 5, 5, 0, false));
    EXPECT_EQ(Pixels(), std::vector<uint16_t>(40 * 30, 0x0F0F));
}

TEST_F(SpriteObject, ZonesAndHits)
{
    CSprite sprite;
    ASSERT_TRUE(sprite.Load("Spr/Two.spr"));
    SprZone zone {};
    // Frame 0 (6 x 4, hot spot 1, 1) at (10, 10) covers x 9..14, y 9..12.
    ASSERT_TRUE(sprite.GetZone(&m_surface, 10, 10, 0, &zone));
    EXPECT_EQ(zone.x, 9);
    EXPECT_EQ(zone.y, 9);
    EXPECT_EQ(zone.width, 6);
    EXPECT_EQ(zone.height, 4);
    // The zone may leave the surface by the frame's size.
    ASSERT_TRUE(sprite.GetZone(&m_surface, -2, -1, 0, &zone));
    EXPECT_EQ(zone.x, -3);
    EXPECT_EQ(zone.y, -2);
    EXPECT_TRUE(sprite.HitTest(nullptr, 10, 9, 10, 10, 0));
    EXPECT_FALSE(sprite.HitTest(nullptr, 9, 9, 10, 10, 0)); // the transparent column
    EXPECT_FALSE(sprite.HitTest(nullptr, 15, 9, 10, 10, 0));
}

} // namespace

// Where one frame differs from another, drawn at the same place: the part of a strip
// that a frame lights. Frames of 40 x 10 with their hot spot at (2, 1): 0 at rest, 1
// with a tab of 10 x 4 from (13, 3) lit, 2 as 0, 3 as 0 but for its last pixel, left
// transparent. In software at 16 and 32 bits and in hardware, where the zone is the
// display's as the quad is drawn; only what the surface and the clip let be drawn.
TEST(SpriteChangedZone, TheBoxWhereTwoFramesAreDrawnApart)
{
    const uint32_t rest = kit::Rgb555(12, 8, 4), lit = kit::Rgb555(20, 14, 6);
    std::vector<kit::Bytes> frames;
    for (int k = 0; k < 4; ++k) {
        SpriteImage image(40, 10, 2, rest);
        for (int y = 3; k == 1 && y < 7; ++y)
            for (int x = 13; x < 23; ++x)
                image.At(x, y) = lit;
        if (k == 3)
            image.At(39, 9) = 0;
        frames.push_back(kit::RawFrame(image, {}, 2, 1));
    }
    const kit::Bytes file = kit::SprFile(0x80, frames);
    struct Case {
        int frame, rest, x, y;
        bool differs;
        SprZone zone;
        int clipRight = -1;
    };
    // At (100, 50) the frames' top left is (98, 49).
    const std::vector<Case> plain = {
        { 1, 0, 100, 50, true, { 111, 52, 10, 4 } },
        { 0, 1, 100, 50, true, { 111, 52, 10, 4 } }, // either way round
        { 1, 0, 100, 50, true, { 111, 52, 10, 4 } }, // read again, the same
        { 3, 0, 100, 50, true, { 137, 58, 1, 1 } }, // a pixel covered by one frame only
        { 2, 0, 100, 50, false, {} },
        { 0, 0, 100, 50, false, {} },
        { 4, 0, 100, 50, false, {} }, // no such frame
        { 1, -1, 100, 50, false, {} },
        { 1, 0, 626, 50, true, { 637, 52, 3, 4 } }, // cut by the surface's right edge
        { 1, 0, 630, 50, false, {} }, // all of it past the edge
        { 1, 0, 100, 50, true, { 111, 52, 4, 4 }, 115 }, // cut by the clip
    };
    // (125, 60) on an 800 x 600 display is (100, 48) of the interface: the tab from
    // (111, 50) to (121, 54) there, whose first display pixel centres past each edge
    // are 139, 62 and 151, 67.
    const std::vector<Case> scaled = {
        { 1, 0, 125, 60, true, { 139, 62, 12, 5 } },
        { 3, 0, 125, 60, true, { 171, 70, 1, 1 } },
        { 2, 0, 125, 60, false, {} },
    };
    const struct {
        uint32_t bits;
        bool hardware;
        int displayWidth, displayHeight;
        const std::vector<Case>& cases;
    } modes[] = {
        { 16, false, 640, 480, plain },
        { 32, false, 640, 480, plain },
        { 32, true, 640, 480, plain },
        { 16, true, 640, 480, plain },
        { 32, true, 800, 600, scaled },
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(std::to_string(mode.bits) + (mode.hardware ? " bits, hardware" : " bits, software"));
        kit::RecordingDevice device;
        kit::SpriteHost host(mode.bits);
        host.hardware = mode.hardware;
        kit::SpriteHost::SetCamera(host.displayCamera, mode.displayWidth, mode.displayHeight);
        host.Add("Spr/Strip.spr", file);
        CDirectDrawSurface surface;
        surface.Initialize(uint32_t(mode.displayWidth), uint32_t(mode.displayHeight), host.screen, 2);
        CSprite sprite;
        ASSERT_TRUE(sprite.Load("Spr/Strip.spr"));
        for (const Case& c : mode.cases) {
            SCOPED_TRACE(std::to_string(c.frame) + " against " + std::to_string(c.rest) + " at "
                + std::to_string(c.x) + ", " + std::to_string(c.y));
            sprite.SetClip(-1, -1, c.clipRight, -1);
            SprZone zone { -1, -1, -1, -1 };
            ASSERT_EQ(sprite.GetChangedZone(&surface, c.x, c.y, c.frame, c.rest, &zone), c.differs);
            if (c.differs) {
                EXPECT_EQ(zone.x, c.zone.x);
                EXPECT_EQ(zone.y, c.zone.y);
                EXPECT_EQ(zone.width, c.zone.width);
                EXPECT_EQ(zone.height, c.zone.height);
            }
        }
        // A released sprite, or one loaded anew, reads its own frames; no surface, no zone.
        SprZone zone {};
        EXPECT_FALSE(sprite.GetChangedZone(nullptr, 100, 50, 1, 0, &zone));
        sprite.Release();
        EXPECT_FALSE(sprite.GetChangedZone(&surface, 100, 50, 1, 0, &zone));
        host.Add("Spr/Plain.spr", kit::SprFile(0x80, { frames[0], frames[2] }));
        ASSERT_TRUE(sprite.Load("Spr/Plain.spr"));
        EXPECT_FALSE(sprite.GetChangedZone(&surface, 100, 50, 1, 0, &zone));
    }
}
