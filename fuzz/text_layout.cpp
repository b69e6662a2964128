// The text library lays out arbitrary bytes in each code page: the first bytes
// choose the code page, the area and the settings, the rest is the text.
#include "os/codepage.h"
#include "os/gdi_text.h"
#include "ui/TextLinks.h"
#include "ui/TextManager.h"

#include "kit/bdf_font_writer.h"
#include "kit/text_canvas.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct Setting {
    UINT codePage;
    DWORD charSet;
};
const Setting kSettings[] = { { 1252, 0 }, { 932, 128 }, { 936, 134 }, { 949, 129 }, { 950, 136 }, { 1251, 204 } };

void AddTestFont()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    std::string folder = (std::filesystem::temp_directory_path() / ("morvane-fuzz-font-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    AddFontResourceA(kit::WriteTestFont(folder).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    AddTestFont();
    const Setting& setting = kSettings[data[0] % 6];
    OsSetCodePage(setting.codePage);
    kit::TextCanvas canvas(96, 64, data[1] & 1 ? 16 : 32);
    CTextManager manager;
    manager.m_font.m_faceName = kit::kTestFontFamily;
    manager.m_font.m_height = 16;
    manager.m_font.m_width = 0;
    manager.m_font.m_charSet = setting.charSet;
    manager.m_font.m_paragraphEnd = data[1] >> 1 & 3;
    manager.m_font.m_forcedClass = data[1] >> 3 & 7;
    HFONT font = manager.CreateFont();
    if (!font)
        std::abort();
    manager.SetupRenderer(canvas.Dc(), font);
    manager.m_left = int8_t(data[2]) / 8;
    manager.m_right = data[2] / 2 - 20;
    manager.m_bottom = data[3] / 2;
    manager.m_hAlign = data[4] % 5;
    manager.m_vAlign = data[4] / 5 % 4;
    manager.m_cutLongWords = data[5] & 1;
    manager.m_wholeLinesOnly = data[5] >> 1 & 1;
    manager.m_insideOnly = data[5] >> 2 & 1;
    manager.m_justifyParagraphEnds = data[5] >> 3 & 1;
    manager.m_lineSpacing = 50 + (data[5] >> 4) * 10;
    std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
    manager.m_text = text.c_str();
    manager.m_textLength = uint32_t(text.size());
    CLineRects rects;
    CTextLinks links;
    if (text.size() > 4) {
        links.AddLink(text.c_str() + 1, 3, 1);
        links.AddLink(text.c_str() + text.size() / 2, uint32_t(text.size()), 2);
    }
    manager.Layout(canvas.Dc(), &rects, &links);
    for (const CTextLinks::Rect* r = links.FirstRect(); r; r = links.NextRect())
        (void)r->count;
    DeleteObject(font);
    OsSetCodePage(1252);
    return 0;
}
