// The panorama codec over arbitrary files: open, six faces and their blocks.
#include "files/Zu6.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xffffffffu)
        return 0;
    CZu6Loader loader;
    loader.CheckVersion("v2.00.00");
    if (!loader.OpenMemory(data, uint32_t(size)))
        return 0;
    CMemPixelBuffer face(64, 64, PixelFormatFromId(PFID_R8G8B8));
    CMemPixelBuffer alpha(64, 64, PixelFormatFromId(PFID_A8R8G8B8));
    for (int i = 0; i < 7; ++i) {
        loader.ReadFace(face);
        loader.ReadBlock(alpha, 0x100);
        loader.ReadBlock(alpha, 0x80);
        loader.ReadBlock(face, 0x100);
    }
    loader.Close();
    return 0;
}
