#include "gfx2d/SprCodedFrame.h"

#include "files/Lzss.h"
#include "gfx2d/SprFile.h"

#include <climits>

// The decoder works over memory one frame at a time and holds nothing between frames.
void SprLzssInit() { }

void SprLzssRelease() { }

bool SprLzssDecode(const uint8_t* stream, size_t available, uint8_t* out, size_t length)
{
    if (length > size_t(INT_MAX))
        return false;
    int decoded = LzssDecodeMemory(stream, available, out, length);
    return decoded >= 0 && size_t(decoded) == length;
}

bool SprJpegDecode(const uint8_t*, uint32_t, int32_t, int32_t, uint8_t*, bool)
{
    return false;
}
