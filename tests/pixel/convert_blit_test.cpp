/*
 * Checks the pixel blitter and the row converters under it, by fixed expected values and by
 * comparing one converter with another. Table cases go through a 1 x 1 blit that starts from a
 * known filler, so a refused conversion can be told from one that wrote 0. Larger buffers then
 * test clipping, pitch, row direction and palettes. The row tests hand one SChannelTransfer to the
 * portable converter and to a vector one and compare whole output buffers, guard bytes included,
 * so the portable code is the reference.
 */
#include "kit/pixel_buffers.h"
#include "pixel/ConvertBlit.h"
#include "pixel/ConvertFixed.h"
#include "pixel/PixelCpu.h"

#include <gtest/gtest.h>
#include <random>

namespace {
// Fills the destination before a blit. A blit that copies nothing leaves it there, while a pixel
// that matches the key is written as 0.
constexpr uint32_t kUntouched = 0xcdcdcdcd;

// Keeps the bits that a pixel of this size owns: Low(0xcdcdcdcd, 16) is 0xcdcd.
uint32_t Low(uint32_t v, uint32_t bpp)
{
    // Shifting a 32-bit value by 32 is undefined, so full-size pixels return before the mask is
    // built.
    return bpp >= 32 ? v : v & ((1u << bpp) - 1);
}

// Converts one pixel through ConvertBlit between two 1 x 1 buffers.
uint32_t BlitOne(uint32_t srcId, uint32_t pixel, uint32_t dstId, bool keyOn, uint32_t key)
{
    // Each buffer is laid over one 32-bit variable. A narrower format uses only its first bytes in
    // memory, the low ones on a little-endian machine, and the rest of out keeps the filler.
    uint32_t in = pixel, out = kUntouched;
    CMemPixelBuffer src(1, 1, PixelFormatFromId(srcId), &in);
    CMemPixelBuffer dst(1, 1, PixelFormatFromId(dstId), &out);
    ConvertBlit(dst, src, nullptr, keyOn, key);
    uint32_t bpp = dst.m_format.bpp;
    // For 8 bits and up the filler above the pixel is masked off. Smaller formats return the whole
    // word, so the table must expect an unmasked kUntouched for them.
    return bpp < 8 ? out : Low(out, bpp);
}

// Gives the bit pattern of a float, so that depth values can stand in the same integer column as
// colours: 0.5f becomes 0x3f000000. Copying the bytes avoids reading a float through an integer
// pointer.
uint32_t FloatBits(float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}
}

TEST(ConvertBlit, PixelPairsOfEveryFormatClass)
{
    // Narrowing drops low bits: 0x12345678 as X8R8G8B8 has red 0x34 >> 3 = 6, green 0x56 >> 2 = 21
    // and blue 0x78 >> 3 = 15, packed as 0x32af. Widening leaves the new low bits 0, so white
    // 0xffff becomes f8, fc, f8 and not ff. For the floating D16 results, 0.75 is 1.5 x 2^-1:
    // exponent field 30 above an 11-bit fraction of 0x400 gives 0xf400.
    struct {
        uint32_t src, pixel, dst;
        bool keyOn;
        uint32_t key, expected; // kUntouched: nothing copied
    } cases[] = {
        // rgb without alpha into rgb with alpha: opaque, or 0 for the key
        { PFID_R5G6B5, 0xffff, PFID_A8R8G8B8, false, 0, 0xfff8fcf8 },
        { PFID_R5G6B5, 0xf81f, PFID_A8R8G8B8, true, 0xf81f, 0 },
        { PFID_R5G6B5, 0xffff, PFID_A8R8G8B8, true, 0xf81f, 0xfff8fcf8 },
        { PFID_X8R8G8B8, 0x00123456, PFID_A8R8G8B8, false, 0, 0xff123456 },
        { PFID_X8R8G8B8, 0x00ff00ff, PFID_A1R5G5B5, true, 0x00ff00ff, 0 },
        { PFID_R8G8B8, 0x00ff00ff, PFID_A4R4G4B4, false, 0, 0xff0f },
        // rgb with alpha into rgb with alpha: four channels, key ignored
        { PFID_A8R8G8B8, 0x80ff4020, PFID_A4R4G4B4, true, 0x80ff4020, 0x8f42 },
        { PFID_A1R5G5B5, 0x8000, PFID_A8R8G8B8, false, 0, 0x80000000 },
        { PFID_A8R8G8B8, 0x12345678, PFID_R8G8B8A8, false, 0, 0x34567812 },
        // rgb with alpha into rgb without: colours only, key ignored
        { PFID_A8R8G8B8, 0x80ff4020, PFID_R5G6B5, true, 0x80ff4020, 0xfa04 },
        { PFID_A8R8G8B8, 0x80ff4020, PFID_X8R8G8B8, false, 0, 0x00ff4020 },
        // rgb into rgb across the sizes 8, 16, 24, 32
        { PFID_X8R8G8B8, 0x12345678, PFID_R5G6B5, false, 0, 0x32af },
        { PFID_R3G3B2, 0xff, PFID_R8G8B8, false, 0, 0xe0e0c0 },
        { PFID_R8G8B8, 0x123456, PFID_R3G3B2, false, 0, 0x05 },
        { PFID_R3G3B2, 0xe0, PFID_B3G3R2, false, 0, 0x03 },
        { PFID_B8G8R8, 0x123456, PFID_X8B8G8R8, false, 0, 0x123456 },
        { PFID_R5G5B5, 0x7fff, PFID_B5G6R5, false, 0, 0xffdf },
        { PFID_X8R8G8B8, 0x00ffffff, PFID_R3G3B2, false, 0, 0xff },
        // identical formats: a raw copy, or the converter when the key is on
        { PFID_R5G6B5, 0x1234, PFID_R5G6B5, false, 0, 0x1234 },
        { PFID_R5G6B5, 0x1234, PFID_R5G6B5, true, 0x1234, 0 },
        { PFID_L8, 0x42, PFID_L8, false, 0, 0x42 },
        // classes that do not convert: nothing copied
        { PFID_L8, 0x42, PFID_R5G6B5, false, 0, kUntouched },
        { PFID_R5G6B5, 0x42, PFID_A8L8, false, 0, kUntouched },
        { PFID_DXT1, 0x42, PFID_DXT1, false, 0, kUntouched },
        { PFID_PALETTE8, 0x42, PFID_X8R8G8B8, false, 0, kUntouched },
        { PFID_PALETTE4, 0x42, PFID_PALETTE4, false, 0, kUntouched },
        { PFID_S8, 0x42, PFID_R3G3B2, false, 0, kUntouched },
        // depth: floating point into integer and into the 16-bit floating layout
        { PFID_D32, FloatBits(0.5f), PFID_Z16, false, 0, 32767 },
        { PFID_D32, FloatBits(0.5f), PFID_Z32, false, 0, 0x40000000 },
        { PFID_D32, FloatBits(0.5f), PFID_D16, false, 0, 0xf000 },
        { PFID_D32, FloatBits(0.75f), PFID_D16, false, 0, 0xf400 },
        { PFID_D32, FloatBits(0.0f), PFID_D16, false, 0, 0 },
        { PFID_D32, FloatBits(1.0f / 2147483648.0f), PFID_D16, false, 0, 0 },
        { PFID_D32, FloatBits(3.0f / 2147483648.0f), PFID_D16, false, 0, 0x0c00 },
        { PFID_Z32, FloatBits(0.5f), PFID_D16, false, 0, 0xf000 }, // read as a float all the same
        { PFID_D32, FloatBits(1e30f), PFID_Z32, false, 0, 0 }, // out of range: no undefined conversion
        { PFID_Z16, 0x1234, PFID_Z32, false, 0, kUntouched },
        { PFID_D16, 0x1234, PFID_Z16, false, 0, kUntouched },
        { PFID_D32, FloatBits(0.5f), PFID_D24, false, 0, kUntouched },
    };
    for (const auto& k : cases) {
        uint32_t bpp = PixelFormatFromId(k.dst).bpp;
        // BlitOne masks its result for formats of 8 bits and up, so the filler has to be cut the
        // same way: for a 16-bit destination the expected value becomes 0xcdcd.
        uint32_t expected = k.expected == kUntouched && bpp >= 8 ? Low(kUntouched, bpp) : k.expected;
        EXPECT_EQ(BlitOne(k.src, k.pixel, k.dst, k.keyOn, k.key), expected)
            << PixelFormatFromId(k.src).ToString() << " -> " << PixelFormatFromId(k.dst).ToString()
            << " pixel " << std::hex << k.pixel;
    }
}

// Neither buffer contains the other: 200 x 100 into 100 x 200 shares 100 x 100. Pixel (99, 99) is
// the last one converted, and row 100 must keep its initial 0.
TEST(ConvertBlit, CopiesTheCommonTopLeftArea)
{
    CCountingBuffer src(200, 100, PFID_X8R8G8B8);
    CCountingBuffer dst(100, 200, PFID_R5G6B5);
    FillPixels(src, 0x00ffffff);
    ConvertBlit(dst, src, nullptr, false, 0);
    EXPECT_EQ(GetPixel(dst, 99, 99), 0xffffu);
    EXPECT_EQ(GetPixel(dst, 0, 100), 0u);
    EXPECT_EQ(src.locks + dst.locks, 0); // never locks by itself
}

// Equal formats with the key off take the raw copy. Source rows are 1280 bytes apart and
// destination rows 672, so copying the block in one piece would shift the later rows.
TEST(ConvertBlit, RawCopyWalksEachPitch)
{
    // The last argument is the pitch in pixels, not bytes; for the destination, 336 leaves 16
    // spare pixels after the 320 visible ones.
    SPitchedBuffer src(640, 3, PFID_R5G6B5, 640);
    SPitchedBuffer dst(320, 3, PFID_R5G6B5, 336);
    // Row and column can both be read from a value: row 2 holds 2000 to 2639, which fits 16 bits
    // and overlaps no other row, so a wrong row start shows at once.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 640; ++x)
            SetPixel(src.buffer, x, y, y * 1000 + x);
    ConvertBlit(dst.buffer, src.buffer, nullptr, false, 0);
    for (uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(GetPixel(dst.buffer, 0, y), y * 1000);
        EXPECT_EQ(GetPixel(dst.buffer, 319, y), y * 1000 + 319);
        EXPECT_EQ(GetPixel(dst.buffer, 320, y), 0xcdcdu); // between width and pitch
    }
}

TEST(ConvertBlit, RawCopyWithEqualPitchesWiderThanTheArea)
{
    // Both pitches equal the destination width but the source is narrower:
    // only the common area may be copied, row by row.
    SPitchedBuffer src(50, 4, PFID_R5G6B5, 100, 0x11);
    // The two fillers differ, so a source gap copied along with the row would turn pixel 50 into
    // 0x1111.
    SPitchedBuffer dst(100, 4, PFID_R5G6B5, 100, 0x22);
    ConvertBlit(dst.buffer, src.buffer, nullptr, false, 0);
    EXPECT_EQ(GetPixel(dst.buffer, 49, 3), 0x1111u);
    EXPECT_EQ(GetPixel(dst.buffer, 50, 0), 0x2222u);
}

// With a negative pitch, row 0 is the highest in memory and each later row lies lower. The red
// pixel in row 2 must keep its row number through the conversion, and also land at the start of
// the block.
TEST(ConvertBlit, BottomUpBuffers)
{
    SPitchedBuffer src(4, 3, PFID_X8R8G8B8, -4);
    SPitchedBuffer dst(4, 3, PFID_R5G6B5, -6);
    FillPixels(src.buffer, 0);
    SetPixel(src.buffer, 0, 2, 0x00ff0000);
    ConvertBlit(dst.buffer, src.buffer, nullptr, false, 0);
    EXPECT_EQ(GetPixel(dst.buffer, 0, 2), 0xf800u);
    // Row 2 of a bottom-up buffer is the lowest in memory.
    EXPECT_EQ(dst.buffer.Row(2), dst.memory.data());
    // The 16-bit pixel is put together from its bytes, low byte first, so the check doesn't depend
    // on GetPixel or Row.
    EXPECT_EQ(dst.memory[0] | dst.memory[1] << 8, 0xf800);
}

TEST(ConvertBlit, PaletteExpansion)
{
    CMemPixelBuffer src(4, 1, PixelFormatFromId(PFID_PALETTE8));
    const uint8_t indices[4] = { 0, 1, 2, 200 };
    memcpy(src.m_data, indices, 4);
    CMemPixelBuffer palette(256, 1, PixelFormatFromId(PFID_X8R8G8B8));
    // Entry i is the grey i, i, i, so index 200 must give 0xc8 in each colour channel.
    for (uint32_t i = 0; i < 256; ++i)
        SetPixel(palette, i, 0, 0x00010101 * i);
    CMemPixelBuffer dst(4, 1, PixelFormatFromId(PFID_A8R8G8B8));

    // The key is compared with the index, not with the palette's colour. Key 0 is passed here,
    // which is why index 0 comes out as 0 although keying is off.
    ConvertBlit(dst, src, &palette, false, 0);
    EXPECT_EQ(GetPixel(dst, 0, 0), 0u); // index 0 is the key value even with the key off
    EXPECT_EQ(GetPixel(dst, 1, 0), 0xff010101u);
    EXPECT_EQ(GetPixel(dst, 3, 0), 0xffc8c8c8u);

    // With key 2 the same index 0 becomes opaque black, 0xff000000, and index 2 now gives 0.
    ConvertBlit(dst, src, &palette, true, 2);
    EXPECT_EQ(GetPixel(dst, 0, 0), 0xff000000u);
    EXPECT_EQ(GetPixel(dst, 2, 0), 0u);

    // A palette in the destination's own format, key off: entries as they are, index 0 too.
    CMemPixelBuffer same(4, 1, PixelFormatFromId(PFID_X8R8G8B8));
    // The top byte 0x77 has no colour meaning in X8R8G8B8. It survives only if the entry is copied
    // as stored, without channel conversion.
    SetPixel(palette, 0, 0, 0x77123456);
    ConvertBlit(same, src, &palette, false, 0);
    EXPECT_EQ(GetPixel(same, 0, 0), 0x77123456u);
    EXPECT_EQ(GetPixel(same, 3, 0), 0x00c8c8c8u);
}

// An index may exceed the palette's width, so lookups need a bound: index 200 here meets a palette
// of four entries.
TEST(ConvertBlit, PaletteSizesAndShortPalettes)
{
    CMemPixelBuffer src(3, 1, PixelFormatFromId(PFID_PALETTE8));
    const uint8_t indices[3] = { 1, 3, 200 };
    memcpy(src.m_data, indices, 3);
    // A 16-bit palette of four entries into an 8-bit destination.
    CMemPixelBuffer palette(4, 1, PixelFormatFromId(PFID_R5G6B5));
    // Entries 1 and 3 are white and red in 5-6-5, which the 3-3-2 destination holds as 0xff and
    // 0xe0.
    SetPixel(palette, 1, 0, 0xffff);
    SetPixel(palette, 3, 0, 0xf800);
    CMemPixelBuffer dst(3, 1, PixelFormatFromId(PFID_R3G3B2));
    ConvertBlit(dst, src, &palette, false, 0);
    EXPECT_EQ(GetPixel(dst, 0, 0), 0xffu);
    EXPECT_EQ(GetPixel(dst, 1, 0), 0xe0u);
    EXPECT_EQ(GetPixel(dst, 2, 0), 0u); // past the palette: read as black, never beyond its memory

    CMemPixelBuffer palette24(256, 1, PixelFormatFromId(PFID_R8G8B8));
    // Entries of three bytes put entry 200 at byte 600, so the lookup can't step by two or four
    // bytes.
    SetPixel(palette24, 200, 0, 0x123456);
    CMemPixelBuffer dst24(3, 1, PixelFormatFromId(PFID_R8G8B8));
    ConvertBlit(dst24, src, &palette24, false, 0);
    EXPECT_EQ(GetPixel(dst24, 2, 0), 0x123456u);

    // A palette that is not rgb copies nothing.
    CMemPixelBuffer lum(256, 1, PixelFormatFromId(PFID_L8));
    // A fresh filler replaces the results of the first blit, which would otherwise pass for
    // output.
    memset(dst.m_data, 0x5a, 3);
    ConvertBlit(dst, src, &lum, false, 0);
    EXPECT_EQ(GetPixel(dst, 0, 0), 0x5au);
}

TEST(ConvertRow, VectorisedMatchesPortable)
{
    const uint32_t ids[] = { PFID_R5G6B5, PFID_R5G5B5, PFID_A1R5G5B5, PFID_A4R4G4B4, PFID_B5G6R5,
        PFID_X8R8G8B8, PFID_A8R8G8B8, PFID_R8G8B8A8, PFID_X8B8G8R8, PFID_R4G4B4A4 };
    std::mt19937 rng(7);
    for (uint32_t s : ids) {
        for (uint32_t d : ids) {
            CPixelFormat sf = PixelFormatFromId(s), df = PixelFormatFromId(d);
            for (int trial = 0; trial < 6; ++trial) {
                // The first three trials stay at 1 to 17 pixels, where leftovers after the last
                // full vector weigh most; the others go up to 70.
                uint32_t width = trial < 3 ? 1 + rng() % 17 : 1 + rng() % 70;
                // Both outputs have at least 16 bytes of 0xee past the row. Comparing the whole
                // vectors also catches a store that runs over the end.
                std::vector<uint8_t> in(width * 4), a(width * 4 + 16, 0xee), b(width * 4 + 16, 0xee);
                for (auto& byte : in)
                    byte = uint8_t(rng());
                uint32_t key = 0;
                // The key is taken from a random pixel of the row, so the even, keyed trials have
                // at least one match. Bytes above the pixel's size stay 0.
                memcpy(&key, in.data() + (rng() % width) * sf.BytesPerPixel(), sf.BytesPerPixel());
                SChannelTransfer t = SChannelTransfer::ForRgb(df, sf, trial % 2 == 0, key);
                ConvertRowPortable(a.data(), df.BytesPerPixel(), in.data(), sf.BytesPerPixel(), width, t);
                ConvertRowSse2(b.data(), df.BytesPerPixel(), in.data(), sf.BytesPerPixel(), width, t);
                ASSERT_EQ(a, b) << sf.ToString() << " -> " << df.ToString() << " width " << width;
            }
        }
    }
}

// A width of 37 is not a multiple of 4, 8 or 16, so a vector loop of those sizes leaves a
// remainder in each row.
TEST(ConvertBlit, SameResultWithoutTheVectorUnit)
{
    CMemPixelBuffer src(37, 5, PixelFormatFromId(PFID_X8R8G8B8));
    std::mt19937 rng(3);
    for (uint32_t i = 0; i < 37 * 5; ++i)
        reinterpret_cast<uint32_t*>(src.m_data)[i] = rng();
    CMemPixelBuffer fast(37, 5, PixelFormatFromId(PFID_R5G6B5));
    CMemPixelBuffer slow(37, 5, PixelFormatFromId(PFID_R5G6B5));
    ConvertBlit(fast, src, nullptr, false, 0);
    // The override is global to the process. It must be cleared before the test ends, or later
    // tests would run without the vector code.
    SetPixelCpuFeatureOverride(0);
    ConvertBlit(slow, src, nullptr, false, 0);
    ClearPixelCpuFeatureOverride();
    EXPECT_EQ(memcmp(fast.m_data, slow.m_data, 37 * 5 * 2), 0);
}

TEST(ConvertRow, FixedShiftKernelsMatchPortableAtEveryWidthAndAlignment)
{
    struct Pair {
        uint32_t src, dst;
    };
    const Pair pairs[] = {
        { PFID_X8R8G8B8, PFID_R5G6B5 }, { PFID_A8R8G8B8, PFID_R5G6B5 }, { PFID_X8R8G8B8, PFID_R5G5B5 },
        { PFID_A8R8G8B8, PFID_R5G5B5 }, { PFID_X8R8G8B8, PFID_A1R5G5B5 }, { PFID_R5G6B5, PFID_X8R8G8B8 },
        { PFID_R5G6B5, PFID_A8R8G8B8 }, { PFID_R5G5B5, PFID_X8R8G8B8 }, { PFID_R5G5B5, PFID_A8R8G8B8 },
        { PFID_R5G6B5, PFID_R5G5B5 }, { PFID_R5G6B5, PFID_A1R5G5B5 }, { PFID_R5G5B5, PFID_R5G6B5 },
        { PFID_R8G8B8, PFID_X8R8G8B8 }, { PFID_R8G8B8, PFID_A8R8G8B8 }, { PFID_R8G8B8, PFID_R5G6B5 },
        { PFID_R8G8B8, PFID_R5G5B5 }, { PFID_R8G8B8, PFID_A1R5G5B5 },
    };
    // SSE2 is tested unconditionally. The AVX2 word is added only when the processor reports it,
    // since running those instructions elsewhere would fault.
    std::vector<uint32_t> featureWords { PIXEL_CPU_SSE2 };
    if (GetPixelCpuFeatures() & PIXEL_CPU_AVX2)
        featureWords.push_back(PIXEL_CPU_SSE2 | PIXEL_CPU_AVX2);
    std::mt19937 rng(11);
    for (uint32_t features : featureWords) {
        for (const Pair& pair : pairs) {
            CPixelFormat sf = PixelFormatFromId(pair.src), df = PixelFormatFromId(pair.dst);
            uint32_t sb = sf.BytesPerPixel(), db = df.BytesPerPixel();
            // Width 0 is included: the kernel must still return true and write nothing.
            for (uint32_t width = 0; width <= 67; ++width) {
                for (int keyed = 0; keyed < 2; ++keyed) {
                    uint32_t offset = rng() % 4; // every alignment of both rows over the run
                    // The spare bytes make room for a start offset of up to 3. The outputs then
                    // keep at least 5 guard bytes after the row, and those before it are compared
                    // too.
                    std::vector<uint8_t> in(width * sb + 4), a(width * db + 8, 0xee), b(a);
                    for (auto& byte : in)
                        byte = uint8_t(rng());
                    uint8_t* row = in.data() + offset;
                    // A step of 5 shares no factor with 4, 8 or 16, so the key matches move
                    // through the lanes of a vector. Testing x + 1 < width also avoids the
                    // wraparound of width - 1 at width 0.
                    for (uint32_t x = 0; x + 1 < width; x += 5) // some pixels equal the key
                        memcpy(row + x * sb, row, sb);
                    uint32_t key = 0;
                    // An empty row has no first pixel to read, so the key stays 0.
                    if (width)
                        memcpy(&key, row, sb);
                    SChannelTransfer t = SChannelTransfer::ForRgb(df, sf, keyed != 0, key);
                    // The destination's offset also depends on the width, so the two rows are not
                    // always misaligned alike: offset 3 at width 6 gives 1.
                    uint32_t at = (offset + width) % 4;
                    ConvertRowPortable(a.data() + at, db, row, sb, width, t);
                    ASSERT_TRUE(ConvertRowFixed(b.data() + at, db, row, sb, width, t, features))
                        << sf.ToString() << " -> " << df.ToString();
                    ASSERT_EQ(a, b) << sf.ToString() << " -> " << df.ToString() << " width " << width
                                    << " key " << keyed << " features " << features;
                }
            }
        }
    }
    // pairs without a kernel, and no vector unit, are left to the other converters
    SChannelTransfer t = SChannelTransfer::ForRgb(
        PixelFormatFromId(PFID_A4R4G4B4), PixelFormatFromId(PFID_A8R8G8B8), false, 0);
    uint8_t in[8] = {}, out[4] = {};
    EXPECT_FALSE(ConvertRowFixed(out, 2, in, 4, 2, t, PIXEL_CPU_SSE2 | PIXEL_CPU_AVX2));
    // This pair is in the list above and has a kernel, so the refusal below comes from the feature
    // word 0 alone.
    t = SChannelTransfer::ForRgb(PixelFormatFromId(PFID_R5G6B5), PixelFormatFromId(PFID_X8R8G8B8), false, 0);
    EXPECT_FALSE(ConvertRowFixed(out, 2, in, 4, 2, t, 0));
}
