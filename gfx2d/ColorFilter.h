// The screen colour filter: adds one colour to every pixel of the finished
// frame, each channel saturating (a red flash, a glow). In software the back
// buffer is copied into a system-memory surface, tinted and copied back; in
// hardware one additive screen-sized quad goes through the quad batch.
#pragma once

#include "platform/DirectDrawSurface.h"

#include <cstdint>

// Fills the three tint tables (32 rows of 256 entries each) for a 16-bit layout:
// 16 for 5-6-5, 15 for 5-5-5; any other value does nothing.
void BuildColorFilterTables(uint32_t layout);
// Every 16-bit pixel of the rectangle: blue[cb][p & 0xFF] + green[cg][(p >> 5) & 0xFF] + red[cr][p >> 8].
void TintWithTables(void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height,
    int32_t pitch);
// The same tint computed field by field, 8 pixels at a time, for the layout
// (16 or 15); the same bits as the tables. False when the processor lacks SSE2
// or the layout is another.
bool TintDirect16(void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height,
    int32_t pitch, uint32_t layout);
// Every 32-bit pixel: adds c << 3 to its blue, green and red bytes, saturating at
// 255; the fourth byte stays. Any width. The plain name takes the vectorised
// form when the processor has it.
void MmxAddColor(void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height,
    int32_t pitch);
namespace PixelPortable {
void MmxAddColor(void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height,
    int32_t pitch);
}
namespace PixelSse2 {
void MmxAddColor(void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height,
    int32_t pitch);
}

class CColorFilter {
public:
    CColorFilter() = default;
    virtual ~CColorFilter() = default;
    CColorFilter(const CColorFilter&) = delete;
    CColorFilter& operator=(const CColorFilter&) = delete;

    // Stores the colour; in software mode also makes the surface (screen size and
    // format, system memory) and the tint tables. Always true.
    bool Create(const uint32_t* colour);
    void ReleaseSurface();
    void SetColor(const uint32_t* colour) { m_colour = *colour; }
    uint32_t GetColor() const { return m_colour; }
    // Tints the back buffer.
    void Draw();

    CDirectDrawSurface m_surface; // software mode only
    uint32_t m_colour = 0;        // ARGB

private:
    uint32_t m_layout = 16; // the 16-bit layout the tables were built for
    void CreateSurface();
    void DrawSoftware();
    void DrawHardware();
};
