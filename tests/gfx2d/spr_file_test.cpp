#include "os/debugout.h"
#include "sprite_fixture.h"

namespace {

using kit::Bytes;
using kit::SpriteImage;
using Faces = std::array<Bytes, 6>;

// A step with one frame on one face.
Faces OnFace(int face, const Bytes& record)
{
    Faces f;
    f[face] = record;
    return f;
}

Bytes Small16Frame(uint32_t colour = kit::Rgb555(31, 0, 0))
{
    SpriteImage image(2, 2, 2, colour);
    return kit::RawFrame(image, {});
}

TEST_F(SpriteTest, MagicsOfTheTwoLoaders)
{
    Init(SprMode555());
    struct SCase {
        const char* magic;
        bool spw;
        uint32_t status;
    };
    for (SCase c : { SCase { "SPRTARN ", false, SPR_OK }, SCase { "SPRTARN1", false, SPR_OK },
             SCase { "SPWTARN ", false, SPR_ERR_NOT_SPR }, SCase { "SPRTARN ", true, SPR_ERR_NOT_SPR },
             SCase { "SPWTARN ", true, SPR_OK }, SCase { "SPRTARN2", false, SPR_ERR_NOT_SPR } }) {
        Bytes file = c.spw ? kit::SpwFile(0x80, { OnFace(0, Small16Frame()) }, {}, c.magic)
                           : kit::SprFile(0x80, { Small16Frame() }, {}, c.magic);
        std::vector<uint8_t> block;
        EXPECT_EQ(Load(file, block, c.spw), c.status) << c.magic;
    }
}

TEST_F(SpriteTest, MissingFileOrEmptyBodyKeepsTheName)
{
    Init(SprMode555());
    std::vector<uint8_t> block(64);
    EXPECT_EQ(Spr_Load("nowhere.spr", block.data()), SPR_ERR_FILE);
    char text[SPR_ERROR_TEXT_SIZE];
    Spr_GetErrorText(SPR_ERR_FILE, text);
    EXPECT_STREQ(text, "nowhere.spr non trouv\xe9 ");

    m_files.Add("magic.spr", Bytes { 'S', 'P', 'R', 'T', 'A', 'R', 'N', ' ' });
    EXPECT_EQ(Spr_Load("magic.spr", block.data()), SPR_ERR_FILE);
    Spr_GetErrorText(SPR_ERR_FILE, text);
    EXPECT_STREQ(text, "magic.spr non trouv\xe9 ");
    EXPECT_EQ(m_files.opens, m_files.closes);
}

TEST_F(SpriteTest, CountFollowsThePalettes)
{
    Init(SprMode565());
    kit::SpritePalettes both { Bytes(512, 0), Bytes(1024, 0) };
    SpriteImage indices(2, 2, 1, 1);
    Bytes file = kit::SprFile(0, { kit::RawFrame(indices, {}), kit::RawFrame(indices, {}) }, both);
    std::vector<uint8_t> block = Loaded(file);
    EXPECT_EQ(LoadLe32(block.data()), 0xcu);
    EXPECT_EQ(LoadLe32(block.data() + 4 + 512 + 1024), 2u);
    EXPECT_EQ(Spr_GetNb(block.data()), 2);
    EXPECT_EQ(SprGetLastFile().count, 2u);
}

// Files whose counts, offsets or frames reach outside the file are refused.
TEST_F(SpriteTest, IncoherentFilesAreRefused)
{
    Init(SprMode555());
    Bytes good = kit::SprFile(0xa0, { kit::EncodedFrame(SpriteImage(4, 3, 2, 0x7fff), nullptr, 0xa0) });
    std::vector<uint8_t> block;
    ASSERT_EQ(Load(good, block), SPR_OK);

    auto patched = [&](size_t at, uint32_t value) {
        Bytes f = good;
        memcpy(f.data() + at, &value, 4);
        return f;
    };
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes badFlags = patched(8, 0x1a0); // size code 3
    Bytes hugeCount = patched(12, 0x10000000);
    Bytes offsetOut = patched(16, 0x1000);
    Bytes rowOut = patched(16 + 4 + 8 + 4, 0x7fffffff); // row 1 of the row table
    Bytes coded = patched(8, 0x10a0); // LZSS frames in an SPR file
    for (const Bytes* f : { &truncated, &badFlags, &hugeCount, &offsetOut, &rowOut, &coded })
        EXPECT_EQ(Load(*f, block), SPR_ERR_NOT_SPR);
}

TEST_F(SpriteTest, ThirtyTwoBitFilesFollowTheScreen)
{
    SpriteImage image(3, 2, 4, 0x00ff8040);
    image.At(0, 0) = 0; // transparent
    Bytes raw = kit::SprFile(0x100, { kit::RawFrame(image, {}) });
    Bytes rle = kit::SprFile(0x120, { kit::EncodedFrame(image, nullptr, 0x120) });
    for (const Bytes* file : { &raw, &rle }) {
        Init(SprMode32());
        std::vector<uint8_t> block = Loaded(*file);
        EXPECT_EQ(LoadLe32(block.data()) & SPRF_SIZE_MASK, SPRF_COLOR32);
        SCanvas c32(4, 3, SprMode32(), 0x123456);
        SprDest d32 = c32.Dest();
        EXPECT_EQ(Spr_Aff(block.data(), &d32, 0, 0, 0), SPR_OK);
        EXPECT_EQ(c32.Get(0, 0), 0x123456u);
        EXPECT_EQ(c32.Get(1, 0), 0x00ff8040u);
        EXPECT_EQ(c32.Get(2, 1), 0x00ff8040u);

        ResetLibrary();
        Init(SprMode565());
        block = Loaded(*file);
        EXPECT_EQ(LoadLe32(block.data()) & SPRF_SIZE_MASK, SPRF_COLOR16);
        SCanvas c16(4, 3, SprMode565(), 0x1234);
        SprDest d = c16.Dest();
        EXPECT_EQ(Spr_Aff(block.data(), &d, 0, 0, 0), SPR_OK);
        EXPECT_EQ(c16.Get(0, 0), 0x1234u);
        EXPECT_EQ(c16.Get(1, 0), (0xffu >> 3) << 11 | (0x80u >> 2) << 5 | (0x40u >> 3));
        EXPECT_EQ(c16.Get(2, 1), c16.Get(1, 0));
        EXPECT_EQ(c16.Get(3, 1), 0x1234u);
        ResetLibrary();
    }
}

TEST_F(SpriteTest, FiveFiveFiveFilesBecomeFiveSixFiveOnlyForSuchScreens)
{
    SpriteImage image(2, 2, 2, kit::Rgb555(31, 16, 1));
    Bytes file = kit::SprFile(0x80, { kit::RawFrame(image, {}) });
    Init(SprMode565());
    std::vector<uint8_t> block = Loaded(file);
    SCanvas c(2, 2, SprMode565());
    SprDest d = c.Dest();
    Spr_Aff(block.data(), &d, 0, 0, 0);
    EXPECT_EQ(c.Get(1, 1), To565(31, 16, 1));

    ResetLibrary();
    Init(SprMode555());
    block = Loaded(file);
    SCanvas c2(2, 2, SprMode555());
    d = c2.Dest();
    Spr_Aff(block.data(), &d, 0, 0, 0);
    EXPECT_EQ(c2.Get(1, 1), kit::Rgb555(31, 16, 1));
}

TEST_F(SpriteTest, SpwStepsAndFaces)
{
    Init(SprMode555());
    Bytes red = kit::RawFrame(SpriteImage(2, 2, 2, kit::Rgb555(31, 0, 0)), {}, -1, -1);
    Bytes blue = kit::RawFrame(SpriteImage(2, 2, 2, kit::Rgb555(0, 0, 31)), {});
    Bytes file = kit::SpwFile(0x80, { OnFace(0, red), OnFace(5, blue) });
    std::vector<uint8_t> block = Loaded(file, true);
    SCanvas c(4, 4, SprMode555());
    SprDest d = c.Dest();
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_OK);
    EXPECT_EQ(c.Get(1, 1), kit::Rgb555(31, 0, 0)); // hot spot (-1, -1): placed at (1, 1)
    EXPECT_EQ(c.Get(0, 0), 0u);
    EXPECT_EQ(Spw_Aff(block.data(), &d, 1, 5), SPR_OK);
    EXPECT_EQ(c.Get(0, 0), kit::Rgb555(0, 0, 31));
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 1), SPR_ERR_TYPE); // no frame on that face
    EXPECT_EQ(Spw_Aff(block.data(), &d, 2, 0), SPR_ERR_TYPE); // step not below the count
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 6), SPR_ERR_TYPE);
    SprPoint p { 1, 1 };
    EXPECT_EQ(Spw_Collision(block.data(), &p, 0, 0), 1);
    EXPECT_EQ(Spw_Collision(block.data(), &p, 0, 1), 0);
    SprZone z {};
    EXPECT_TRUE(Spw_Getz(block.data(), &d, 0, 0, &z));
    EXPECT_EQ(z.x, 1);
    EXPECT_EQ(z.width, 2);
}

TEST_F(SpriteTest, CodedFramesWithoutTheirFlagAreRefused)
{
    Init(SprMode32());
    Bytes record = kit::FrameHeader(2, 2, 0, 0);
    record.resize(12 + 4, 0); // length word 0 and a few bytes
    Bytes file = kit::SpwFile(0x2100, { OnFace(0, record) });
    std::vector<uint8_t> block = Loaded(file, true);
    SCanvas c(2, 2, SprMode32());
    SprDest d = c.Dest();
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_ERR_TYPE);
    EXPECT_EQ(Spw_Texture(block.data(), &d, 0, 0, 0, 0), SPR_ERR_TYPE);
    SprPoint p { 0, 0 };
    EXPECT_EQ(Spw_Collision(block.data(), &p, 0, 0), 0);
}

} // namespace

namespace {

// A decoded 32-bit frame: header then width x height pixels numbered 1, 2, 3...
Bytes Decoded32(int w, int h, int hotX, int hotY)
{
    Bytes f = kit::FrameHeader(w, h, hotX, hotY);
    for (int i = 0; i < w * h; ++i) {
        uint32_t v = 0x01000000u | uint32_t(i + 1);
        f.insert(f.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    }
    return f;
}

TEST_F(SpriteTest, CopiesOfDecodedFramesAreClipped)
{
    Init(SprMode32());
    Bytes frame = Decoded32(4, 3, -2, -1); // drawn at (0, 0): top-left at (2, 1)
    struct SCase {
        SprDest box; // pixels set below
        int firstX, firstY; // the destination pixel of frame pixel (0, 0)
    };
    SCanvas c(8, 6, SprMode32(), 0xee);
    SprDest inside = c.Box(0, 6, 0, 8);
    Spr_CopyFrame32(frame.data(), &inside, 0, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            bool in = x >= 2 && x < 6 && y >= 1 && y < 4;
            EXPECT_EQ(c.Get(x, y), in ? 0x01000000u | uint32_t((y - 1) * 4 + (x - 2) + 1) : 0xeeu)
                << x << "," << y;
        }
    // Partly left of the box: copied from its first visible column.
    SCanvas l(8, 6, SprMode32(), 0xee);
    SprDest cut = l.Box(0, 6, 4, 8);
    Spr_CopyFrame32(frame.data(), &cut, 0, 0);
    EXPECT_EQ(l.Get(3, 1), 0xeeu);
    EXPECT_EQ(l.Get(4, 1), 0x01000003u);
    // Wholly outside: nothing.
    SCanvas o(8, 6, SprMode32(), 0xee);
    SprDest away = o.Box(0, 6, 0, 8);
    Spr_CopyFrame32(frame.data(), &away, 100, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(o.Get(x, y), 0xeeu);
}

TEST_F(SpriteTest, TextureCopiesHaveAZeroBorder)
{
    Init(SprMode32());
    Bytes frame = Decoded32(3, 2, 0, 0);
    SCanvas t(6, 5, SprMode32(), 0xee);
    SprDest d = t.Box(-10, 10, -10, 10);
    Spr_CopyFrameTexture32(frame.data(), &d, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            bool border = x == 0 || y == 0 || x == 4 || y == 3;
            EXPECT_EQ(t.Get(x, y), border ? 0u : 0x01000000u | uint32_t((y - 1) * 3 + x)) << x << "," << y;
        }
    EXPECT_EQ(t.Get(5, 0), 0xeeu);
    EXPECT_EQ(t.Get(0, 4), 0xeeu);
    // Clipped at the top: the texture starts with the frame's first row.
    SCanvas c(6, 5, SprMode32(), 0xee);
    d = c.Box(0, 10, -10, 10);
    Spr_CopyFrameTexture32(frame.data(), &d, 0, 0);
    EXPECT_EQ(c.Get(1, 0), 0x01000001u);
    EXPECT_EQ(c.Get(0, 0), 0u);
}

TEST_F(SpriteTest, DecodedFramesFollowASixteenBitScreen)
{
    Init(SprMode565());
    Bytes frame = kit::FrameHeader(1, 1, 0, 0);
    uint32_t white = 0x00ffffff;
    frame.insert(frame.end(), reinterpret_cast<uint8_t*>(&white), reinterpret_cast<uint8_t*>(&white) + 4);
    SCanvas c(2, 2, SprMode565());
    SprDest d = c.Dest();
    Spr_CopyFrame32(frame.data(), &d, 1, 1);
    EXPECT_EQ(c.Get(1, 1), 0xffffu);
    EXPECT_EQ(c.Get(0, 0), 0u);
}

TEST_F(SpriteTest, ThirtyTwoBitSpwFilesFollowTheScreen)
{
    Init(SprMode565());
    SpriteImage image(3, 2, 4, 0x00f80000);
    Bytes file = kit::SpwFile(0x120, { OnFace(2, kit::EncodedFrame(image, nullptr, 0x120)) });
    std::vector<uint8_t> block = Loaded(file, true);
    SCanvas c(3, 2, SprMode565());
    SprDest d = c.Dest();
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 2), SPR_OK);
    EXPECT_EQ(c.Get(2, 1), 0xf800u);
}

} // namespace

namespace {

Faces TwoFaces(const Bytes& face0, const Bytes& face1)
{
    Faces f;
    f[0] = face0;
    f[1] = face1;
    return f;
}

TEST_F(SpriteTest, LzssFramesAreDecodedOnceIntoTheCache)
{
    Init(SprMode555());
    SpriteImage red(4, 3, 2, kit::Rgb555(31, 0, 0)), blue(4, 3, 2, kit::Rgb555(0, 0, 31));
    red.At(0, 0) = 0;
    const uint32_t flags = SPRF_CODED | SPRF_LZSS | 0xa0;
    Bytes file = kit::SpwFile(flags,
        { TwoFaces(kit::LzssFrame(kit::EncodedFrame(red, nullptr, 0xa0)),
            kit::LzssFrame(kit::EncodedFrame(blue, nullptr, 0xa0, -1, -1))) });
    std::vector<uint8_t> block = Loaded(file, true);
    SCanvas c(6, 5, SprMode555());
    SprDest d = c.Dest();
    uint32_t before = SprFrameCacheDecodes();
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_OK);
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_OK);
    EXPECT_EQ(SprFrameCacheDecodes(), before + 1);
    EXPECT_EQ(c.Get(0, 0), 0u);
    EXPECT_EQ(c.Get(1, 0), kit::Rgb555(31, 0, 0));
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 1), SPR_OK);
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_OK);
    EXPECT_EQ(SprFrameCacheDecodes(), before + 3);
    EXPECT_EQ(c.Get(4, 3), kit::Rgb555(0, 0, 31)); // the second face, placed at (1, 1)
    SprPoint hit { 1, 0 }, miss { 0, 0 };
    EXPECT_EQ(Spw_Collision(block.data(), &hit, 0, 0), 1);
    EXPECT_EQ(Spw_Collision(block.data(), &miss, 0, 0), 0);
    SCanvas t(8, 8, SprMode555(), 0x1111);
    SprDest td = t.Box(-10, 10, -10, 10);
    EXPECT_EQ(Spw_Texture(block.data(), &td, 0, 0, 0, 0), SPR_OK);
    EXPECT_EQ(t.Get(0, 0), 0u);
    EXPECT_EQ(t.Get(2, 1), 0xff00u); // a4r4g4b4, opaque red
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 2), SPR_ERR_TYPE);

    // The same file without its coded flag is refused frame by frame.
    Bytes unflagged = file;
    uint32_t without = flags & ~SPRF_CODED;
    memcpy(unflagged.data() + 8, &without, 4);
    std::vector<uint8_t> other = Loaded(unflagged, true);
    EXPECT_EQ(Spw_Aff(other.data(), &d, 0, 0), SPR_ERR_TYPE);
}

TEST_F(SpriteTest, DamagedLzssFramesAreRefused)
{
    Init(SprMode555());
    SpriteImage image(4, 3, 2, kit::Rgb555(31, 0, 0));
    const uint32_t flags = SPRF_CODED | SPRF_LZSS | 0xa0;
    Bytes record = kit::LzssFrame(kit::EncodedFrame(image, nullptr, 0xa0));
    Bytes cut(record.begin(), record.end() - 6); // the stream runs out at the end of the file
    Bytes huge = record;
    int32_t length = 0x7ffffff0;
    memcpy(huge.data() + 8, &length, 4);
    Bytes wrongBody = record; // decodes, but its row table would reach past the body
    wrongBody[2] = 30;
    for (const Bytes* r : { &cut, &huge, &wrongBody }) {
        std::vector<uint8_t> block = Loaded(kit::SpwFile(flags, { OnFace(0, *r) }), true);
        SCanvas c(6, 5, SprMode555());
        SprDest d = c.Dest();
        EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_ERR_TYPE);
    }
}

} // namespace

namespace {

std::vector<uint32_t> JpegPixels(int w, int h)
{
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = 0xff000000u | uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | 0x80;
    return p;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int d = int((a >> shift) & 255) - int((b >> shift) & 255);
        if (d < -3 || d > 3)
            return false;
    }
    return true;
}

TEST_F(SpriteTest, JpegFramesAreDecodedOnceAndCopied)
{
    Init(SprMode32());
    const int w = 6, h = 4;
    std::vector<uint32_t> pixels = JpegPixels(w, h);
    const uint32_t flags = SPRF_CODED | SPRF_JPEG | 0x100;
    Bytes file = kit::SpwFile(
        flags, { TwoFaces(kit::JpegFrame(w, h, -1, -2, pixels), kit::JpegFrame(w, h, 0, 0, pixels)) });
    std::vector<uint8_t> block = Loaded(file, true);
    COsDebugCapture debug;
    SCanvas c(10, 8, SprMode32(), 0x11);
    SprDest d = c.Dest();
    uint32_t before = SprFrameCacheDecodes();
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_OK);
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_OK);
    EXPECT_EQ(SprFrameCacheDecodes(), before + 1);
    EXPECT_NE(debug.Text().find('\n'), std::string::npos); // the decode's ticks
    EXPECT_EQ(c.Get(0, 0), 0x11u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_TRUE(Near(c.Get(x + 1, y + 2), pixels[size_t(y) * w + x])) << x << "," << y;
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 1), SPR_OK);
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_OK);
    EXPECT_EQ(SprFrameCacheDecodes(), before + 3);
    SprPoint p { 2, 3 };
    EXPECT_EQ(Spw_Collision(block.data(), &p, 0, 0), 0); // JPEG frames never hit
    SCanvas t(10, 8, SprMode32(), 0x11);
    SprDest td = t.Box(-10, 10, -10, 10);
    EXPECT_EQ(Spw_Texture(block.data(), &td, 0, 0, 0, 1), SPR_OK);
    EXPECT_EQ(t.Get(0, 0), 0u);
    EXPECT_TRUE(Near(t.Get(1, 1), pixels[0]));
    EXPECT_EQ(t.Get(w + 1, h + 1), 0u);
}

TEST_F(SpriteTest, DamagedJpegFramesAreReported)
{
    Init(SprMode32());
    Bytes record = kit::JpegFrame(4, 4, 0, 0, JpegPixels(4, 4));
    for (size_t i = 20; i < record.size(); ++i)
        record[i] = uint8_t(i * 13);
    Bytes wrongSize = kit::JpegFrame(4, 4, 0, 0, JpegPixels(4, 4));
    wrongSize[0] = 5; // the stream holds 4 x 4
    const uint32_t flags = SPRF_CODED | SPRF_JPEG | 0x100;
    for (const Bytes* r : { &record, &wrongSize }) {
        std::vector<uint8_t> block = Loaded(kit::SpwFile(flags, { OnFace(0, *r) }), true);
        COsDebugCapture debug;
        SCanvas c(6, 6, SprMode32());
        SprDest d = c.Dest();
        EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_ERR_TYPE);
        EXPECT_NE(debug.Text().find("erreur Jpg1\n"), std::string::npos);
    }
}

} // namespace
