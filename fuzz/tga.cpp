// The TGA reader over arbitrary files, as its callers use it: header, then a
// destination (and palette) in the formats the header gives, colour map, pixels.
#include "files/Tga.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace {
constexpr uint64_t kMaxBytes = 1u << 24;

void Read(std::istream& in)
{
    TgaHeader header;
    ReadTgaHeader(in, header);
    CPixelFormat format = TgaHeader::GetPixelFormat(header);
    if (uint64_t(header.width) * header.height * (format.bpp / 8) > kMaxBytes)
        return;
    CMemorySurface surface;
    CPixelFormat mapFormat = TgaHeader::GetColorMapFormat(header);
    if (header.colorMapType)
        surface.CreateWithPalette(header.width, header.height, format, 256, 1, mapFormat);
    else
        surface.Create(header.width, header.height, format, 0, 1);
    ReadTgaColorMap(in, header, surface.Palette());
    ReadTgaPixels(in, header, surface);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Read(in);
    for (bool withColorMap : { false, true }) {
        std::istringstream again(std::string(reinterpret_cast<const char*>(data), size));
        TgaHeader header;
        CMemorySurface image;
        if (withColorMap)
            ReadTgaWithColorMap(again, header, image);
        else
            ReadTga(again, header, image);
    }
    if (size > 0) {
        FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (f) {
            TgaHeader header;
            ReadTgaHeader(f, header);
            CMemPixelBuffer small(16, 16, PixelFormatFromId(PFID_A8R8G8B8));
            ReadTgaPixels(f, header, small);
            fclose(f);
        }
    }
    return 0;
}
