#include "os/xvidconvert.h"

#include <cstring>
#include <xvid.h>

int OsXvidConvert(
    const OsXvidImage& input, const OsXvidImage& output, int width, int height, std::vector<uint8_t>& scratch)
{
    if (!input.plane[0] || !input.plane[1] || !input.plane[2] || !output.plane[0] || width <= 1 || height <= 1)
        return XVID_ERR_FAIL;
    // The converter takes its input as one block: luma, then red, then blue
    // differences, rows of the picture's width (the chroma half of it).
    const size_t w = size_t(width), h = size_t(height), w2 = w / 2, h2 = h / 2;
    scratch.resize(w * h + 2 * w2 * h2);
    uint8_t* y = scratch.data();
    uint8_t* v = y + w * h;
    uint8_t* u = v + w2 * h2;
    const int chromaStride = input.stride[2] ? input.stride[2] : input.stride[1];
    for (size_t row = 0; row < h; ++row)
        memcpy(y + row * w, static_cast<const uint8_t*>(input.plane[0]) + row * size_t(input.stride[0]), w);
    for (size_t row = 0; row < h2; ++row) {
        memcpy(u + row * w2, static_cast<const uint8_t*>(input.plane[1]) + row * size_t(input.stride[1]), w2);
        memcpy(v + row * w2, static_cast<const uint8_t*>(input.plane[2]) + row * size_t(chromaStride), w2);
    }
    xvid_gbl_convert_t convert;
    memset(&convert, 0, sizeof convert);
    convert.version = XVID_VERSION;
    convert.input.csp = XVID_CSP_YV12;
    convert.input.plane[0] = y;
    convert.input.stride[0] = width;
    convert.output.csp = output.csp;
    convert.output.plane[0] = output.plane[0];
    convert.output.stride[0] = output.stride[0];
    convert.width = width;
    convert.height = height;
    convert.interlacing = 0;
    return xvid_global(nullptr, XVID_GBL_CONVERT, &convert, nullptr);
}
