#include "os/xvidconvert.h"

#include <SDL2/SDL.h>
#include <cstddef>
#include <cstring>
#include <xvid.h>

namespace {

struct Planes {
    const uint8_t* y;
    const uint8_t* first; // the chroma plane that comes first in the block
    const uint8_t* second;
};

bool Usable(const OsXvidImage& input, const OsXvidImage& output, int width, int height)
{
    return input.plane[0] && input.plane[1] && input.plane[2] && output.plane[0] && width > 1 && height > 1
        && input.stride[0] >= width;
}

// The planes as one block of rows `width` (luma) and `width / 2` (chroma) wide,
// `firstU` telling which chroma plane comes first; the caller's own memory when
// it is laid so already.
const uint8_t* Block(const OsXvidImage& input, int width, int height, bool firstU, int chromaWidth,
    int chromaHeight, std::vector<uint8_t>& scratch)
{
    const size_t w = size_t(width), h = size_t(height), w2 = size_t(chromaWidth), h2 = size_t(chromaHeight);
    const int chromaStride = input.stride[2] ? input.stride[2] : input.stride[1];
    const auto* y = static_cast<const uint8_t*>(input.plane[0]);
    const auto* u = static_cast<const uint8_t*>(input.plane[1]);
    const auto* v = static_cast<const uint8_t*>(input.plane[2]);
    const uint8_t* first = firstU ? u : v;
    const uint8_t* second = firstU ? v : u;
    if (size_t(input.stride[0]) == w && size_t(input.stride[1]) == w2 && size_t(chromaStride) == w2
        && first == y + w * h && second == first + w2 * h2)
        return y;
    scratch.resize(w * h + 2 * w2 * h2);
    uint8_t* out = scratch.data();
    for (size_t row = 0; row < h; ++row)
        memcpy(out + row * w, y + row * size_t(input.stride[0]), w);
    uint8_t* a = out + w * h;
    uint8_t* b = a + w2 * h2;
    const int firstStride = firstU ? input.stride[1] : chromaStride;
    const int secondStride = firstU ? chromaStride : input.stride[1];
    for (size_t row = 0; row < h2; ++row) {
        memcpy(a + row * w2, first + row * size_t(firstStride), w2);
        memcpy(b + row * w2, second + row * size_t(secondStride), w2);
    }
    return out;
}

} // namespace

int OsXvidConvertXvid(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch)
{
    if (!Usable(input, output, width, height))
        return XVID_ERR_FAIL;
    // xvidcore reads luma, then the red, then the blue differences, rows of the
    // picture's width (the chroma half of it, rounded down).
    const uint8_t* block = Block(input, width, height, false, width / 2, height / 2, scratch);
    xvid_gbl_convert_t convert;
    memset(&convert, 0, sizeof convert);
    convert.version = XVID_VERSION;
    convert.input.csp = XVID_CSP_YV12;
    convert.input.plane[0] = const_cast<uint8_t*>(block);
    convert.input.stride[0] = width;
    convert.output.csp = output.csp;
    convert.output.plane[0] = output.plane[0];
    convert.output.stride[0] = output.stride[0];
    convert.width = width;
    convert.height = height;
    convert.interlacing = 0;
    return xvid_global(nullptr, XVID_GBL_CONVERT, &convert, nullptr);
}

namespace {

// The SDL pixel format of a layout, SDL_PIXELFORMAT_UNKNOWN where SDL has none.
Uint32 SdlFormat(int csp)
{
    switch (csp) {
    case OS_XVID_CSP_RGB565:
        return SDL_PIXELFORMAT_RGB565;
    case OS_XVID_CSP_RGB555:
        return SDL_PIXELFORMAT_RGB555;
    case OS_XVID_CSP_BGRA:
        return SDL_PIXELFORMAT_RGB888; // blue, green, red, unused bytes
    default:
        return SDL_PIXELFORMAT_UNKNOWN;
    }
}

// SDL writes the unused byte of 32-bit pixels opaque (0xFF); the engine's are 0.
void ClearFourthBytes(uint8_t* plane, int stride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* row = plane + ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            memcpy(&pixel, row + size_t(x) * 4, 4);
            pixel &= 0x00FFFFFFu;
            memcpy(row + size_t(x) * 4, &pixel, 4);
        }
    }
}

bool SdlConverts(const OsXvidImage& output)
{
    return SdlFormat(output.csp) != SDL_PIXELFORMAT_UNKNOWN && output.stride[0] > 0;
}

} // namespace

int OsXvidConvertSdl(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch)
{
    if (!Usable(input, output, width, height) || !SdlConverts(output))
        return XVID_ERR_FAIL;
    const Uint32 format = SdlFormat(output.csp);
    // SDL reads luma, then the blue, then the red differences, rows of half the
    // luma's width rounded up; the decoder's own planes are usually laid so.
    const uint8_t* block = Block(input, width, height, true, (width + 1) / 2, (height + 1) / 2, scratch);
    // MPEG-4 pictures are BT.601 at any size (SDL would take BT.709 above 576 rows).
    static const bool mode = (SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_BT601), true);
    (void)mode;
    if (SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_IYUV, block, width, format, output.plane[0],
            output.stride[0])
        != 0)
        return XVID_ERR_FAIL;
    if (output.csp == OS_XVID_CSP_BGRA)
        ClearFourthBytes(static_cast<uint8_t*>(output.plane[0]), output.stride[0], width, height);
    return 0;
}

int OsXvidConvert(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch)
{
    if (SdlConverts(output))
        return OsXvidConvertSdl(input, output, width, height, scratch);
    return OsXvidConvertXvid(input, output, width, height, scratch);
}
