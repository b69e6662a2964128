// The DirectDraw palette of a paletted surface. Its pixel buffer is the entry
// row (width = entry count, height 1, "x8b8g8r8": red, green, blue, flags);
// Unlock uploads every entry.
#pragma once

#include "os/ddraw.h"
#include "pixel/PixelBuffer.h"

#include <memory>

class CDirectDrawPalette : public CPixelBuffer {
public:
    CDirectDrawPalette() = default;
    ~CDirectDrawPalette() override;

    // The entries are always in memory.
    void Lock(uint32_t level) override { }
    void Unlock() override;

    void Initialize(uint32_t entryCount);
    void Release();

    IDirectDrawPalette* m_palette = nullptr;

private:
    std::unique_ptr<PALETTEENTRY[]> m_entries;
};
