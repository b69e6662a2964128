// The display manager's pixel formats, colours, colour keys, palettes and locks.
#include "ddm_fixture.h"
#include "log/Log.h"

namespace {

// The format is given explicitly, so it does not depend on the desktop's depth. The result may be
// null; otherwise the caller releases it.
IDirectDrawSurface4* MakeSurface(DirectDrawManager& m, const DDPIXELFORMAT& format)
{
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = 8;
    d.dwHeight = 8;
    d.ddpfPixelFormat = format;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    return m.CreateSurface(&d);
}

DDPIXELFORMAT Paletted8()
{
    DDPIXELFORMAT f {};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    f.dwRGBBitCount = 8;
    return f;
}

// Stands in for a record's bitmap source. Mode 2 asks for a new surface, and the answer is 5-6-5
// whatever the display; other modes get null.
IDirectDrawSurface4* Remake565(DirectDrawManager* manager, TDDSURFACE*, const char*, int mode, DWORD caps)
{
    return mode == 2 ? MakeSurface(*manager, dxstandin::RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0)) : nullptr;
}

} // namespace

TEST_F(DdmFixture, PixelFormatsAndColours)
{
    Open(DDM_WINDOWED);
    IDirectDrawSurface4* s565 = MakeSurface(*m_manager, dxstandin::RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0));
    IDirectDrawSurface4* s8 = MakeSurface(*m_manager, Paletted8());
    ASSERT_TRUE(s565 && s8);
    DDMPixelFormat f;
    ASSERT_TRUE(m_manager->GetPixelFormat(s565, &f));
    EXPECT_EQ(f.bitCount, 16u);
    // The shift is the position of a mask's lowest set bit and the width its number of set bits:
    // 0x07E0 covers bits 5 to 10, hence 5 and 6. An empty mask, like alpha here, gives 0 for both.
    EXPECT_EQ(f.redShift, 11u);
    EXPECT_EQ(f.greenShift, 5u);
    EXPECT_EQ(f.blueShift, 0u);
    EXPECT_EQ(f.redBits, 5u);
    EXPECT_EQ(f.greenBits, 6u);
    EXPECT_EQ(f.blueBits, 5u);
    EXPECT_EQ(f.alphaShift, 0u);
    EXPECT_EQ(f.alphaBits, 0u);
    DDMPixelFormat p8;
    ASSERT_TRUE(m_manager->GetPixelFormat(s8, &p8));
    EXPECT_EQ(p8.bitCount, 8u);
    EXPECT_EQ(p8.redMask | p8.greenMask | p8.blueMask | p8.alphaMask, 0u);
    DDMPixelFormat wrong;
    wrong.size = 55;
    EXPECT_FALSE(m_manager->GetPixelFormat(s565, &wrong));
    EXPECT_EQ(m_manager->GetErrorDetail(), 2u);

    EXPECT_EQ(m_manager->ColorToPixel(s565, 255, 255, 255, 0), 0xFFFFu);
    // The smallest steps that 5-6-5 keeps: 8 >> 3 = 1 at bit 11, 4 >> 2 = 1 at bit 5 and 8 >> 3 =
    // 1 at bit 0 make 0x0821.
    EXPECT_EQ(m_manager->ColorToPixel(s565, 8, 4, 8, 0), 0x0821u);
    DWORD r, g, b, a;
    ASSERT_TRUE(m_manager->SplitColor(0xFFFF, &f, &r, &g, &b, &a));
    // The low bits stay zero when a channel is shifted back up: 31 << 3 = 248 and 63 << 2 = 252,
    // so white does not come back as 255.
    EXPECT_EQ(r, 248u);
    EXPECT_EQ(g, 252u);
    EXPECT_EQ(b, 248u);
    EXPECT_EQ(a, 0u);
    EXPECT_FALSE(m_manager->SplitColor(0xFFFF, &f, &r, &g, nullptr, &a));
    EXPECT_EQ(m_manager->GetErrorDetail(), 5u);

    // Up to 8 bits: the index of the colour in the surface's palette; none set: -2700.
    EXPECT_EQ(m_manager->ColorToPixel(s8, 1, 2, 3, 0), 0u);
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_GETPALETTE);
    PALETTEENTRY entries[256] {};
    entries[7] = { 1, 2, 3, 0 };
    IDirectDrawPalette* palette = nullptr;
    ASSERT_TRUE(m_manager->CreatePalette(DDPCAPS_8BIT, entries, &palette));
    ASSERT_TRUE(m_manager->SetPalette(s8, palette));
    EXPECT_EQ(m_manager->ColorToPixel(s8, 1, 2, 3, 0), 7u);
    // The match is exact, not nearest: (9, 9, 9) is closer to entry 7, at a squared distance of 64
    // + 49 + 36 = 149, than to the black entries at 243, and still gives 0.
    EXPECT_EQ(m_manager->ColorToPixel(s8, 9, 9, 9, 0), 0u);
    PALETTEENTRY back[2] {};
    ASSERT_TRUE(m_manager->GetPaletteEntries(palette, 6, 2, back));
    EXPECT_EQ(back[1].peBlue, 3);
    palette->Release();
    s565->Release();
    s8->Release();
}

TEST_F(DdmFixture, ARecordKeepsItsColourKeyWhenMadeAgain)
{
    Open(DDM_WINDOWED);
    TDDSURFACE* record = m_manager->CreateSurfaceRecord(8, 8, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(record, nullptr);
    record->reload = Remake565;
    // The key is given as a colour, not as a pixel value. That lets the manager work it out again
    // for the new format: 0xFF00FF at 32 bits becomes 0xF800 | 0x001F = 0xF81F.
    ASSERT_TRUE(m_manager->SetRecordColorKey(record, DDCKEY_SRCBLT, 255, 0, 255, 0));
    DDCOLORKEY key {};
    ASSERT_TRUE(m_manager->GetColorKey(record->surface, &key));
    EXPECT_EQ(key.dwColorSpaceLowValue, 0xFF00FFu); // the desktop's 32 bits
    dxstandin::GetMachine().desktop.bitsPerPixel = 16;
    BOOL passOn;
    LRESULT result;
    ASSERT_TRUE(m_manager->HandleWindowMessage(m_window, WM_DISPLAYCHANGE, 16, 0, &passOn, &result));
    ASSERT_NE(record->surface, nullptr);
    ASSERT_TRUE(m_manager->GetColorKey(record->surface, &key));
    EXPECT_EQ(key.dwColorSpaceLowValue, 0xF81Fu); // the same colour on the 5-6-5 surface
}

TEST_F(DdmFixture, ALockThatStaysBusyIsGivenUp)
{
    Open(DDM_WINDOWED);
    IDirectDrawSurface4* s = m_manager->CreateOffscreenSurface(8, 8, DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    EXPECT_FALSE(m_manager->Lock(s, nullptr, nullptr, 0));
    EXPECT_EQ(m_manager->GetErrorDetail(), 3u);
    // Counting starts afresh, so that the 64 below are the tries of this one call.
    dxstandin::ResetCallCounts();
    dxstandin::FailCall("IDirectDrawSurface4::Lock", DDERR_SURFACEBUSY, dxstandin::kAlways);
    SetLogSwitch(true);
    m_log.Clear();
    EXPECT_FALSE(m_manager->Lock(s, nullptr, &d, 0));
    SetLogSwitch(false);
    EXPECT_EQ(m_manager->GetErrorCode(), DDMERR_LOCK);
    EXPECT_EQ(dxstandin::CallCount("IDirectDrawSurface4::Lock"), 64u);
    EXPECT_NE(m_log.Text().find("Erreur ( DirectDrawManager \\ Lock ) : surface toujours occupee apres 64 essais"),
        std::string::npos) << m_log.Text();
    dxstandin::ClearFailures();
    // Two refusals are fewer than the limit, so Lock has to succeed on its third try.
    dxstandin::FailCall("IDirectDrawSurface4::Lock", DDERR_SURFACEBUSY, 2);
    ASSERT_TRUE(m_manager->Lock(s, nullptr, &d, 0));
    EXPECT_NE(d.lpSurface, nullptr);
    EXPECT_TRUE(m_manager->Unlock(s, nullptr));
    DWORD w = 0, h = 0;
    LONG pitch = 0;
    ASSERT_TRUE(m_manager->GetSurfaceSize(s, &w, &h, &pitch));
    EXPECT_EQ(w, 8u);
    // Eight pixels of 4 bytes make 32; a pitch may be larger through padding.
    EXPECT_GE(pitch, 32);
    EXPECT_TRUE(m_manager->HasCaps(s, DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN));
    EXPECT_FALSE(m_manager->HasCaps(s, DDSCAPS_VIDEOMEMORY));
    TDDSURFACE wrong;
    wrong.size = 41;
    EXPECT_FALSE(m_manager->LockRecord(&wrong, nullptr, &d, 0));
    EXPECT_EQ(m_manager->GetErrorDetail(), 1u);
    s->Release();
}

#include "video/ddm/DDMEntries.h"

TEST_F(DdmFixture, TheEntryLayer)
{
    DDM_Destroy(nullptr);
    DirectDrawManager* m = DDM_Create();
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(DDM_ErrorText(m, -2360, 3), DDM_ErrorText(nullptr, -2360, 3));
    ASSERT_TRUE(DDM_Init(m, kDdmHeaderVersion, 0));
    ASSERT_TRUE(DDM_Open(m, m_window, DDM_GetDevice(m, 0), DDM_WINDOWED, 0));
    EXPECT_EQ(DDM_GetWidth(m), 640u);
    TDDSURFACE* record = DDM_CreateSurfaceRecord(m, 4, 4, 0);
    ASSERT_NE(record, nullptr);
    // The manager may be null here, as the surface is read from the record.
    EXPECT_EQ(DDM_GetRecordSurface(nullptr, record), record->surface);
    DDM_SetBltFx(m, 0, nullptr); // records -2360 (2)
    TDDSURFACE wrong;
    wrong.size = 41;
    EXPECT_EQ(DDM_GetRecordSurface(m, &wrong), nullptr);
    EXPECT_EQ(DDM_GetRecordSurface(m, nullptr), nullptr);
    EXPECT_EQ(DDM_GetErrorCode(m), DDMERR_BADPARAM);
    // The 2 was left by DDM_SetBltFx. A lookup with a wrong or null record returns null without
    // recording an error of its own.
    EXPECT_EQ(DDM_GetErrorDetail(m), 2u); // unchanged
    DDM_Destroy(m);
}
