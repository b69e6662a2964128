// The display manager's bitmaps, stretching, textures, palettes from bitmaps,
// and text in surfaces.
#include "ddm_fixture.h"

#include "os/gdi_bitmap.h"
#include "os/gdi_text.h"
#include "video/ddm/DDMEntries.h"

#include "kit/archive_writer.h"
#include "kit/bdf_font_writer.h"
#include "kit/bmp_writer.h"

#include <cstring>

namespace {

// 3 x 2: red, green, blue over white, black, grey.
KitBmp Picture()
{
    KitBmp bmp;
    bmp.width = 3;
    bmp.height = 2;
    bmp.bitCount = 24;
    // The pixels run row by row from the top: ExpectPicture565 compares entry i with the pixel at
    // (i % 3, i / 3), so entry 5, the grey, is the pixel at (2, 1).
    bmp.pixels = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080 };
    return bmp;
}

// Returns the raw pixel in the surface's own format, for depths of whole bytes. v starts at zero,
// so the bytes that a 16-bit pixel does not fill stay zero.
DWORD PixelAt(IDirectDrawSurface4* s, int x, int y)
{
    const BYTE* p = s->Pixels() + y * s->Pitch() + x * int(s->Format().dwRGBBitCount / 8);
    DWORD v = 0;
    std::memcpy(&v, p, s->Format().dwRGBBitCount / 8);
    return v;
}

// Adds a picture file in a temporary folder to the base fixture, with helpers that open a windowed
// display at a chosen depth, load the picture as a GDI bitmap and compare a 5-6-5 surface with it.
class DdmBitmaps : public DdmFixture {
protected:
    void SetUp() override
    {
        DdmFixture::SetUp();
        picture = folder.Path() + "/picture.bmp";
        ASSERT_TRUE(KitWriteBmp(picture, Picture()));
    }
    void TearDown() override
    {
        // The base is taken down first. The bitmap resources and the system palette reset after it
        // are global state, which would otherwise carry into the next test, as the "Four" resource
        // of the palette test would.
        DdmFixture::TearDown();
        OsClearBitmapResources();
        OsResetSystemPalette();
    }
    // Windowed on a desktop of that many bits per pixel.
    void OpenAt(DWORD bits)
    {
        dxstandin::GetMachine().desktop.bitsPerPixel = bits;
        Open(DDM_WINDOWED);
    }
    // A size of 0 by 0 without LR_DEFAULTSIZE keeps the file's own size. The caller owns the
    // handle and frees it with DeleteObject.
    HBITMAP LoadPicture()
    {
        return static_cast<HBITMAP>(
            LoadImageA(nullptr, picture.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    }
    void ExpectPicture565(IDirectDrawSurface4* s)
    {
        // 0x8410 is the grey 0x808080: 0x80 >> 3 = 16 for red and blue and 0x80 >> 2 = 32 for
        // green, so 16 << 11 | 32 << 5 | 16.
        const DWORD expected[6] = { 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410 };
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(PixelAt(s, i % 3, i / 3), expected[i]) << "pixel " << i;
    }
    kit::TempFolder folder;
    std::string picture;
};

// LoadBitmapSurface hands over a bare surface that the caller releases, while LoadBitmapRecord
// gives a record that keeps the file's path. The path is what lets the manager fill the surface
// again after a depth change or a loss.
TEST_F(DdmBitmaps, BitmapFilesFillSurfacesAndRecordsThatAreMadeAgain)
{
    OpenAt(16);
    IDirectDrawSurface4* s = m_manager->LoadBitmapSurface(nullptr, picture.c_str(), 0);
    ASSERT_NE(s, nullptr);
    DWORD w = 0, h = 0;
    ASSERT_TRUE(m_manager->GetSurfaceSize(s, &w, &h, nullptr));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    ExpectPicture565(s);
    // A part of a bitmap over the whole surface: the green pixel everywhere.
    HBITMAP bitmap = LoadPicture();
    // The last four arguments are x, y, width and height within the bitmap. One source pixel
    // stretched over 3 x 2 has to reach the first pixel as well as the last.
    ASSERT_TRUE(m_manager->DrawBitmap(s, bitmap, 1, 0, 1, 1));
    EXPECT_EQ(PixelAt(s, 0, 0), 0x07E0u);
    EXPECT_EQ(PixelAt(s, 2, 1), 0x07E0u);
    DeleteObject(bitmap);
    s->Release();

    // A file that does not load: null, nothing recorded.
    m_manager->SetError(0, 0);
    EXPECT_EQ(m_manager->LoadBitmapSurface(nullptr, (folder.Path() + "/none.bmp").c_str(), 0), nullptr);
    EXPECT_EQ(m_manager->LoadBitmapRecord(nullptr, (folder.Path() + "/none.bmp").c_str(), 0), nullptr);
    // Still the zero set above, so neither failed load has recorded an error; LoadTexture, by
    // contrast, reports DDMERR_TEXTURE for such a file.
    EXPECT_EQ(m_manager->GetErrorCode(), 0);

    TDDSURFACE* record = m_manager->LoadBitmapRecord(nullptr, picture.c_str(), DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, picture);
    EXPECT_EQ(record->reload, nullptr);
    EXPECT_EQ(m_manager->FindRecord(record->surface), record);
    ExpectPicture565(record->surface);
    // The display goes to 32 bits: the record is made again from its file.
    IDirectDrawSurface4* old = record->surface;
    dxstandin::GetMachine().desktop.bitsPerPixel = 32;
    BOOL passOn;
    LRESULT result;
    ASSERT_TRUE(m_manager->HandleWindowMessage(m_window, WM_DISPLAYCHANGE, 32, 0, &passOn, &result));
    ASSERT_NE(record->surface, nullptr);
    EXPECT_NE(record->surface, old);
    EXPECT_EQ(record->surface->Format().dwRGBBitCount, 32u);
    // The mask drops the top byte, which carries no colour in a 32-bit RGB pixel.
    EXPECT_EQ(PixelAt(record->surface, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(PixelAt(record->surface, 2, 1) & 0xFFFFFF, 0x808080u);
    EXPECT_NE(m_log.Text().find("\tTDDSURFACE so Recreate surface at "), std::string::npos);
    // Lost and restored: refilled in place from the file.
    IDirectDrawSurface4* remade = record->surface;
    // Both rows are zeroed, Pitch bytes each, so the green found afterwards has to come from the
    // refill and not from pixels that survived the loss.
    std::memset(remade->Pixels(), 0, size_t(remade->Pitch()) * 2);
    dxstandin::LoseSurfaces(true);
    ASSERT_TRUE(m_manager->RestoreSurface(remade));
    EXPECT_EQ(record->surface, remade);
    EXPECT_EQ(PixelAt(remade, 1, 0) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(DdmBitmaps, ARecordWhoseBitmapFailsToDrawLeavesTheTable)
{
    OpenAt(16);
    HBITMAP bitmap = LoadPicture();
    ASSERT_NE(bitmap, nullptr);
    TDDSURFACE* record = m_manager->CreateSurfaceRecord(3, 2, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(record, nullptr);
    IDirectDrawSurface4* surface = record->surface;
    // No count is given and no ClearFailures follows, yet the record made at the end must still
    // get its bitmap drawn, so the failure has to be used up by this one attempt.
    dxstandin::FailCall("IDirectDrawSurface4::GetDC", DDERR_CANTCREATEDC);
    EXPECT_EQ(m_manager->CreateRecordFromBitmap(record, "picture", nullptr, bitmap, 0), nullptr);
    EXPECT_EQ(m_manager->FindRecord(surface), nullptr);
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_GETDC);
    // Missing name or bitmap.
    EXPECT_EQ(m_manager->CreateRecordFromBitmap(nullptr, nullptr, nullptr, bitmap, 0), nullptr);
    // The detail is the position of the refused argument, counted from 1: the name is the second
    // here, the bitmap the fourth.
    EXPECT_EQ(m_manager->GetErrorDetail(), 2u);
    EXPECT_EQ(m_manager->CreateRecordFromBitmap(nullptr, "picture", nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(m_manager->GetErrorDetail(), 4u);
    // Two nulls are passed, yet the detail is 2: the first argument may be null, the bitmap may
    // not.
    EXPECT_EQ(m_manager->CreateSurfaceFromBitmap(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(m_manager->GetErrorDetail(), 2u);
    // A record made from the bitmap keeps the caller's reload callback.
    auto reload = [](DirectDrawManager*, TDDSURFACE*, const char*, int, DWORD) -> IDirectDrawSurface4* {
        return nullptr;
    };
    TDDSURFACE* made = m_manager->CreateRecordFromBitmap(nullptr, "picture", reload, bitmap, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->reload, reload);
    EXPECT_EQ(made->name, "picture");
    EXPECT_TRUE(m_manager->DrawBitmapRecord(made, bitmap, 0, 0, 0, 0));
    DeleteObject(bitmap);
}

TEST_F(DdmBitmaps, OffscreenPlacementAskedByTheCaller)
{
    OpenAt(16);
    // A plain system-memory request gains DDSCAPS_OFFSCREENPLAIN while a texture request must not,
    // so the expected caps are listed apart from the asked ones.
    const struct {
        DWORD asked;
        DWORD made;
    } cases[] = {
        { DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY },
        { DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN },
    };
    for (const auto& c : cases) {
        m_log.Clear();
        IDirectDrawSurface4* s = m_manager->CreateOffscreenSurface(4, 4, c.asked);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Caps() & (DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN), c.made);
        EXPECT_NE(m_log.Text().find(" created where user asked"), std::string::npos);
        s->Release();
    }
}

TEST_F(DdmBitmaps, StretchSurfaceAndTextures)
{
    OpenAt(16);
    IDirectDrawSurface4* small = m_manager->LoadBitmapSurface(nullptr, picture.c_str(), DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface4* large = m_manager->CreateOffscreenSurface(6, 4, DDSCAPS_SYSTEMMEMORY);
    ASSERT_TRUE(small && large);
    ASSERT_TRUE(m_manager->StretchSurface(small, large));
    // From 3 x 2 to 6 x 4 each source pixel covers a 2 x 2 block: (1, 1) comes from (0, 0), (5, 0)
    // from (2, 0) and (4, 3) from (2, 1).
    EXPECT_EQ(PixelAt(large, 1, 1), 0xF800u);
    EXPECT_EQ(PixelAt(large, 5, 0), 0x001Fu);
    EXPECT_EQ(PixelAt(large, 4, 3), 0x8410u);
    EXPECT_FALSE(m_manager->StretchSurface(small, nullptr));
    EXPECT_EQ(m_manager->GetErrorDetail(), 2u);

    // A texture from a file: 5-6-5, in system memory without a hardware colour model.
    DDM3DDevice device;
    IDirectDrawSurface4* textureSurface = nullptr;
    IDirect3DTexture2* texture = m_manager->LoadTexture(picture.c_str(), &textureSurface, &device);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(textureSurface, nullptr);
    EXPECT_EQ(textureSurface->Caps() & (DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ExpectPicture565(textureSurface);
    texture->Release();
    textureSurface->Release();
    device.hardware.dcmColorModel = D3DCOLOR_RGB;
    textureSurface = nullptr;
    texture = m_manager->LoadTexture(picture.c_str(), &textureSurface, &device);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(textureSurface->Caps() & DDSCAPS_VIDEOMEMORY, DDSCAPS_VIDEOMEMORY);
    texture->Release();
    textureSurface->Release();
    // A file that does not load: no texture, -2800.
    textureSurface = nullptr;
    EXPECT_EQ(m_manager->LoadTexture((folder.Path() + "/none.bmp").c_str(), &textureSurface, &device), nullptr);
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_TEXTURE);
    EXPECT_EQ(textureSurface, nullptr);

    // A texture made from a surface through a system-memory copy.
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = 6;
    d.dwHeight = 4;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
    // Null asks CreateTexture to make the surface. A pointer that is not null is taken as the
    // caller's own target, as in the failing call further down, so a stale value must not be left
    // here.
    textureSurface = nullptr;
    texture = m_manager->CreateTexture(small, &d, &textureSurface);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(PixelAt(textureSurface, 5, 3), 0x8410u);
    EXPECT_EQ(m_manager->CreateTexture(small, &d, nullptr), nullptr);
    EXPECT_EQ(m_manager->GetErrorDetail(), 3u);
    // Into the caller's texture surface: a failed load leaves it to the caller.
    dxstandin::FailCall("IDirect3DTexture2::Load", DDERR_GENERIC);
    EXPECT_EQ(m_manager->CreateTexture(small, &d, &textureSurface), nullptr);
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_TEXTURE);
    texture->Release();
    textureSurface->Release();
    small->Release();
    large->Release();
}

// LoadPalette takes a resource name or a file path, and the entries that the bitmap does not
// supply are those of a default palette. A name that matches nothing is no failure: it gives the
// plain default.
TEST_F(DdmBitmaps, PalettesFromBitmapResourcesAndFiles)
{
    OpenAt(16);
    auto entriesOf = [&](const char* name, PALETTEENTRY (&entries)[256]) {
        IDirectDrawPalette* palette = nullptr;
        ASSERT_TRUE(m_manager->LoadPalette(name, &palette));
        ASSERT_TRUE(m_manager->GetPaletteEntries(palette, 0, 256, entries));
        palette->Release();
    };
    auto rgb = [](const PALETTEENTRY& e) { return uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue; };
    PALETTEENTRY e[256];
    entriesOf("nothing of that name", e);
    EXPECT_EQ(rgb(e[255]), 0xFFFFFFu);
    EXPECT_EQ(rgb(e[0]), 0u);
    // The default values checked here fit an index split into three bits of red, three of green
    // and two of blue. 0x25 is 001 001 01: 1 * 255 / 7 = 36 = 0x24 for red and green, 1 * 255 / 3
    // = 85 = 0x55 for blue.
    EXPECT_EQ(rgb(e[0x25]), 0x242455u);

    // A 4-bit resource with colours-used 0: the sixteen entries of its table.
    KitBmp four;
    four.width = four.height = 2;
    four.bitCount = 4;
    for (uint32_t i = 0; i < 16; ++i)
        four.colours.push_back(0x010203 * (i + 1));
    four.pixels = { 0, 1, 2, 3 };
    OsSetBitmapResource("Four", KitBmpDib(four));
    // Registered as "Four" and asked for as "four": resource names match regardless of case.
    entriesOf("four", e);
    EXPECT_EQ(rgb(e[0]), 0x010203u);
    EXPECT_EQ(rgb(e[15]), 0x102030u);
    EXPECT_EQ(e[15].peFlags, 0);
    EXPECT_EQ(rgb(e[16]), 0x009100u); // the default from there on
    EXPECT_EQ(rgb(e[0x25]), 0x242455u);

    // Files: the colours they hold and no more; over 8 bits the default.
    struct Case {
        const char* what;
        int bitCount;
        bool fullTable;
        size_t cut; // bytes kept (0: all)
        uint32_t first, second;
    };
    // 60 bytes are the 14-byte file header, the 40-byte info header, one 4-byte colour and half of
    // the next, so entry 1 falls back to the default 0x000055. 20 bytes end 6 bytes into the info
    // header, which leaves the whole default.
    const Case cases[] = {
        { "8 bits, two colours", 8, false, 0, 0xAABBCC, 0x112233 },
        { "8 bits, table cut after one entry", 8, true, 14 + 40 + 4 + 2, 0xAABBCC, 0x000055 },
        { "24 bits", 24, true, 0, 0x000000, 0x000055 },
        { "header only", 8, true, 20, 0x000000, 0x000055 },
    };
    for (const Case& c : cases) {
        KitBmp bmp;
        bmp.width = bmp.height = 1;
        bmp.bitCount = c.bitCount;
        bmp.fullTable = c.fullTable;
        bmp.colours = { 0xAABBCC, 0x112233 };
        bmp.pixels = { 0 };
        std::vector<uint8_t> bytes = KitBmpFile(bmp);
        if (c.cut)
            bytes.resize(c.cut);
        std::string path = folder.Path() + "/pal.bmp";
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        entriesOf(path.c_str(), e);
        EXPECT_EQ(rgb(e[0]), c.first) << c.what;
        EXPECT_EQ(rgb(e[2]), 0x0000AAu) << c.what; // the default's
        EXPECT_EQ(rgb(e[1]), c.second) << c.what;
    }
    IDirectDrawPalette* palette = nullptr;
    EXPECT_FALSE(m_manager->LoadPalette(nullptr, &palette));
    EXPECT_EQ(m_manager->GetErrorDetail(), 1u);
}

TEST_F(DdmBitmaps, AnEightBitSurfaceWithoutPaletteUsesTheSystemPalette)
{
    OpenAt(16);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 4;
    d.ddpfPixelFormat.dwSize = sizeof d.ddpfPixelFormat;
    d.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    d.ddpfPixelFormat.dwRGBBitCount = 8;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* s = m_manager->CreateSurface(&d);
    ASSERT_NE(s, nullptr);
    // Pure red is entry 249 of the system palette. The missing palette is still recorded as an
    // error although a usable index is returned, so the error code alone does not mean that the
    // result is void.
    EXPECT_EQ(m_manager->ColorToPixel(s, 255, 0, 0, 0), 249u);
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_GETPALETTE);
    EXPECT_EQ(m_manager->ColorToPixel(s, 1, 2, 3, 0), 0u);
    s->Release();
}

class DdmText : public DdmBitmaps {
protected:
    void SetUp() override
    {
        DdmBitmaps::SetUp();
        OsResetGdiText();
        ASSERT_EQ(AddFontResourceA(kit::WriteTestFont(folder.Path()).c_str()), 1);
        font.height = kit::kTestFontHeight;
        font.weight = FW_NORMAL;
        // Without smoothing a pixel is either text or background; the pixel count in the text
        // surface test relies on this.
        font.quality = NONANTIALIASED_QUALITY;
        font.face = kit::kTestFontFamily;
    }
    void TearDown() override
    {
        DdmBitmaps::TearDown();
        OsResetGdiText();
    }
    DDMFont font;
};

TEST_F(DdmText, OneFontForOneDescription)
{
    OpenAt(16);
    ASSERT_TRUE(m_manager->SetFont(&font));
    HFONT first = m_manager->GetFont();
    ASSERT_NE(first, nullptr);
    DDMFont same = font;
    // The same name at another address: comparing the pointers would take this for a new font and
    // make a second HFONT.
    std::string face = kit::kTestFontFamily; // another copy of the name
    same.face = face.c_str();
    ASSERT_TRUE(m_manager->SetFont(&same));
    EXPECT_EQ(m_manager->GetFont(), first);
    same.weight = FW_BOLD;
    // GetFont merely lends the handle: once SetFont moves to another description, a handle kept
    // from before is no longer valid.
    ASSERT_TRUE(m_manager->SetFont(&same));
    EXPECT_EQ(OsFontFile(first), ""); // the first one was deleted
    DDMFont wrong = font;
    wrong.size = 59;
    EXPECT_FALSE(m_manager->SetFont(&wrong));
    EXPECT_EQ(m_manager->GetErrorDetail(), 1u);
}

TEST_F(DdmText, TextSurfacesAndDrawingText)
{
    OpenAt(16);
    DWORD w = 0, h = 0;
    ASSERT_TRUE(m_manager->MeasureText("abc", &w, &h, &font));
    EXPECT_EQ(w, 24u);
    EXPECT_EQ(h, 16u);
    EXPECT_FALSE(m_manager->MeasureText("abc", nullptr, &h, nullptr));
    EXPECT_EQ(m_manager->GetErrorDetail(), 2u);

    // A COLORREF is 0x00BBGGRR, so 0xFF0000 is blue here, whereas in KitBmp it is red.
    const COLORREF blue = 0xFF0000, white = 0xFFFFFF;
    IDirectDrawSurface4* s = m_manager->CreateTextSurface(&font, "ab", blue, white, 1, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(s, nullptr);
    DWORD sw = 0, sh = 0;
    m_manager->GetSurfaceSize(s, &sw, &sh, nullptr);
    EXPECT_EQ(sw, 16u);
    EXPECT_EQ(sh, 16u);
    DDCOLORKEY key {};
    ASSERT_TRUE(m_manager->GetColorKey(s, &key));
    EXPECT_EQ(key.dwColorSpaceLowValue, 0x001Fu);
    // The glyphs are solid boxes in the text colour on the background.
    int text = 0, background = 0;
    for (DWORD y = 0; y < sh; ++y)
        for (DWORD x = 0; x < sw; ++x) {
            DWORD p = PixelAt(s, int(x), int(y));
            text += p == 0xFFFF;
            background += p == 0x001F;
        }
    EXPECT_GT(text, 0);
    // Text and background together fill the 16 x 16 surface, 256 pixels, so no blended third
    // colour occurs.
    EXPECT_EQ(text + background, int(sw * sh));
    s->Release();

    // Drawn on the back buffer at (10, 20), twice as wide.
    ASSERT_TRUE(m_manager->ClearSurface(m_manager->GetBackBuffer()));
    // 200 and 100 are percentages: the 16 x 16 text becomes 32 x 16 and covers x 10 to 41 and y 20
    // to 35. The checks take pixels just inside and just outside these edges.
    ASSERT_TRUE(m_manager->DrawText(&font, 10, 20, "ab", blue, white, 0, 200, 100, DDSCAPS_SYSTEMMEMORY));
    IDirectDrawSurface4* back = m_manager->GetBackBuffer();
    EXPECT_EQ(PixelAt(back, 9, 20), 0u);
    EXPECT_NE(PixelAt(back, 10, 20), 0u);
    EXPECT_NE(PixelAt(back, 41, 35), 0u);
    EXPECT_EQ(PixelAt(back, 42, 20), 0u);
    EXPECT_EQ(PixelAt(back, 10, 36), 0u);
    EXPECT_FALSE(m_manager->DrawText(&font, 0, 0, nullptr, 0, 0, 0, 100, 100, 0));
    EXPECT_EQ(m_manager->GetErrorDetail(), 4u);
    // The entry function takes the manager in front, but the detail counts as the method does: the
    // null font is the second argument here and still gives 1.
    EXPECT_EQ(DDM_CreateTextSurface(m_manager.get(), nullptr, "x", 0, 0, 0, 0), nullptr);
    EXPECT_EQ(m_manager->GetErrorDetail(), 1u);
}

} // namespace
