/*
 * Exercises the bitmap part of the GDI layer by building small pictures in memory and reading them
 * back pixel by pixel. A picture is loaded as a file, a bare DIB or a named resource, selected
 * into a memory context and copied onto a canvas, where GetPixel gives the colours to compare. The
 * same six colours are used at nearly all depths, so one expectation serves for them. A bitmap has
 * to leave its context, or the context has to be deleted, before the bitmap itself can be deleted.
 * Resources and the system palette are shared state, which the fixture resets after each of its
 * tests.
 */
#include "os/gdi_bitmap.h"

#include "kit/archive_writer.h"
#include "kit/bmp_writer.h"
#include "kit/text_canvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 0xRRGGBB as the GDI colour a canvas reads back.
COLORREF Gdi(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// A 3 x 2 picture: the same six colours at every depth.
const uint32_t kColours[6] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808040 };

// At 24 bits the pixels are the colours themselves; at 4 and 8 bits they are indices 0 to 5 into a
// table of the same six. One bit cannot tell six colours apart, so that depth gets alternating
// white and black.
KitBmp Picture(int bitCount, bool topDown, bool fullTable)
{
    KitBmp bmp;
    bmp.width = 3;
    bmp.height = 2;
    bmp.bitCount = bitCount;
    bmp.topDown = topDown;
    bmp.fullTable = fullTable;
    if (bitCount == 24) {
        bmp.pixels.assign(kColours, kColours + 6);
    } else if (bitCount == 1) {
        bmp.colours = { 0x000000, 0xFFFFFF };
        bmp.pixels = { 1, 0, 1, 0, 1, 0 };
    } else {
        bmp.colours.assign(kColours, kColours + 6);
        bmp.pixels = { 0, 1, 2, 3, 4, 5 };
    }
    return bmp;
}

// Gives the colour of pixel i, counted from the top left, whatever the depth: with 8 bits, pixel 3
// is index 3 and so 0xFFFFFF. The index does not depend on whether the file stores its rows
// top-down.
uint32_t Expected(const KitBmp& bmp, int i) { return bmp.bitCount == 24 ? bmp.pixels[i] : bmp.colours[bmp.pixels[i]]; }

class GdiBitmap : public ::testing::Test {
protected:
    // Runs after failed tests too, so a resource or palette entry does not reach the next one.
    void TearDown() override
    {
        OsClearBitmapResources();
        OsResetSystemPalette();
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = folder.Path() + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }
    // Zero for both sizes keeps the picture's own size, and LR_CREATEDIBSECTION keeps its own
    // depth, which the test of all depths then reads back.
    static HBITMAP LoadFile(const std::string& path)
    {
        return static_cast<HBITMAP>(
            LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    }
    kit::TempFolder folder;
};

TEST_F(GdiBitmap, FilesOfEveryDepthCopyOntoACanvas)
{
    for (int bits : { 1, 4, 8, 24 })
        for (bool topDown : { false, true })
            for (bool fullTable : { true, false }) {
                SCOPED_TRACE(testing::Message() << bits << " bits, top-down " << topDown << ", full table " << fullTable);
                KitBmp bmp = Picture(bits, topDown, fullTable);
                HBITMAP bitmap = LoadFile(Write("p.bmp", KitBmpFile(bmp)));
                ASSERT_NE(bitmap, nullptr);
                BITMAP bm {};
                ASSERT_EQ(GetObjectA(bitmap, sizeof bm, &bm), int(sizeof bm));
                EXPECT_EQ(bm.bmWidth, 3);
                EXPECT_EQ(bm.bmHeight, 2);
                EXPECT_EQ(bm.bmBitsPixel, bits);
                HDC memory = CreateCompatibleDC(nullptr);
                // The bitmap selected before is kept so that it can be put back below, which frees
                // the loaded one for deletion.
                HGDIOBJ stock = SelectObject(memory, bitmap);
                ASSERT_NE(stock, nullptr);
                kit::TextCanvas canvas(3, 2);
                ASSERT_TRUE(BitBlt(canvas.Dc(), 0, 0, 3, 2, memory, 0, 0, SRCCOPY));
                // Pixel i lies at column i % 3 and row i / 3, so pixel 4 is at (1, 1).
                for (int i = 0; i < 6; ++i)
                    EXPECT_EQ(GetPixel(canvas.Dc(), i % 3, i / 3), Gdi(Expected(bmp, i))) << "pixel " << i;
                EXPECT_EQ(SelectObject(memory, stock), bitmap);
                EXPECT_TRUE(DeleteDC(memory));
                EXPECT_TRUE(DeleteObject(bitmap));
            }
}

TEST_F(GdiBitmap, BadFilesGiveNoBitmap)
{
    std::vector<uint8_t> good = KitBmpFile(Picture(8, false, true));
    // The unchanged file has to load first; otherwise the refusals below could have some other
    // cause than the byte changed.
    HBITMAP read = OsReadDib(good.data(), good.size(), true);
    ASSERT_NE(read, nullptr);
    DeleteObject(read);
    struct Case {
        const char* what;
        size_t at; // byte to change (or the new size when `cut`)
        uint8_t value;
        bool cut;
    };
    // The offsets count from the file's start: the file header takes 14 bytes, so the info
    // header's size is at 14, the width at 18, the depth at 28 and the compression at 30. Byte 13
    // is the top byte of the pixel offset, and 0x7F there points about two billion bytes ahead.
    // Cutting at 30 ends the file inside the info header, which runs to 54.
    const Case cases[] = {
        { "not BM", 0, 'X', false },
        { "last row short", good.size() - 1, 0, true },
        { "header only", 30, 0, true },
        { "header size 20", 14, 20, false },
        { "width 0", 18, 0, false },
        { "3 bits per pixel", 28, 3, false },
        { "run-length coded", 30, BI_RLE8, false },
        { "pixels past the end", 13, 0x7F, false },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.cut)
            bad.resize(c.at);
        else
            bad[c.at] = c.value;
        EXPECT_EQ(OsReadDib(bad.data(), bad.size(), true), nullptr) << c.what;
    }
    // A huge picture over a few bytes: refused, nothing allocated for it.
    std::vector<uint8_t> huge = good;
    // Bytes 22 to 25 hold the height, low byte first, which makes 0x3FFFFFFF rows. At 4 bytes a
    // row that is 4294967292 bytes, which still fits 32 unsigned bits but is negative as a signed
    // number.
    huge[22] = huge[23] = huge[24] = 0xFF;
    huge[25] = 0x3F;
    EXPECT_EQ(OsReadDib(huge.data(), huge.size(), true), nullptr);
    EXPECT_EQ(LoadFile(folder.Path() + "/missing.bmp"), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, "x", 1, 0, 0, LR_LOADFROMFILE), nullptr); // not a bitmap
}

TEST_F(GdiBitmap, ResourcesAreFoundByNameWithoutCase)
{
    KitBmp bmp = Picture(4, false, true);
    OsSetBitmapResource("Logo", KitBmpDib(bmp));
    HRSRC resource = FindResourceA(nullptr, "LOGO", RT_BITMAP);
    ASSERT_NE(resource, nullptr);
    // A resource holds the DIB without the file header, so its size is that of the bare DIB.
    EXPECT_EQ(SizeofResource(nullptr, resource), KitBmpDib(bmp).size());
    // The name alone is not enough: the type has to match too.
    EXPECT_EQ(FindResourceA(nullptr, "Logo", MAKEINTRESOURCEA(3)), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, "Other", RT_BITMAP), nullptr);
    HBITMAP bitmap = LoadBitmapA(nullptr, "logo");
    ASSERT_NE(bitmap, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, bitmap);
    RGBQUAD table[20];
    // Twenty entries are asked for, but a 4-bit table has 16 and the return value says so.
    EXPECT_EQ(GetDIBColorTable(memory, 0, 20, table), 16u);
    EXPECT_EQ(table[2].rgbBlue, 0xFF);
    // Deleting the context first releases the bitmap, which could not be deleted while selected.
    DeleteDC(memory);
    DeleteObject(bitmap);
    // Empty data removes the resource, and the name is matched without case here as well.
    OsSetBitmapResource("logo", {});
    EXPECT_EQ(FindResourceA(nullptr, "Logo", RT_BITMAP), nullptr);
}

TEST_F(GdiBitmap, ABitmapLivesInOneMemoryContextAtATime)
{
    std::vector<uint8_t> dib = KitBmpDib(Picture(24, false, true));
    // The last argument tells whether a file header comes first: false here for a bare DIB, true
    // where whole files are read.
    HBITMAP bitmap = OsReadDib(dib.data(), dib.size(), false);
    ASSERT_NE(bitmap, nullptr);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    ASSERT_NE(SelectObject(first, bitmap), nullptr);
    // The refused selection returns null and leaves the bitmap with the first context.
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    kit::TextCanvas canvas(4, 4);
    EXPECT_EQ(SelectObject(canvas.Dc(), bitmap), nullptr); // not a memory context
    EXPECT_FALSE(DeleteObject(bitmap));                    // still selected
    // Deleting the context is enough to release the bitmap, without selecting the old one back.
    DeleteDC(first);
    EXPECT_TRUE(DeleteObject(bitmap));
    DeleteDC(second);
}

TEST_F(GdiBitmap, StretchingTakesTheNearestPixel)
{
    std::vector<uint8_t> dib = KitBmpDib(Picture(24, true, true));
    HBITMAP bitmap = OsReadDib(dib.data(), dib.size(), false);
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, bitmap);
    kit::TextCanvas canvas(6, 4, 16);
    // The left two columns of the picture doubled, placed one pixel in.
    ASSERT_TRUE(StretchBlt(canvas.Dc(), 1, 0, 4, 4, memory, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(canvas.Dc(), 0, 0), 0u);
    EXPECT_EQ(GetPixel(canvas.Dc(), 1, 0), Gdi(0xFF0000));
    EXPECT_EQ(GetPixel(canvas.Dc(), 2, 1), Gdi(0xFF0000));
    // Each source pixel covers two by two: column 3 is 2 into the target, and 2 * 2 / 4 gives
    // source column 1, while row 1 gives source row 0, hence green.
    EXPECT_EQ(GetPixel(canvas.Dc(), 3, 1), Gdi(0x00FF00));
    EXPECT_EQ(GetPixel(canvas.Dc(), 4, 3), Gdi(0x000000));
    EXPECT_EQ(GetPixel(canvas.Dc(), 1, 3), Gdi(0xFFFFFF));
    EXPECT_FALSE(StretchBlt(canvas.Dc(), 0, 0, 0, 4, memory, 0, 0, 2, 2, SRCCOPY));
    // A huge rectangle: only its part inside the canvas is walked.
    EXPECT_TRUE(StretchBlt(canvas.Dc(), -5, -5, 1 << 30, 1 << 30, memory, 0, 0, 2, 2, SRCCOPY));
    // The source is spread over 2^30 pixels, so the whole canvas falls on its first pixel: (5 + 5)
    // * 2 / 2^30 rounds down to 0.
    EXPECT_EQ(GetPixel(canvas.Dc(), 5, 3), Gdi(0xFF0000));
    // Draws the small picture again, since the huge one covered it and the 8-bit copy below reads
    // it.
    ASSERT_TRUE(StretchBlt(canvas.Dc(), 1, 0, 4, 4, memory, 0, 0, 2, 2, SRCCOPY));
    // A raster operation other than SRCCOPY is refused.
    EXPECT_FALSE(StretchBlt(canvas.Dc(), 0, 0, 4, 4, memory, 0, 0, 2, 2, 0x00EE0086));
    // Into an 8-bit bitmap: the nearest colour of its table.
    KitBmp eight = Picture(8, false, false);
    std::vector<uint8_t> eightDib = KitBmpDib(eight);
    HBITMAP target = OsReadDib(eightDib.data(), eightDib.size(), false);
    HDC into = CreateCompatibleDC(nullptr);
    SelectObject(into, target);
    // Takes columns 1 to 3 of canvas rows 1 and 2: red, red, green above white, white, black.
    ASSERT_TRUE(BitBlt(into, 0, 0, 3, 2, canvas.Dc(), 1, 1, SRCCOPY));
    BITMAP bm {};
    GetObjectA(target, sizeof bm, &bm);
    // This bitmap is stored bottom-up, so its bits begin with the lowest row, and the top row
    // follows one row width later. That width includes padding: 3 pixels take 4 bytes.
    const uint8_t* bottomRow = static_cast<const uint8_t*>(bm.bmBits);
    const uint8_t* topRow = bottomRow + bm.bmWidthBytes;
    EXPECT_EQ(topRow[0], 0);    // red
    EXPECT_EQ(topRow[2], 1);    // green
    EXPECT_EQ(bottomRow[0], 3); // white
    EXPECT_EQ(bottomRow[2], 4); // black
    DeleteDC(into);
    DeleteDC(memory);
    DeleteObject(target);
    DeleteObject(bitmap);
}

TEST_F(GdiBitmap, ADibSectionDrawnThroughItsBitsShowsInAWindowCanvas)
{
    // With BI_BITFIELDS the three colour masks follow directly after the 40-byte header, so they
    // must stand next to it in memory.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info {};
    // The negative height makes the rows run top-down. Four pixels of 2 bytes fill 8 bytes,
    // already a multiple of 4, so there is no padding and index 4 + 3 is the last pixel of the
    // second row.
    info.header = { 40, 4, -2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0 };
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* bits = nullptr;
    HBITMAP section
        = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(bits, nullptr);
    static_cast<uint16_t*>(bits)[4 + 3] = 0x07E0; // the second row from the top, last pixel: green
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, section);
    kit::TextCanvas canvas(4, 2);
    ASSERT_TRUE(BitBlt(canvas.Dc(), 0, 0, 4, 2, memory, 0, 0, SRCCOPY));
    // The green field's six bits are all set and have to widen to a full 0xFF.
    EXPECT_EQ(GetPixel(canvas.Dc(), 3, 1), Gdi(0x00FF00));
    EXPECT_EQ(GetPixel(canvas.Dc(), 3, 0), 0u);
    DeleteDC(memory);
    DeleteObject(section);
    info.header.biBitCount = 12;
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0),
        nullptr);
    // The pointer still held the first section's address, so the failed call itself must have
    // cleared it.
    EXPECT_EQ(bits, nullptr);
}

TEST_F(GdiBitmap, TheSystemPalette)
{
    kit::TextCanvas canvas(1, 1);
    EXPECT_EQ(GetDeviceCaps(canvas.Dc(), SIZEPALETTE), 256);
    EXPECT_EQ(GetDeviceCaps(canvas.Dc(), BITSPIXEL), 32);
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetSystemPaletteEntries(canvas.Dc(), 0, 256, entries), 256u);
    // Windows keeps its fixed colours at the two ends of the palette, so entries 249 and 255 are
    // filled while 100 lies in the middle.
    EXPECT_EQ(entries[249].peRed, 255);
    EXPECT_EQ(entries[249].peGreen, 0);
    EXPECT_EQ(entries[255].peBlue, 255);
    EXPECT_EQ(entries[100].peRed, 0);
    PALETTEENTRY mine[1] = { { 1, 2, 3, 0 } };
    OsSetSystemPalette(mine, 1);
    EXPECT_EQ(GetSystemPaletteEntries(canvas.Dc(), 0, 1, entries), 1u);
    EXPECT_EQ(entries[0].peBlue, 3);
    // From entry 250 only 250 to 255 exist, so 6 of the 10 asked for are returned.
    EXPECT_EQ(GetSystemPaletteEntries(canvas.Dc(), 250, 10, entries), 6u);
}

TEST(GdiBitmapSeeds, EveryFuzzSeedIsAPicture)
{
    for (const char* name : { "mono", "four", "eight_used", "true24_topdown", "fields16", "core12" }) {
        // The seeds are read from the source tree by name, so renaming one there means changing
        // this list too.
        std::string path = std::string(MORVANE_SOURCE_DIR) + "/fuzz/corpus/bmp/" + name;
        HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
        EXPECT_NE(bitmap, nullptr) << name;
        DeleteObject(bitmap);
    }
}

} // namespace
