// The shared body of the SPR and SPW fuzz targets.
#pragma once

#include "gfx2d/SprFile.h"
#include "gfx2d/SprLib.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sprite_fuzz {
struct SInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};
inline uintptr_t Open(const char*, void* context)
{
    static_cast<SInput*>(context)->position = 0;
    return 1;
}
inline uint32_t Read(uintptr_t, void* buffer, uint32_t count, void* context)
{
    SInput* in = static_cast<SInput*>(context);
    size_t left = in->size - in->position;
    size_t n = count == 0 ? left : std::min<size_t>(count, left);
    memcpy(buffer, in->data + in->position, n);
    in->position += n;
    return uint32_t(n);
}
inline void Close(uintptr_t, void*) { }
} // namespace sprite_fuzz

inline int SpriteFuzzOne(const uint8_t* data, size_t size, bool spw)
{
    using namespace sprite_fuzz;
    if (size < 1)
        return 0;
    static const SprScreenMode modes[3]
        = { { 0, 11, 3, 5, 2, 0, 3 }, { 1, 10, 3, 5, 3, 0, 3 }, { 2, 16, 0, 8, 0, 0, 0 } };
    static int currentMode = -1;
    int mode = data[0] % 3;
    if (mode != currentMode) {
        Spr_Init(SPR_LIB_MAGIC, &modes[mode], nullptr);
        currentMode = mode;
    }
    SInput input { data + 1, size - 1, 0 };
    Spr_SetFileCallbacks(&Open, &Read, &Close, &input);
    std::vector<uint8_t> block(std::max<size_t>(input.size, 8));
    if ((spw ? Spw_Load("fuzz", block.data()) : Spr_Load("fuzz", block.data())) != SPR_OK)
        return 0;
    const int bytes = mode == 2 ? 4 : 2;
    std::vector<uint8_t> screen(size_t(48) * 40 * bytes);
    SprDest dest { screen.data(), 48, 2, 38, 3, 45 };
    SprPoint point { 10, 12 };
    SprZone zone;
    int32_t pair[2];
    int32_t count = std::min(Spr_GetNb(block.data()), 64);
    for (int32_t i = 0; i < count; ++i) {
        if (spw) {
            for (int face = 0; face < 6; ++face) {
                Spw_Aff(block.data(), &dest, i, face);
                Spw_Texture(block.data(), &dest, 1, 2, i, face);
                Spw_Collision(block.data(), &point, i, face);
                Spw_Getz(block.data(), &dest, i, face, &zone);
                Spw_zonetexture(block.data(), &dest, i, face, &zone);
                Spw_Ecl(block.data(), &dest, i, face, 31, 16, 0);
            }
            continue;
        }
        Spr_Aff(block.data(), &dest, 7, 9, i);
        Spr_Aff(block.data(), &dest, -20, 30, i);
        Spr_AffTrs(block.data(), &dest, 40, -5, i, 11);
        Spr_AffTrs50(block.data(), &dest, 5, 5, i);
        Spr_Alpha(block.data(), &dest, 5, 5, i);
        Spr_Ecl(block.data(), &dest, 5, 5, i, 1, 2, 3);
        Spr_Omb(block.data(), &dest, 5, 5, i, 1, 2, 3);
        Spr_AffZoom(block.data(), &dest, 4, 4, 30, 17, i);
        Spr_Texture(block.data(), &dest, 3, 3, i);
        Spr_Collision(block.data(), &point, 8, 8, i);
        Spr_Getz(block.data(), &dest, 8, 8, i, &zone);
        Spr_Gett(block.data(), i, pair);
        Spr_Getcoord(block.data(), i, pair);
    }
    return 0;
}
