// The JPEG reader and the decoding library over arbitrary files: the reader's
// three-channel path and the four-channel path of sprite frames.
#include "files/JpegFile.h"
#include "os/ijl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
constexpr uint64_t kMaxPixels = 1u << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xffffffffu)
        return 0;
    {
        CJpegFile file(data, uint32_t(size));
        file.ScanHeader();
    }
    CJpegFile file(data, uint32_t(size));
    file.ReadHeader();
    const uint64_t pixels = uint64_t(file.GetWidth()) * file.GetHeight();
    if (pixels == 0 || pixels > kMaxPixels)
        return 0;
    CMemPixelBuffer dest(file.GetWidth(), file.GetHeight(), PixelFormatFromId(PFID_R8G8B8));
    if (!dest.m_data)
        return 0;
    file.Decode(dest);

    JPEG_CORE_PROPERTIES p;
    memset(&p, 0, sizeof p);
    if (ijlInit(&p) != IJL_OK)
        return 0;
    std::vector<uint8_t> rgba(pixels * 4);
    p.JPGBytes = data;
    p.JPGSizeBytes = uint32_t(size);
    p.DIBWidth = int32_t(file.GetWidth());
    p.DIBHeight = int32_t(file.GetHeight());
    p.DIBChannels = 4;
    p.DIBColor = IJL_RGBA_FPX;
    p.DIBBytes = rgba.data();
    p.JPGColor = IJL_YCBCRA_FPX;
    ijlRead(&p, IJL_JBUFF_READWHOLEIMAGE);
    ijlFree(&p);
    return 0;
}
