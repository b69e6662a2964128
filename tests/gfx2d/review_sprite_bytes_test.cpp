// Sprite files written out byte by byte (not through the test kit's writer nor
// the frame encoder), loaded and drawn: the layout as the files have it.
#include "gfx2d/SpriteEncoder.h"
#include "gfx2d/sprlib/SprColor.h"
#include "sprite_fixture.h"

#include <initializer_list>

namespace {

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
