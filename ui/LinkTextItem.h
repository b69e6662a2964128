// The link text item: a text with embedded links, as the documentation base
// lists its chapters, sub-chapters and cards. The link format is plain text
// with links written "@" + decimal card index + "[" + link text + "]". The item
// renders the whole text once into a surface of its own cleared with the key
// colour, redraws each piece of a link (a link that wraps is several pieces) in
// the colour of its state, and copies the visible window of the surface onto
// the screen without the key colour. A click on a link tells the item's script
// "Goto" with the card index.
//
// Text on the keyed surface is drawn sharp (the font manager's non-antialiased
// twins of its fonts): an antialiased edge would mix the text colour with the
// key colour, and those mixed pixels, no longer the key, would show as a
// fringe of the key's tint around every letter.
#pragma once

#include "core/Item.h"
#include "platform/DirectDrawSurface.h"
#include "ui/TxtItem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One link of a parsed link text: where it starts in the display text (bytes),
// how many characters it covers, and its card index.
struct SLinkSpan {
    int32_t card = 0;
    size_t start = 0;
    uint32_t length = 0;
};

// Parses the link format into the display text and its links. False (with the
// log line) for a card index of 16 digits or more, or one past the integer
// range; a link of more than 255 characters keeps its first 255, with a log
// line. Double-byte characters are taken whole.
bool ParseLinkText(const char* text, std::string& display, std::vector<SLinkSpan>& links);

enum : uint32_t { LINK_NORMAL = 1, LINK_HOVERED = 2, LINK_SELECTED = 3 };

class CLinkTextItem : public CItem {
public:
    // Every link item's surface is cleared with this colour, which is not copied to the screen.
    static constexpr uint32_t kKeyColour = 0x0000FFFF;

    struct SLink {
        std::string text;
        int32_t card = 0;
        int32_t left = 0, top = 0, right = 0, bottom = 0; // surface pixels, right and bottom inclusive
        uint32_t state = LINK_NORMAL;
    };

    CLinkTextItem();
    ~CLinkTextItem() override;

    bool Create(const char* name, const char* text, uint8_t font, float x, float y, float width, float height);
    // Builds the item again from a new text.
    bool SetText(const char* text);
    void SetColors(const uint32_t& text, const uint32_t& link, const uint32_t& hover);
    // 1: a selected link stays selected when the cursor leaves it and over rebuilds.
    void SetMemoSelection(bool keep) { m_keepSelection = keep; }
    void SetShadow(bool on, uint32_t colour = 0xFF000000) { m_shadow = on, m_shadowColour = colour; }
    // The script's scroll level and the first surface row it shows.
    void SetScroll(float level, int32_t offset) { m_scrollLevel = level, m_scrollOffset = offset; }

    void Destroy() override;
    void Draw() override;
    void Update(uint32_t time) override;
    void Release() override;
    void Refresh() override;

    const std::vector<SLink>& GetLinks() const { return m_links; }
    int32_t GetSurfaceWidth() const { return m_surfaceWidth; }
    int32_t GetSurfaceHeight() const { return m_surfaceHeight; }
    int32_t GetScrollOffset() const { return m_scrollOffset; }
    float GetScrollLevel() const { return m_scrollLevel; }
    const std::string& GetSourceText() const { return m_source; }
    CDirectDrawSurface& GetSurface() { return m_surface; }

private:
    // The text item that draws on the item's own surface.
    class CCanvasText : public CTxtItem {
    public:
        void SetTarget(CDirectDrawSurface* target) { m_target = target; }
    };

    bool BuildTextLink(const char* text);
    void ReleaseSurface();
    // Draws the text item's text at its place, with the shadow first when set.
    void DrawCanvasText(uint32_t colour);
    // Gives the link's run of records with its card index the state; returns the run's last index.
    size_t SetRunState(size_t index, uint32_t state);

    std::vector<SLink> m_links;
    CDirectDrawSurface m_surface;
    uint32_t m_textColour = 0xFFFFFFFF;
    uint32_t m_linkColour = 0xFF00FF00;
    uint32_t m_hoverColour = 0xFF63CCDF;
    uint8_t m_font = 0;
    float m_scrollLevel = 0.0f;
    int32_t m_scrollOffset = 0;
    CCanvasText m_textItem;
    bool m_surfaceCreated = false;
    bool m_keepSelection = false;
    bool m_rendered = false;
    bool m_shadow = false;
    uint32_t m_shadowColour = 0xFF000000;
    int32_t m_surfaceWidth = 0;
    int32_t m_surfaceHeight = 0;
    std::string m_source;
};
