// The font manager: the game's fonts, numbered from 0, and the one text manager
// through which every interface text is measured, laid out and drawn on a
// surface. The engine core holds one for the whole run (made at start-up with
// the core's eight fonts) and the items reach it through the core.
#pragma once

#include "core/Neighbours.h"
#include "ui/TextManager.h"

#include <cstdint>
#include <string>
#include <vector>

class CDirectDrawSurface;

// A pixel rectangle: position and size.
struct SFontRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One piece of link text. Given to LayoutLinkText: `position` is where the link
// starts in the laid-out text and `length` its characters; handed back: one
// record per piece of a link on one line, with a copy of its characters and its
// rectangle in surface pixels.
struct SFontLink {
    uint32_t value = 0;
    const char* position = nullptr;
    std::string text;
    uint8_t length = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class CFontManager : public CCoreFonts {
public:
    CFontManager();
    ~CFontManager() override;
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // The font manager the core was given, or null.
    static CFontManager* FromCore();

    // Makes one font per description (count taken as 8 bits) in the character set.
    bool Init(uint32_t count, const SCoreFontDesc* fonts, uint32_t charset);
    bool Initialize(const SCoreFontDesc* fonts, int count, uint32_t charset) override
    {
        return count > 0 && Init(uint32_t(count), fonts, charset);
    }
    void ReleaseFonts() override;

    uint32_t GetFontCount() const { return m_count; }
    HFONT GetFont(uint32_t index) const;

    // The box of the text laid out from the rectangle's corner (a width or
    // height of -1, or beyond the screen, runs to the screen's edge).
    bool ComputeTextSize(SFontRect* rect, CDirectDrawSurface* surface, const char* text, uint8_t font,
        int32_t hAlign, int32_t vAlign, bool locked);
    // The height of the text laid out in `width` pixels; 0 when it cannot be measured.
    int32_t MeasureTextHeight(int32_t width, CDirectDrawSurface* surface, const char* text, uint8_t font,
        int32_t hAlign, int32_t vAlign, bool locked);
    // Replaces the links by the rectangles of their pieces; false (the list kept)
    // when two links overlap.
    bool LayoutLinkText(const SFontRect& rect, CDirectDrawSurface* surface, const char* text,
        std::vector<SFontLink>& links, uint8_t font, int32_t hAlign, int32_t vAlign, bool locked);
    // Draws in the colour 0xAARRGGBB (alpha unused).
    bool DrawText(CDirectDrawSurface* surface, const char* text, uint8_t font, uint32_t colour, int32_t x, int32_t y,
        int32_t width, int32_t height, int32_t hAlign, int32_t vAlign, bool locked);

    static void FreeLinkTexts(std::vector<SFontLink>& links) { links.clear(); }

    // While one lives, text is drawn on the rows above `bottom` alone: what it would
    // draw from that row down is left as it was.
    class CRowsAbove {
    public:
        CRowsAbove(CFontManager* manager, int32_t bottom);
        ~CRowsAbove();
        CRowsAbove(const CRowsAbove&) = delete;
        CRowsAbove& operator=(const CRowsAbove&) = delete;

    private:
        CFontManager* m_manager;
        int32_t m_before;
    };

    // While one lives, text is drawn with the sharp twins of the fonts (the
    // same faces and metrics without antialiasing), as a colour-keyed surface needs.
    class CSharpText {
    public:
        explicit CSharpText(CFontManager* manager);
        ~CSharpText();
        CSharpText(const CSharpText&) = delete;
        CSharpText& operator=(const CSharpText&) = delete;

    private:
        CFontManager* m_manager;
    };


private:
    bool Accepts(const char* text, uint8_t font) const { return text && font < m_count; }
    void SetText(const char* text, int32_t hAlign, int32_t vAlign);
    // Lays the text out on the surface's device context; false when there is none.
    bool Run(CDirectDrawSurface* surface, uint8_t font, bool locked, CLineRects* lines, CTextLinks* links);

    uint32_t m_count = 0;
    std::vector<HFONT> m_fonts;
    std::vector<HFONT> m_sharpFonts;
    int32_t m_sharp = 0;
    // The first row text may not draw on (CRowsAbove); none when negative.
    int32_t m_clipBottom = -1;
    CTextManager m_manager;
    uint32_t m_charset = 0;
};
