// Textures of the software path's tests: a memory image of 8 x 8 texels, plain
// 16-bit with mip levels, or paletted.
#pragma once

#include "gfx2d/Texture.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace softtexture {

// A 16-bit texture of 8 x 8 texels with `levels` mip levels, or a paletted one.
inline void MakeImage(CTexture& texture, bool paletted, uint32_t levels = 1)
{
    CMemorySurface& image = texture.memoryImage;
    if (paletted) {
        ASSERT_TRUE(image.CreateWithPalette(
            8, 8, PixelFormatFromId(PFID_PALETTE8), 256, 35, PixelFormatFromId(PFID_R5G6B5)));
    } else {
        ASSERT_TRUE(image.Create(8, 8, PixelFormatFromId(PFID_R5G6B5), 8, levels));
    }
}

} // namespace softtexture
