// The text manager on the fixed-metric test font, laying out into a canvas.
#pragma once

#include "os/codepage.h"
#include "os/gdi_text.h"
#include "ui/TextLinks.h"
#include "ui/TextManager.h"

#include "kit/archive_writer.h"
#include "kit/bdf_font_writer.h"
#include "kit/text_canvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// One laid-out line: where it starts in the text, and its rectangle.
struct LaidLine {
    int offset, x, y, width, height;
    bool operator==(const LaidLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LaidLine& l)
{
    return out << "{" << l.offset << ", " << l.x << ", " << l.y << ", " << l.width << ", " << l.height << "}";
}

class TextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsResetGdiText();
        ASSERT_EQ(AddFontResourceA(kit::WriteTestFont(m_folder.Path()).c_str()), 1);
    }
    void TearDown() override
    {
        for (HFONT font : m_fonts)
            DeleteObject(font);
        OsResetGdiText();
        OsSetCodePage(1252);
        SetTextLibraryNT(true);
    }

    // A new manager: every field at its default.
    void Fresh() { m_manager = std::make_unique<CTextManager>(); }

    // Selects the test font of that character set (the program's code page set first).
    void UseFont(DWORD charSet = ANSI_CHARSET, UINT codePage = 1252)
    {
        ASSERT_TRUE(OsSetCodePage(codePage));
        CFontDesc& f = m_manager->m_font;
        f.m_faceName = kit::kTestFontFamily;
        f.m_height = kit::kTestFontHeight;
        f.m_width = 0;
        f.m_charSet = charSet;
        HFONT font = m_manager->CreateFont();
        ASSERT_NE(font, nullptr);
        m_fonts.push_back(font);
        m_manager->SetupRenderer(m_canvas.Dc(), font);
    }

    void Area(int right, int bottom)
    {
        m_manager->m_left = 0;
        m_manager->m_top = 0;
        m_manager->m_right = right;
        m_manager->m_bottom = bottom;
    }

    // Lays the text out and returns the drawn lines.
    std::vector<LaidLine> Lay(const std::string& text, CTextLinks* links = nullptr)
    {
        if (&text != &m_text)
            m_text = text;
        m_manager->m_text = m_text.c_str();
        m_manager->m_textLength = uint32_t(m_text.size());
        CLineRects rects;
        EXPECT_TRUE(m_manager->Layout(m_canvas.Dc(), &rects, links));
        std::vector<LaidLine> lines;
        for (size_t i = 0; i < rects.Count(); ++i) {
            CLineRects::Record r {};
            rects.GetLineRect(i, &r);
            int offset = int(reinterpret_cast<const char*>(r.value) - m_text.c_str());
            lines.push_back({ offset, r.left, r.top, r.right - r.left, r.bottom - r.top });
        }
        return lines;
    }

    kit::TempFolder m_folder;
    kit::TextCanvas m_canvas { 320, 200 };
    std::unique_ptr<CTextManager> m_manager = std::make_unique<CTextManager>();
    std::vector<HFONT> m_fonts;
    std::string m_text;
};
