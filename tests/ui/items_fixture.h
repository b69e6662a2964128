// A created engine core (headless, software drawing) with the interface items'
// real neighbours: the font manager on the fixed-metric test font and the
// sprite items of the cursors; a three-frame sprite with a transparent hole.
#pragma once

#include "core/core_fixture.h"

#include "kit/bdf_font_writer.h"
#include "platform/Input.h"
#include "kit/sprite_writer.h"
#include "os/png_capture.h"
#include "ui/FontManager.h"
#include "ui/ItemScreen.h"
#include "ui/SprItem.h"

#include <memory>
#include <string>
#include <vector>

namespace uitest {

using namespace coretest;

// Frames of 8 x 8 pixels at hot spot (0, 0): red, green, blue (5-5-5); frame 0
// has a transparent 2 x 2 hole at (3, 3).
inline kit::Bytes ThreeFrames()
{
    kit::SpriteImage red(8, 8, 2, kit::Rgb555(31, 0, 0));
    for (int y = 3; y < 5; ++y)
        for (int x = 3; x < 5; ++x)
            red.At(x, y) = 0;
    kit::SpriteImage green(8, 8, 2, kit::Rgb555(0, 31, 0));
    kit::SpriteImage blue(8, 8, 2, kit::Rgb555(0, 0, 31));
    return kit::SprFile(0x80, { kit::RawFrame(red, {}), kit::RawFrame(green, {}), kit::RawFrame(blue, {}) });
}

// One 8 x 8 white frame.
inline kit::Bytes OneFrame()
{
    return kit::SprFile(0x80, { kit::RawFrame(kit::SpriteImage(8, 8, 2, kit::Rgb555(31, 31, 31)), {}) });
}

class ItemsFixture : public CoreFixture {
protected:
    // `options`: config.ini lines of the core (bUse32BitsScreen=1 for a 32-bit screen);
    // `saves`: the core's save manager (a fake by default); `main`: its main interface
    // (a fake by default).
    void Start(const std::string& options = "", CSaveManager* saves = nullptr, CInterface* main = nullptr)
    {
        Config(options);
        WriteData("Spr/Three.spr", ThreeFrames());
        WriteData("Spr/One.spr", OneFrame());
        SCoreNeighbours n = CoreGetNeighbours();
        n.fonts = &m_fontManager;
        n.sprites = &m_spriteItems;
        CoreSetNeighbours(n);
        m_core = NewCore();
        ASSERT_TRUE(m_core->Create(m_data.c_str(), main ? main : new FakeInterface,
            saves ? saves : new FakeSaveManager, "Txt\\strings.bin"));
        if (!saves)
            StopTime();
        ASSERT_EQ(AddFontResourceA(kit::WriteTestFont(m_fontFolder.Path()).c_str()), 1);
        SCoreFontDesc fonts[8];
        for (SCoreFontDesc& f : fonts)
            f = SCoreFontDesc { kit::kTestFontFamily, kit::kTestFontHeight, 500, false };
        ASSERT_TRUE(m_fontManager.Init(8, fonts, 0));
        m_logStart = ReadLog().size();
    }
    void TearDown() override
    {
        g_CursorX = g_CursorY = 0;
        g_MouseButtons = 0;
        m_items.clear();
        m_fontManager.ReleaseFonts();
        CoreFixture::TearDown();
        OsResetGdiText();
    }
    void WriteData(const std::string& name, const kit::Bytes& data)
    {
        kit::WriteHostFile(m_folder.Make("Datas/CMN/CMN/" + name), data);
    }
    template <class T> T* Keep(T* item)
    {
        m_items.emplace_back(item);
        return item;
    }
    // Moves the mouse and latches the buttons as the frame's start does.
    void Mouse(int32_t x, int32_t y, bool left)
    {
        g_CursorX = x;
        g_CursorY = y;
        g_MouseButtons = left ? 1 : 0;
        m_core->LatchMouseButtons();
    }
    CDirectDrawSurface* Back() { return m_core->GetBackBuffer(); }
    // A pixel of the back buffer (16 or 32 bits).
    uint32_t Pixel(int x, int y)
    {
        CDirectDrawSurface* back = Back();
        CPixelBufferLock lock(back, PB_LOCK_READ);
        const uint8_t* row = back->Row(uint32_t(y));
        return back->m_format.bpp == 32 ? reinterpret_cast<const uint32_t*>(row)[x]
                                        : reinterpret_cast<const uint16_t*>(row)[x];
    }
    void ClearBack()
    {
        CDirectDrawSurface* back = Back();
        CPixelBufferLock lock(back, PB_LOCK_WRITE);
        for (uint32_t y = 0; y < back->m_height; ++y)
            memset(back->Row(y), 0, back->m_width * back->BytesPerPixel());
    }
    // The back buffer (32 bits) written as a PNG file and read back, 0xAARRGGBB per pixel.
    std::vector<uint32_t> CapturePng(const std::string& name)
    {
        CDirectDrawSurface* back = Back();
        EXPECT_EQ(back->m_format.bpp, 32u);
        std::vector<uint32_t> frame(size_t(back->m_width) * back->m_height);
        {
            CPixelBufferLock lock(back, PB_LOCK_READ);
            for (uint32_t y = 0; y < back->m_height; ++y)
                memcpy(&frame[size_t(y) * back->m_width], back->Row(y), back->m_width * 4);
        }
        const std::string path = m_folder.Path() + "/" + name;
        std::vector<uint32_t> png;
        int width = 0, height = 0;
        EXPECT_TRUE(OsWritePng(path, frame.data(), int(back->m_width), int(back->m_height), int(back->m_width)));
        EXPECT_TRUE(OsReadPng(path, png, &width, &height));
        EXPECT_EQ(width, int(back->m_width));
        EXPECT_EQ(height, int(back->m_height));
        png.resize(frame.size());
        return png;
    }
    // Loads a script whose SpriteNotify calls append to the global `trace`.
    DWORD ProbeScript()
    {
        std::ofstream(m_folder.Path() + "/Datas/CMN/CMN/Scp/Probe.scp")
            << "PROBE = {}\ntrace = ''\nfunction PROBE.Initialize() end\nfunction PROBE.UnInitialize() end\n"
               "function PROBE.SpriteNotify(s, o, c) trace = trace .. s .. o .. c .. ';' end\n";
        DWORD handle = CScriptManager::NewScriptHandle();
        EXPECT_TRUE(m_core->GetScriptManager()->CreateScript(nullptr, handle, "Scp\\Probe.scp"));
        return handle;
    }
    std::string Trace()
    {
        DWORD type = 0;
        ScriptValue value {};
        if (!m_core->GetScriptManager()->GetValueWithName("trace", &type, &value) || type != SCRIPT_VALUE_STRING)
            return "?";
        return value.text;
    }
    // The engine's log lines since the start.
    std::string Log() { return ReadLog().substr(m_logStart); }

    CFontManager m_fontManager;
    CCoreSprItems m_spriteItems;
    CCore* m_core = nullptr;
    kit::TempFolder m_fontFolder;
    std::vector<std::unique_ptr<CItem>> m_items;
    size_t m_logStart = 0;
};

} // namespace uitest
