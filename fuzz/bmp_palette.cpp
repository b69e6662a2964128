// The display manager's palette loading over arbitrary bytes, from a bitmap
// file and from a bitmap resource (the bytes past a file header's 14). The
// manager is not open, so no palette is made: only the reading is exercised.
#include "os/gdi_bitmap.h"
#include "video/ddm/DirectDrawManager.h"

#include "kit/archive_writer.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kit::TempFolder temp;
    static const std::string path = temp.Make("palette.bmp");
    if (!kit::WriteHostFile(path, std::vector<uint8_t>(data, data + size)))
        return 0;
    DirectDrawManager manager;
    IDirectDrawPalette* palette = nullptr;
    manager.LoadPalette(path.c_str(), &palette);
    if (size > kBmpFileHeaderSize) {
        OsSetBitmapResource("fuzz", std::vector<uint8_t>(data + kBmpFileHeaderSize, data + size));
        manager.LoadPalette("fuzz", &palette);
        OsClearBitmapResources();
    }
    return 0;
}
