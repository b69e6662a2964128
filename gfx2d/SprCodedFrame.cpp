#include "gfx2d/SprCodedFrame.h"

#include "files/Lzss.h"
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

namespace {
// A properties record prepared for reading a stream in memory, freed with the object.
struct SJpegRead {
    JPEG_CORE_PROPERTIES properties;
    bool ready;
    SJpegRead(const uint8_t* stream, uint32_t length)
    {
        memset(&properties, 0, sizeof properties);
        ready = ijlInit(&properties) == IJL_OK;
        properties.JPGBytes = stream;
        properties.JPGSizeBytes = length;
    }
    ~SJpegRead() { ijlFree(&properties); }
    bool Read(IJLIOTYPE mode) { return ready && ijlRead(&properties, mode) == IJL_OK; }
};
} // namespace

bool SprJpegHasSize(const uint8_t* stream, uint32_t length, int32_t width, int32_t height)
{
    SJpegRead jpeg(stream, length);
    return jpeg.Read(IJL_JBUFF_READPARAMS) && jpeg.properties.JPGWidth == width
        && jpeg.properties.JPGHeight == height;
}

// Four channels (YCbCr and alpha, no subsampling) into four-byte pixels, as they stand.
bool SprJpegDecode(
    const uint8_t* stream, uint32_t length, int32_t width, int32_t height, uint8_t* out, bool texture)
{
    SJpegRead jpeg(stream, length);
    JPEG_CORE_PROPERTIES& p = jpeg.properties;
    p.DIBWidth = width;
    p.DIBHeight = height;
    p.DIBChannels = 4;
    p.DIBColor = IJL_RGBA_FPX;
    p.DIBBytes = out;
    p.JPGChannels = 4;
    p.JPGColor = IJL_YCBCRA_FPX;
    p.JPGSubsampling = IJL_NONE;
    if (texture)
        p.jquality = 100;
    return jpeg.Read(IJL_JBUFF_READWHOLEIMAGE);
}
