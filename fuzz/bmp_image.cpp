// The BMP reader over arbitrary bytes: as a file through LoadImageA and as a
// bitmap resource, each picture then copied (stretched) from a memory context
// into a small canvas and into a small 4-bit bitmap.
#include "os/gdi_bitmap.h"

#include "kit/archive_writer.h"
#include "kit/bmp_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {
void Draw(HBITMAP bitmap)
{
    if (!bitmap)
        return;
    BITMAP bm {};
    GetObjectA(bitmap, sizeof bm, &bm);
    std::vector<uint32_t> pixels(16 * 16);
    GDISURFACEBITS bits { pixels.data(), 16, 16, 64, 32, 0xFF0000, 0xFF00, 0xFF };
    HDC canvas = CreateSurfaceDC(bits);
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, bitmap);
    StretchBlt(canvas, -1, -1, 18, 18, memory, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    static const std::vector<uint8_t> small = [] {
        KitBmp four;
        four.width = four.height = 5;
        four.bitCount = 4;
        four.colours = { 0x000000, 0xFF0000, 0x00FF00, 0xFFFFFF };
        return KitBmpDib(four);
    }();
    HBITMAP target = OsReadDib(small.data(), small.size(), false);
    HDC into = CreateCompatibleDC(nullptr);
    SelectObject(into, target);
    BitBlt(into, 0, 0, 5, 5, memory, bm.bmWidth - 3, bm.bmHeight - 3, SRCCOPY);
    DeleteDC(into);
    DeleteObject(target);
    DeleteDC(memory);
    DeleteSurfaceDC(canvas);
    DeleteObject(bitmap);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kit::TempFolder temp;
    static const std::string path = temp.Make("picture.bmp");
    if (!kit::WriteHostFile(path, std::vector<uint8_t>(data, data + size)))
        return 0;
    Draw(static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
    // The same bytes as a resource, past a file header's 14 bytes.
    if (size > kBmpFileHeaderSize) {
        OsSetBitmapResource("fuzz", std::vector<uint8_t>(data + kBmpFileHeaderSize, data + size));
        Draw(LoadBitmapA(nullptr, "fuzz"));
        OsClearBitmapResources();
    }
    return 0;
}
