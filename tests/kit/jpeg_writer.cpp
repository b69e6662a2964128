#include "kit/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace {

uint8_t Clamp(double v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

std::vector<uint8_t> Encode(const uint8_t* pixels, uint32_t width, uint32_t height, int components,
    J_COLOR_SPACE in, J_COLOR_SPACE stored, int quality, bool chromaTables = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = [](j_common_ptr c) {
        char text[JMSG_LENGTH_MAX];
        c->err->format_message(c, text);
        fprintf(stderr, "kit jpeg: %s\n", text);
        abort();
    };
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = in;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (chromaTables) // components 1 and 2 quantised as the chroma of a colour image
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].quant_tbl_no = c == 1 || c == 2 ? 1 : 0;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels) + size_t(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

} // namespace

std::vector<uint8_t> KitPicture(uint32_t width, uint32_t height, uint32_t seed)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(seed * 40 + x * 255 / (width ? width : 1));
            p[1] = uint8_t(seed * 90 + y * 255 / (height ? height : 1));
            p[2] = uint8_t(seed * 150 + (x + y) / 2);
        }
    return rgb;
}

std::vector<uint8_t> KitEncodeJpeg(
    const uint8_t* pixels, uint32_t width, uint32_t height, int components, int quality)
{
    J_COLOR_SPACE space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    return Encode(
        pixels, width, height, components, space, components == 1 ? JCS_GRAYSCALE : JCS_YCbCr, quality);
}

std::vector<uint8_t> KitEncodeJpegYccA(const uint8_t* rgba, uint32_t width, uint32_t height, int quality)
{
    std::vector<uint8_t> ycca(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        double r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
        ycca[4 * i] = Clamp(0.299 * r + 0.587 * g + 0.114 * b);
        ycca[4 * i + 1] = Clamp(-0.168736 * r - 0.331264 * g + 0.5 * b + 128);
        ycca[4 * i + 2] = Clamp(0.5 * r - 0.418688 * g - 0.081312 * b + 128);
        ycca[4 * i + 3] = rgba[4 * i + 3];
    }
    // Four plain components: stored and read back without a colour transform.
    return Encode(ycca.data(), width, height, 4, JCS_CMYK, JCS_CMYK, quality);
}

std::vector<uint8_t> KitEncodeJpegPlanes(
    const uint8_t* samples, uint32_t width, uint32_t height, int components, int quality)
{
    if (components == 3)
        return Encode(samples, width, height, 3, JCS_YCbCr, JCS_YCbCr, quality);
    return Encode(samples, width, height, 4, JCS_CMYK, JCS_CMYK, quality, true);
}

namespace {

struct JumpError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Plain data only between the jump target and the decoder calls.
bool DecodeBgr(jpeg_decompress_struct* cinfo, JumpError* err, const std::vector<uint8_t>& jpeg,
    std::vector<uint8_t>* bgr)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_src(cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(cinfo);
    size_t stride = size_t(cinfo->output_width) * 3;
    bgr->resize(stride * cinfo->output_height);
    JSAMPROW rows[16];
    while (cinfo->output_scanline < cinfo->output_height) {
        JDIMENSION n = cinfo->output_height - cinfo->output_scanline;
        if (n > 16)
            n = 16;
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = bgr->data() + stride * (cinfo->output_scanline + i);
        jpeg_read_scanlines(cinfo, rows, n);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

bool KitDecodeJpegBgr(
    const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* bgr, uint32_t* width, uint32_t* height)
{
    jpeg_decompress_struct cinfo;
    JumpError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JumpError*>(c->err)->jump, 1); };
    jpeg_create_decompress(&cinfo);
    bool ok = DecodeBgr(&cinfo, &err, jpeg, bgr);
    *width = cinfo.output_width;
    *height = cinfo.output_height;
    jpeg_destroy_decompress(&cinfo);
    return ok;
}
