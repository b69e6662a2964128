// The text item: one text in a rectangle of the screen, in one of the game's
// fonts, drawn through the core's font manager, with an optional box behind it
// and an optional one-pixel drop shadow. Its size is given or measured.
#pragma once

#include "core/Item.h"

#include <cstdint>
#include <string>

class CDirectDrawSurface;
class CPixelBuffer;
class CFontManager;
struct SFontRect;

class CTxtItem : public CItem {
public:
    CTxtItem();
    ~CTxtItem() override;

    // A width or height of 0 or less is measured from the text (a width of
    // exactly 0 is measured but stays 0). Alignments: horizontal 0 left, 1
    // right, 2 centre, 3 justified, 4 natural; vertical 0 top, 1 bottom, 2
    // centre, 3 spread.
    bool Create(const char* name, const char* text, uint8_t font, uint32_t colour, float x, float y, int32_t hAlign,
        int32_t vAlign, float width, float height);
    void Destroy() override;
    void Draw() override { OnPaint(); }
    void OnPaint();
    // Hidden, or only blanks (an empty text among them) without a box behind them.
    bool DrawsNothing() const override;

    // An empty or null text is kept as one space. An item whose height was
    // measured from its first text takes the height its creation would measure
    // for the new one in its width; a height given at creation is kept.
    bool SetText(const char* text);
    const char* GetText() const { return m_text.c_str(); }
    // Measures the text again from the item's place and takes its size.
    void ReCalcLayout(bool locked);
    // Keeps the width and takes the height of the text laid out in it.
    void FitHeight(bool locked);

    // The box behind a text: halved colour stores in software, a blended quad in hardware.
    // The software box is drawn into any pixel buffer (the target surface).
    static void DrawBackground(
        CPixelBuffer* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
    // The hardware box: one quad of the colour, alpha included, blended over what is
    // there through the 3D device and the world's quad batch; nothing without them.
    static void DrawTranslucentBox(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);

    void SetColor(uint32_t colour) { m_colour = colour; }
    uint32_t GetColor() const { return m_colour; }
    void SetAlignment(int32_t hAlign, int32_t vAlign) { m_hAlign = hAlign, m_vAlign = vAlign; }
    int32_t GetHAlign() const { return m_hAlign; }
    int32_t GetVAlign() const { return m_vAlign; }
    uint8_t GetFont() const { return m_font; }
    void SetBackground(bool on, uint32_t colour) { m_background = on, m_backgroundColour = colour; }
    void SetShadow(bool on, uint32_t colour) { m_shadow = on, m_shadowColour = colour; }

private:
    // The box behind the text is drawn (not behind a text that starts with a blank).
    bool DrawsBox() const;
    // The text's box from the place (x, y) in the given width and height (0 or
    // less: to the screen's edge). The creation's measure is from the place the
    // item was made.
    bool Measure(float x, float y, float width, float height, CDirectDrawSurface* surface, bool locked,
        SFontRect& box) const;

    CFontManager* m_fontManager = nullptr;
    std::string m_text;
    uint8_t m_font = 0;
    uint32_t m_colour = 0;
    int32_t m_hAlign = 0;
    int32_t m_vAlign = 0;
    bool m_background = false;
    uint32_t m_backgroundColour = 0;
    bool m_shadow = false;
    uint32_t m_shadowColour = 0xFF000000;
    // The place the item was made at, and whether its height is its text's.
    float m_madeX = 0.0f;
    float m_madeY = 0.0f;
    bool m_heightOfText = false;
};
