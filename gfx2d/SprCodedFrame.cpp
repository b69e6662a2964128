#include "gfx2d/SprCodedFrame.h"

#include "gfx2d/SprFile.h"

void SprLzssInit() { }

void SprLzssRelease() { }

bool SprLzssDecode(const uint8_t*, size_t, uint8_t*, size_t)
{
    return false;
}

bool SprJpegDecode(const uint8_t*, uint32_t, int32_t, int32_t, uint8_t*, bool)
{
    return false;
}
