// A surface device context over pixels of its own (16-bit 5-6-5 or 32-bit
// x8r8g8b8), cleared to black, for drawing text in tests.
#pragma once

#include "os/gdi_dc.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kit {

class TextCanvas {
public:
    TextCanvas(int width, int height, int bits = 32)
        : m_width(width)
        , m_height(height)
        , m_pixels(size_t(width) * size_t(height) * size_t(bits / 8))
    {
        GDISURFACEBITS desc { m_pixels.data(), width, height, width * (bits / 8), DWORD(bits), 0xFF0000, 0xFF00, 0xFF };
        if (bits == 16) {
            desc.redMask = 0xF800;
            desc.greenMask = 0x07E0;
            desc.blueMask = 0x001F;
        }
        m_dc = CreateSurfaceDC(desc);
    }
    ~TextCanvas() { DeleteSurfaceDC(m_dc); }
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    HDC Dc() const { return m_dc; }
    void Clear() { std::fill(m_pixels.begin(), m_pixels.end(), 0); }

    // The box of pixels that are not black, right and bottom exclusive; all 0 when none.
    RECT Inked() const
    {
        RECT box { m_width, m_height, 0, 0 };
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (GetPixel(m_dc, x, y) != 0) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.right == 0 ? RECT { 0, 0, 0, 0 } : box;
    }

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
    HDC m_dc = nullptr;
};

} // namespace kit
