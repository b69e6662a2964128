// The image items' fixture: JPEG and TGA files written by the kit's writers,
// a core with a real save manager whose selected save holds a thumbnail of one
// colour, the trace stream's lines and the back buffer's colours.
#pragma once

#include "items_fixture.h"

#include "core/SaveManager.h"
#include "kit/jpeg_writer.h"
#include "kit/save_writer.h"
#include "kit/tga_writer.h"
#include "kit/working_folder.h"
#include "platform/Trace.h"

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace uitest {

inline std::vector<std::string>& TraceLines()
{
    static std::vector<std::string> lines;
    return lines;
}

class ImageFixture : public ItemsFixture {
protected:
    void SetUp() override
    {
        ItemsFixture::SetUp();
        TraceLines().clear();
        m_previousTrace = SetTraceOutput([](const char* line) { TraceLines().push_back(line); });
    }
    void TearDown() override
    {
        SetTraceOutput(m_previousTrace);
        ItemsFixture::TearDown();
        m_working.reset();
    }
    // A core whose save manager is a real one, the profile "Alice" listed.
    void StartWithSaves(const std::string& options = "")
    {
        m_working = std::make_unique<kit::WorkingFolder>(m_folder.Path() + "/Game/Bin");
        ASSERT_TRUE(m_working->Entered());
        m_folder.Make("Users/Alice/x");
        m_saves = new CSaveManager;
        Start(options, m_saves);
    }
    // Slot 1 holds a save whose thumbnail is all `pixel` (a8r8g8b8); it is selected.
    void SelectThumbnail(uint32_t pixel)
    {
        const std::vector<uint8_t> save = kit::SaveWriter()
                                              .Header(0, "Partie")
                                              .Thumbnail(m_saves->GetThumbnailWidth(), m_saves->GetThumbnailHeight(), pixel)
                                              .Data();
        kit::WriteHostFile(m_folder.Path() + "/Users/Alice/Save.001", save);
        ASSERT_TRUE(m_saves->ListSlots("Alice"));
        ASSERT_TRUE(m_saves->SelectSlot(1));
        ASSERT_TRUE(m_saves->IsThumbnailLoaded());
    }

    // A JPEG of red, green, blue pixels given by `colour` (0xRRGGBB), at best quality.
    void WriteJpeg(const std::string& name, uint32_t width, uint32_t height,
        const std::function<uint32_t(uint32_t, uint32_t)>& colour)
    {
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t c = colour(x, y);
                uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
                p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
            }
        WriteData(name, KitEncodeJpeg(rgb.data(), width, height, 3, 100));
    }
    void WriteSolidJpeg(const std::string& name, uint32_t width, uint32_t height, uint32_t colour)
    {
        WriteJpeg(name, width, height, [colour](uint32_t, uint32_t) { return colour; });
    }
    // An uncompressed TGA, top row first: 24-bit pixels (0xRRGGBB each) or, with
    // a palette, 8-bit indices into 24-bit palette entries.
    void WriteTga(const std::string& name, uint32_t width, uint32_t height,
        const std::function<uint32_t(uint32_t, uint32_t)>& pixel, const std::vector<uint32_t>& palette = {})
    {
        TgaHeader header;
        header.imageType = palette.empty() ? TGA_TRUECOLOR : TGA_COLORMAPPED;
        header.colorMapType = palette.empty() ? 0 : 1;
        header.colorMapLength = uint16_t(palette.size());
        header.colorMapEntrySize = palette.empty() ? 0 : 24;
        header.width = uint16_t(width);
        header.height = uint16_t(height);
        header.pixelDepth = palette.empty() ? 24 : 8;
        header.descriptor = TGA_TOP_FIRST;
        std::vector<uint8_t> map, body;
        for (uint32_t entry : palette)
            map.insert(map.end(), { uint8_t(entry), uint8_t(entry >> 8), uint8_t(entry >> 16) });
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = pixel(x, y);
                if (palette.empty())
                    body.insert(body.end(), { uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16) });
                else
                    body.push_back(uint8_t(p));
            }
        const std::string file = KitTga(header, {}, map, body);
        WriteData(name, kit::Bytes(file.begin(), file.end()));
    }
    kit::Bytes ReadData(const std::string& name)
    {
        std::ifstream in(m_folder.Path() + "/Datas/CMN/CMN/" + name, std::ios::binary);
        return kit::Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // A back-buffer pixel as 0xRRGGBB (16-bit pixels widened, low bits zero).
    uint32_t Colour(int x, int y)
    {
        const uint32_t p = Pixel(x, y);
        if (Back()->m_format.bpp == 32)
            return p & 0xFFFFFF;
        return ((p >> 11) & 0x1F) << 19 | ((p >> 5) & 0x3F) << 10 | (p & 0x1F) << 3;
    }
    // The colour as a 16-bit screen keeps it.
    static uint32_t In565(uint32_t c) { return c & 0xF8FCF8; }
    static bool Near(uint32_t a, uint32_t b, int tolerance)
    {
        for (int shift : { 0, 8, 16 })
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    }

    std::unique_ptr<kit::WorkingFolder> m_working;
    CSaveManager* m_saves = nullptr;
    TraceOutputFunction m_previousTrace = nullptr;
};

} // namespace uitest
