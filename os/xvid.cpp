#include "os/xvid.h"

#include <cstring>
#include <xvid.h>

const int kOsXvidVersion = XVID_VERSION;

int OsXvidGlobalInit(int version, uint32_t cpuFlags)
{
    xvid_gbl_init_t init;
    memset(&init, 0, sizeof init);
    init.version = version;
    init.cpu_flags = cpuFlags;
    return xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
}

int OsXvidDecoderCreate(int version, int width, int height, void** decoder)
{
    if (!decoder)
        return XVID_ERR_FAIL;
    *decoder = nullptr;
    xvid_dec_create_t create;
    memset(&create, 0, sizeof create);
    create.version = version;
    create.width = width;
    create.height = height;
    int result = xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
    if (result >= 0)
        *decoder = create.handle;
    return result;
}

int OsXvidDecode(void* decoder, int version, const void* bitstream, int length, OsXvidImage* image,
    OsXvidStats* stats)
{
    if (!decoder || !image)
        return XVID_ERR_FAIL;
    xvid_dec_frame_t frame;
    memset(&frame, 0, sizeof frame);
    frame.version = version;
    frame.general = 0;
    frame.bitstream = const_cast<void*>(bitstream);
    frame.length = length;
    frame.output.csp = image->csp;
    for (int i = 0; i < 4; ++i) {
        frame.output.plane[i] = image->plane[i];
        frame.output.stride[i] = image->stride[i];
    }
    xvid_dec_stats_t found;
    memset(&found, 0, sizeof found);
    found.version = version;
    int result = xvid_decore(decoder, XVID_DEC_DECODE, &frame, stats ? &found : nullptr);
    for (int i = 0; i < 4; ++i) {
        image->plane[i] = frame.output.plane[i];
        image->stride[i] = frame.output.stride[i];
    }
    if (stats) {
        stats->type = found.type == XVID_TYPE_VOL ? OS_XVID_TYPE_VOL : found.type;
        stats->width = found.type == XVID_TYPE_VOL ? found.data.vol.width : 0;
        stats->height = found.type == XVID_TYPE_VOL ? found.data.vol.height : 0;
    }
    return result;
}

int OsXvidDecoderDestroy(void* decoder)
{
    if (!decoder)
        return XVID_ERR_FAIL;
    return xvid_decore(decoder, XVID_DEC_DESTROY, nullptr, nullptr);
}
