#include "gfx2d/SprCodedFrame.h"

#include "files/Lzss.h"
#include "gfx2d/SprFile.h"
#include "os/ijl.h"

#include <climits>
#include <cstring>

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

bool SprJpegHasSize(const uint8_t* stream, uint32_t length, int32_t width, int32_t height)
{
    JPEG_CORE_PROPERTIES properties;
    memset(&properties, 0, sizeof properties);
    if (ijlInit(&properties) != IJL_OK)
        return false;
    properties.JPGBytes = stream;
    properties.JPGSizeBytes = length;
    IJLERR result = ijlRead(&properties, IJL_JBUFF_READPARAMS);
    bool same = result == IJL_OK && properties.JPGWidth == width && properties.JPGHeight == height;
    ijlFree(&properties);
    return same;
}

// Four channels (YCbCr and alpha, no subsampling) into four-byte pixels, as they stand.
bool SprJpegDecode(
    const uint8_t* stream, uint32_t length, int32_t width, int32_t height, uint8_t* out, bool texture)
{
    JPEG_CORE_PROPERTIES properties;
    memset(&properties, 0, sizeof properties);
    if (ijlInit(&properties) != IJL_OK)
        return false;
    properties.DIBWidth = width;
    properties.DIBHeight = height;
    properties.DIBChannels = 4;
    properties.DIBColor = IJL_RGBA_FPX;
    properties.DIBBytes = out;
    properties.JPGBytes = stream;
    properties.JPGSizeBytes = length;
    properties.JPGChannels = 4;
    properties.JPGColor = IJL_YCBCRA_FPX;
    properties.JPGSubsampling = IJL_NONE;
    if (texture)
        properties.jquality = 100;
    IJLERR result = ijlRead(&properties, IJL_JBUFF_READWHOLEIMAGE);
    ijlFree(&properties);
    return result == IJL_OK;
}
