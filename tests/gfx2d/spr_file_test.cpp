#include "gfx2d/SprFrameCache.h"
#include "gfx2d/SpriteEncoder.h"
#include "gfx2d/sprlib/SprColor.h"
#include "os/debugout.h"
#include "sprite_fixture.h"
#include <initializer_list>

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

// Sprite files written out byte by byte (not through the test kit's writer nor
// the frame encoder), loaded and drawn: the layout as the files have it.
using kit::Bytes;

void Append(Bytes& out, std::initializer_list<uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}
void Put32(Bytes& out, uint32_t v)
{
    Append(out, { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) });
}
void Put16(Bytes& out, uint16_t v)
{
    Append(out, { uint8_t(v), uint8_t(v >> 8) });
}
Bytes Magic(const char* magic)
{
    return Bytes(magic, magic + 8);
}

// Palette colours 0x00RRGGBB of the 8-bit fixtures.
constexpr uint32_t kPal[7] = { 0, 0x102030, 0xff0000, 0x00ff00, 0x0000ff, 0x808080, 0xffffff };

void PutPalette1024(Bytes& out)
{
    for (int i = 0; i < 256; ++i)
        Put32(out, i < 7 ? kPal[i] : 0);
}

// An 8-bit run-length frame of 4 x 2 pixels, hot spot (1, 1):
//   row 0: transparent, index 5, index 6, (transparent, not coded)
//   row 1: indices 1, 2, 3, 4
Bytes EightBitRecord()
{
    Bytes r;
    Append(r, { 4, 0, 2, 0, 1, 0, 1, 0 }); // width, height, hot x, hot y
    Put32(r, 0); // row table: row 0 at 0,
    Put32(r, 5); // row 1 after row 0's five bytes
    // start -> transparent (1/1) n=1; transparent -> opaque (1/1) n=2; opaque -> end (0/2)
    Append(r, { 0x01, 0x03, 5, 6, 0xFC });
    // start -> opaque (2/2) n=4; opaque -> end (0/2)
    Append(r, { 0x0E, 1, 2, 3, 4, 0xFC });
    return r;
}

Bytes EightBitSpr()
{
    Bytes f = Magic("SPRTARN ");
    Put32(f, 0x28); // 1024-byte palette, run-length rows, 8-bit indices
    PutPalette1024(f);
    Put32(f, 1); // count
    Put32(f, 4); // frame 0 right after the offset table
    Bytes r = EightBitRecord();
    f.insert(f.end(), r.begin(), r.end());
    return f;
}

// A 16-bit (5-5-5) run-length frame with levels, 3 x 2, hot spot (0, 0):
//   row 0: opaque A, translucent B at level 16, shadow at level 10
//   row 1: transparent, opaque C, opaque D
constexpr uint16_t kA = (31 << 10), kB = (31 << 5), kC = 31, kD = (10 << 10) | (20 << 5) | 5;
Bytes LevelsRecord(uint16_t b = kB)
{
    Bytes r;
    Append(r, { 3, 0, 2, 0, 0, 0, 0, 0 });
    Put32(r, 0);
    Put32(r, 8); // row 1 starts 8 bytes into the colour stream
    // colour stream: row 0 link, A, B; row 1 link, C, D (16 bytes); control bytes at 16 and 22
    Put32(r, 16);
    Put16(r, kA);
    Put16(r, b);
    Put32(r, 14);
    Put16(r, kC);
    Put16(r, kD);
    // row 0: start -> opaque (4/3) n=1; opaque -> translucent (1/1) n=1, level 16;
    //        translucent -> shadow (0/3) n=1, level 10; shadow -> end (2/2)
    Append(r, { 0x04, 0x01, 16, 0x00, 10, 0xFE });
    // row 1: start -> transparent (1/1) n=1; transparent -> opaque (0/3) n=2; opaque -> end (0/3)
    Append(r, { 0x01, 0x08, 0xF8 });
    r.push_back(0); // the body rounded up to an even length
    return r;
}

Bytes LevelsSpr()
{
    Bytes f = Magic("SPRTARN1");
    Put32(f, 0xB0); // levels, run-length rows, 16-bit colours
    Put32(f, 1);
    Put32(f, 4);
    Bytes r = LevelsRecord();
    f.insert(f.end(), r.begin(), r.end());
    return f;
}

uint32_t Rgb555To32(uint16_t v)
{
    return SprRgbFrom555(v);
}

TEST_F(SpriteTest, HandWrittenEightBitRunLengthFrameDraws)
{
    for (const SprScreenMode& mode : { SprMode32(), SprMode565() }) {
        ResetLibrary();
        Init(mode);
        std::vector<uint8_t> block = Loaded(EightBitSpr());
        ASSERT_EQ(Spr_GetNb(block.data()), 1);
        int32_t size[2] = {};
        Spr_Gett(block.data(), 0, size);
        EXPECT_EQ(size[0], 4);
        EXPECT_EQ(size[1], 2);
        const uint32_t fill = mode.mode == 2 ? 0x00abcdefu : 0x1234u;
        SCanvas canvas(6, 4, mode, fill);
        SprDest d = canvas.Dest();
        ASSERT_EQ(Spr_Aff(block.data(), &d, 2, 2, 0), SPR_OK);
        SprColorSpace cs;
        cs.Set(mode);
        auto colour = [&](int i) { return cs.FromRgb(kPal[i]); };
        // Top-left at (2 - 1, 2 - 1).
        const uint32_t want[4][6] = {
            { fill, fill, fill, fill, fill, fill },
            { fill, fill, colour(5), colour(6), fill, fill },
            { fill, colour(1), colour(2), colour(3), colour(4), fill },
            { fill, fill, fill, fill, fill, fill },
        };
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(canvas.Get(x, y), want[y][x]) << int(mode.mode) << " at " << x << "," << y;
        SprPoint hit { 1, 1 }, miss { 4, 1 };
        EXPECT_EQ(Spr_Collision(block.data(), &hit, 2, 2, 0), 0) << "transparent pixel";
        EXPECT_EQ(Spr_Collision(block.data(), &miss, 2, 2, 0), 0) << "uncoded pixel";
        hit = { 2, 1 };
        EXPECT_EQ(Spr_Collision(block.data(), &hit, 2, 2, 0), 1);
    }
}

TEST_F(SpriteTest, HandWrittenLevelsFrameDrawsInEveryMode)
{
    for (const SprScreenMode& mode : { SprMode32(), SprMode565(), SprMode555() }) {
        ResetLibrary();
        Init(mode);
        std::vector<uint8_t> block = Loaded(LevelsSpr());
        SprColorSpace cs;
        cs.Set(mode);
        const uint32_t dst = 0x00c08040;
        const uint32_t fill = cs.FromRgb(dst);
        SCanvas canvas(3, 2, mode, fill);
        SprDest d = canvas.Dest();
        ASSERT_EQ(Spr_Aff(block.data(), &d, 0, 0, 0), SPR_OK);
        auto screen = [&](uint16_t v) { return cs.FromRgb(Rgb555To32(v)); };
        EXPECT_EQ(canvas.Get(0, 0), screen(kA)) << int(mode.mode);
        EXPECT_EQ(canvas.Get(1, 0), ExpectedBlend(screen(kB), fill, 16, cs.maskRB, cs.maskG))
            << int(mode.mode);
        EXPECT_EQ(canvas.Get(2, 0), ExpectedBlend(0, fill, 10, cs.maskRB, cs.maskG)) << int(mode.mode);
        EXPECT_EQ(canvas.Get(0, 1), fill);
        EXPECT_EQ(canvas.Get(1, 1), screen(kC)) << int(mode.mode);
        EXPECT_EQ(canvas.Get(2, 1), screen(kD)) << int(mode.mode);
    }
}

// An SPW file of two steps: step 0 has a frame on face 2 only; step 1 one frame
// shared by faces 0 and 5, placed at (1, 2) in the face (hot spot (-1, -2)).
Bytes HandWrittenSpw()
{
    Bytes f = Magic("SPWTARN ");
    Put32(f, 0x80); // 16-bit colours, raw rows
    Put32(f, 2);
    Put32(f, 8); // step 0 right after the two-entry table
    Put32(f, 8 + 40); // step 1 after step 0's 24-byte table and 16-byte frame
    for (uint32_t face : { 0u, 0u, 24u, 0u, 0u, 0u })
        Put32(f, face);
    Append(f, { 2, 0, 2, 0, 0, 0, 0, 0 });
    for (uint16_t v : { kA, kB, kC, kD })
        Put16(f, v);
    for (uint32_t face : { 24u, 0u, 0u, 0u, 0u, 24u })
        Put32(f, face);
    Append(f, { 3, 0, 1, 0, 0xFF, 0xFF, 0xFE, 0xFF });
    for (uint16_t v : { kD, kC, kB })
        Put16(f, v);
    return f;
}

TEST_F(SpriteTest, HandWrittenSpwStepTableAndFaces)
{
    Init(SprMode32());
    std::vector<uint8_t> block = Loaded(HandWrittenSpw(), true);
    SprColorSpace cs;
    cs.Set(m_mode);
    auto screen = [&](uint16_t v) { return cs.FromRgb(Rgb555To32(v)); };
    for (int face : { 0, 5 }) {
        SCanvas canvas(5, 4, m_mode, 7);
        SprDest d = canvas.Dest();
        ASSERT_EQ(Spw_Aff(block.data(), &d, 1, face), SPR_OK) << face;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                uint32_t want = 7;
                if (y == 2 && x >= 1 && x <= 3)
                    want = screen(x == 1 ? kD : x == 2 ? kC : kB);
                EXPECT_EQ(canvas.Get(x, y), want) << face << " at " << x << "," << y;
            }
    }
    SCanvas canvas(3, 3, m_mode, 7);
    SprDest d = canvas.Dest();
    ASSERT_EQ(Spw_Aff(block.data(), &d, 0, 2), SPR_OK);
    EXPECT_EQ(canvas.Get(0, 0), screen(kA));
    EXPECT_EQ(canvas.Get(1, 1), screen(kD));
    EXPECT_EQ(canvas.Get(2, 2), 7u);
    EXPECT_EQ(Spw_Aff(block.data(), &d, 1, 1), SPR_ERR_TYPE); // zero face offset
    EXPECT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_ERR_TYPE);
    EXPECT_EQ(Spw_Aff(block.data(), &d, 2, 0), SPR_ERR_TYPE); // step not below the count
    SprZone zone {};
    ASSERT_NE(Spw_Getz(block.data(), &d, 1, 5, &zone), 0);
    EXPECT_EQ(zone.x, 1);
    EXPECT_EQ(zone.y, 2);
}

// An LZSS-coded SPW frame in the stored form (negative length word), its decoded
// body the 8-bit run-length body above.
TEST_F(SpriteTest, HandWrittenStoredLzssSpwFrame)
{
    Init(SprMode32());
    Bytes plain = EightBitRecord();
    Bytes body(plain.begin() + 8, plain.end());
    Bytes f = Magic("SPWTARN ");
    Put32(f, 0x1029); // coded, 1024-byte palette, run-length rows, LZSS
    PutPalette1024(f);
    Put32(f, 1);
    Put32(f, 4);
    for (uint32_t face : { 0u, 0u, 0u, 24u, 0u, 0u })
        Put32(f, face);
    Append(f, { 4, 0, 2, 0, 0, 0, 0, 0 });
    Put32(f, uint32_t(-int32_t(body.size())));
    f.insert(f.end(), body.begin(), body.end());
    std::vector<uint8_t> block = Loaded(f, true);
    SCanvas canvas(4, 2, m_mode, 9);
    SprDest d = canvas.Dest();
    ASSERT_EQ(Spw_Aff(block.data(), &d, 0, 3), SPR_OK);
    EXPECT_EQ(canvas.Get(0, 0), 9u);
    EXPECT_EQ(canvas.Get(1, 0), kPal[5]);
    EXPECT_EQ(canvas.Get(2, 0), kPal[6]);
    EXPECT_EQ(canvas.Get(3, 0), 9u);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(canvas.Get(x, 1), kPal[x + 1]);
}

// Rows closed by the end-of-row byte right after a transparent run (0xFF), in
// an 8-bit frame and in a 16-bit frame with levels.
TEST_F(SpriteTest, EndOfRowAfterATransparentRun)
{
    Init(SprMode32());
    Bytes r8;
    Append(r8, { 3, 0, 1, 0, 0, 0, 0, 0 });
    Put32(r8, 0);
    // start -> transparent (1/1) n=1; transparent -> opaque (1/1) n=1, index 2;
    // opaque -> transparent (2/2) n=1; transparent -> end (0/0)
    Append(r8, { 0x01, 0x01, 2, 0x02, 0xFF });
    Bytes f8 = Magic("SPRTARN ");
    Put32(f8, 0x28);
    PutPalette1024(f8);
    Put32(f8, 1);
    Put32(f8, 4);
    f8.insert(f8.end(), r8.begin(), r8.end());

    Bytes r16;
    Append(r16, { 3, 0, 1, 0, 0, 0, 0, 0 });
    Put32(r16, 0);
    Put32(r16, 6); // link to the control bytes after the colour stream
    Put16(r16, kC);
    // start -> transparent (1/1) n=1; transparent -> opaque (0/3) n=1;
    // opaque -> transparent (4/3) n=1; transparent -> end (0/0)
    Append(r16, { 0x01, 0x00, 0x04, 0xFF });
    Bytes f16 = Magic("SPRTARN ");
    Put32(f16, 0xB0);
    Put32(f16, 1);
    Put32(f16, 4);
    f16.insert(f16.end(), r16.begin(), r16.end());

    SprColorSpace cs;
    cs.Set(m_mode);
    struct SCase {
        Bytes file;
        uint32_t middle;
    };
    for (const SCase& c : { SCase { f8, kPal[2] }, SCase { f16, cs.FromRgb(Rgb555To32(kC)) } }) {
        std::vector<uint8_t> block = Loaded(c.file);
        SCanvas canvas(3, 1, m_mode, 5);
        SprDest d = canvas.Dest();
        ASSERT_EQ(Spr_Aff(block.data(), &d, 0, 0, 0), SPR_OK);
        EXPECT_EQ(canvas.Get(0, 0), 5u);
        EXPECT_EQ(canvas.Get(1, 0), c.middle);
        EXPECT_EQ(canvas.Get(2, 0), 5u);
    }
}

// The frame encoder writes the hand-written layout byte for byte: an opaque, a
// translucent and a shadow run, a transparent and an opaque run, the two streams,
// the links and the even length.
TEST_F(SpriteTest, EncoderWritesTheHandWrittenLevelsFrame)
{
    Init(SprMode555());
    const uint16_t b = uint16_t(kit::Rgb555(2, 16, 3)); // level max(87 >> 3, 16) = 16
    const uint16_t colours[6] = { kA, b, 0, 0, kC, kD };
    const uint16_t coverage[6]
        = { 0x7fff, uint16_t(kit::Rgb555(10, 0, 0)), uint16_t(kit::Rgb555(0, 0, 10)), 0, 0x7fff, 0x7fff };
    std::vector<uint8_t> out(SprEncodeBound(3, 2));
    uint32_t length = Spr_EncodeLevelSource(colours, coverage, out.data(), 3, 2, 0);
    Bytes want;
    Put32(want, 0xB0);
    Put32(want, 1);
    Put32(want, 4);
    Bytes record = LevelsRecord(b);
    want.insert(want.end(), record.begin(), record.end());
    ASSERT_EQ(length, want.size());
    out.resize(length);
    EXPECT_EQ(Bytes(out.begin(), out.end()), want);
}

// A one-step SPW file whose frame on face 0 is a 2 x 2 LZSS-coded (stored) raw
// 16-bit frame of one colour.
Bytes StoredLzssSpw(uint16_t colour)
{
    Bytes f = Magic("SPWTARN ");
    Put32(f, 0x1081); // coded, 16-bit colours, raw rows, LZSS
    Put32(f, 1);
    Put32(f, 4);
    for (uint32_t face : { 24u, 0u, 0u, 0u, 0u, 0u })
        Put32(f, face);
    Append(f, { 2, 0, 2, 0, 0, 0, 0, 0 });
    Put32(f, uint32_t(-8));
    for (int i = 0; i < 4; ++i)
        Put16(f, colour);
    return f;
}

// A block loaded again in the same memory (as a sprite object reloading its file
// gets) draws its own frame, not the one cached from the previous contents.
TEST_F(SpriteTest, ReloadedBlockDoesNotDrawTheCachedFrame)
{
    Init(SprMode555());
    Bytes first = StoredLzssSpw(kA), second = StoredLzssSpw(kC);
    ASSERT_EQ(first.size(), second.size());
    m_files.Add("first.spw", first);
    m_files.Add("second.spw", second);
    std::vector<uint8_t> block(first.size());
    ASSERT_EQ(Spw_Load("first.spw", block.data()), SPR_OK);
    SCanvas canvas(2, 2, m_mode);
    SprDest d = canvas.Dest();
    ASSERT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_OK);
    EXPECT_EQ(canvas.Get(1, 1), kA);
    ASSERT_EQ(Spw_Load("second.spw", block.data()), SPR_OK);
    ASSERT_EQ(Spw_Aff(block.data(), &d, 0, 0), SPR_OK);
    EXPECT_EQ(canvas.Get(1, 1), kC);
}

} // namespace
