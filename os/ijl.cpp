// The JPEG decoding library over libjpeg-turbo. Errors of the decoder come
// back through a long jump to the read call that started it, never to exit().
#include "os/ijl.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <new>

namespace {

// The decoder never takes more than this for its own buffers (progressive
// images keep all coefficients); beyond it the read fails.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    int damage; // warnings that mean the data is damaged
};

} // namespace

struct IJLDecoderState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    bool created;
};

namespace {

void OnError(j_common_ptr cinfo)
{
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    switch (err->pub.msg_code) {
    case JWRN_EXTRANEOUS_DATA: // bytes between markers: the image is intact
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
        break;
    default:
        ++err->damage;
        break;
    }
    err->pub.num_warnings++;
}

void OnOutput(j_common_ptr) { }

IJLERR CodeOf(const ErrorManager& err)
{
    switch (err.pub.msg_code) {
    case JERR_NO_SOI:
        return IJL_ERR_NOT_JPEG;
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
        return IJL_MEMORY_ERROR;
    default:
        return IJL_ERR_DATA;
    }
}

// The JFIF colour transform, in the decoder's fixed point.
struct YccTables {
    int crR[256];
    int cbB[256];
    int crG[256];
    int cbG[256];
    YccTables()
    {
        constexpr int kBits = 16;
        constexpr long kHalf = 1L << (kBits - 1);
        auto fix = [](double x) { return long(x * (1L << kBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            long x = i - 128;
            crR[i] = int((fix(1.40200) * x + kHalf) >> kBits);
            cbB[i] = int((fix(1.77200) * x + kHalf) >> kBits);
            crG[i] = int(-fix(0.71414) * x);
            cbG[i] = int(-fix(0.34414) * x + kHalf);
        }
    }
};

const YccTables& Ycc()
{
    static const YccTables tables;
    return tables;
}

inline uint8_t Clamp(int v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Four raw components (Y, Cb, Cr, alpha) to red, green, blue, alpha in place.
void YccaToRgba(uint8_t* p, size_t pixels)
{
    const YccTables& t = Ycc();
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        int y = p[0], cb = p[1], cr = p[2];
        p[0] = Clamp(y + t.crR[cr]);
        p[1] = Clamp(y + int((t.cbG[cb] + t.crG[cr]) >> 16));
        p[2] = Clamp(y + t.cbB[cb]);
    }
}

IJL_COLOR ColourOfComponents(int components)
{
    switch (components) {
    case 1:
        return IJL_G;
    case 3:
        return IJL_YCBCR;
    case 4:
        return IJL_YCBCRA_FPX;
    default:
        return IJL_OTHER;
    }
}

// Everything between the jump target and the decoder calls is plain data:
// a long jump out of the decoder skips no destructor.
IJLERR Read(JPEG_CORE_PROPERTIES* p, IJLIOTYPE mode)
{
    IJLDecoderState* s = p->state;
    jpeg_decompress_struct* cinfo = &s->cinfo;
    const bool whole = mode == IJL_JBUFF_READWHOLEIMAGE;
    if (whole && (!p->DIBBytes || p->DIBWidth <= 0 || p->DIBHeight <= 0 || p->DIBPadBytes < 0))
        return IJL_INVALID_JPEG_PROPERTIES;
    const int channels = p->DIBChannels;
    const IJL_COLOR colour = p->DIBColor;
    volatile bool rawFour = false;
    s->err.damage = 0;
    if (setjmp(s->err.jump)) {
        IJLERR code = CodeOf(s->err);
        jpeg_abort_decompress(cinfo);
        return code;
    }
    jpeg_mem_src(cinfo, p->JPGBytes, p->JPGSizeBytes);
    jpeg_read_header(cinfo, TRUE);
    if (!whole) {
        p->JPGWidth = int32_t(cinfo->image_width);
        p->JPGHeight = int32_t(cinfo->image_height);
        p->JPGChannels = cinfo->num_components;
        p->JPGColor = ColourOfComponents(cinfo->num_components);
        jpeg_abort_decompress(cinfo);
        return IJL_OK;
    }
    if (cinfo->image_width != JDIMENSION(p->DIBWidth) || cinfo->image_height != JDIMENSION(p->DIBHeight)) {
        jpeg_abort_decompress(cinfo);
        return IJL_INVALID_JPEG_PROPERTIES;
    }
    const int components = cinfo->num_components;
    J_COLOR_SPACE out = JCS_UNKNOWN;
    if (channels == 3 && (colour == IJL_BGR || colour == IJL_RGB) && (components == 1 || components == 3)) {
        out = colour == IJL_BGR ? JCS_EXT_BGR : JCS_EXT_RGB;
    } else if (channels == 4 && colour == IJL_RGBA_FPX && components == 4) {
        // Colour plus alpha stored as four plain components, no subsampling:
        // take them untransformed and convert the colour here.
        cinfo->jpeg_color_space = JCS_CMYK;
        out = JCS_CMYK;
        rawFour = true;
    } else if (channels == 4 && colour == IJL_RGBA_FPX && (components == 1 || components == 3)) {
        out = JCS_EXT_RGBA;
    } else if (channels == 1 && colour == IJL_G && (components == 1 || components == 3)) {
        out = JCS_GRAYSCALE;
    }
    if (out == JCS_UNKNOWN) {
        jpeg_abort_decompress(cinfo);
        return IJL_INVALID_JPEG_PROPERTIES;
    }
    cinfo->out_color_space = out;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != channels || cinfo->output_width != JDIMENSION(p->DIBWidth)
        || cinfo->output_height != JDIMENSION(p->DIBHeight)) {
        jpeg_abort_decompress(cinfo);
        return IJL_INTERNAL_ERROR;
    }
    const size_t stride = size_t(p->DIBWidth) * size_t(channels) + size_t(p->DIBPadBytes);
    JSAMPROW rows[16];
    while (cinfo->output_scanline < cinfo->output_height) {
        JDIMENSION first = cinfo->output_scanline;
        JDIMENSION want = cinfo->output_height - first;
        if (want > 16)
            want = 16;
        for (JDIMENSION i = 0; i < want; ++i)
            rows[i] = p->DIBBytes + size_t(first + i) * stride;
        JDIMENSION got = jpeg_read_scanlines(cinfo, rows, want);
        if (rawFour)
            for (JDIMENSION i = 0; i < got; ++i)
                YccaToRgba(rows[i], size_t(p->DIBWidth));
        if (got == 0)
            break;
    }
    jpeg_finish_decompress(cinfo);
    return s->err.damage ? IJL_ERR_DATA : IJL_OK;
}

} // namespace

IJLERR ijlInit(JPEG_CORE_PROPERTIES* properties)
{
    if (!properties)
        return IJL_INVALID_JPEG_PROPERTIES;
    IJLDecoderState* s = new (std::nothrow) IJLDecoderState;
    if (!s)
        return IJL_MEMORY_ERROR;
    memset(static_cast<void*>(s), 0, sizeof *s);
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = OnError;
    s->err.pub.emit_message = OnMessage;
    s->err.pub.output_message = OnOutput;
    if (setjmp(s->err.jump)) {
        delete s;
        return IJL_MEMORY_ERROR;
    }
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    s->created = true;
    properties->state = s;
    properties->DIBChannels = 3;
    properties->DIBColor = IJL_BGR;
    properties->JPGChannels = 3;
    properties->JPGColor = IJL_YCBCR;
    return IJL_OK;
}

IJLERR ijlFree(JPEG_CORE_PROPERTIES* properties)
{
    if (!properties)
        return IJL_INVALID_JPEG_PROPERTIES;
    IJLDecoderState* s = properties->state;
    properties->state = nullptr;
    if (s) {
        if (s->created)
            jpeg_destroy_decompress(&s->cinfo);
        delete s;
    }
    return IJL_OK;
}

IJLERR ijlRead(JPEG_CORE_PROPERTIES* properties, IJLIOTYPE mode)
{
    if (!properties || !properties->state)
        return IJL_INVALID_JPEG_PROPERTIES;
    if (!properties->JPGBytes || properties->JPGSizeBytes == 0)
        return IJL_INVALID_JPEG_PROPERTIES;
    if (mode != IJL_JBUFF_READPARAMS && mode != IJL_JBUFF_READWHOLEIMAGE)
        return IJL_INVALID_JPEG_PROPERTIES;
    return Read(properties, mode);
}
