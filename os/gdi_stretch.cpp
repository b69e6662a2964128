#include "os/gdi_stretch.h"

#include "os/bytes.h"
#include "os/gdi_dc.h" // the device context record
#include "os/print.h"
#include "os/surface_dc.h"

#include <vector>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>


namespace {
std::mutex g_canvasLock;
std::map<HWND, HDC__> g_canvases;
// The pixels of the window contexts that copy a presented frame.
std::map<HDC, std::vector<uint32_t>> g_frames;

// 8-bit value of a channel field: its top bits brought to bit 7 (low bits zero).
uint32_t Channel8(uint32_t pixel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = __builtin_ctz(mask);
    int top = 32 - __builtin_clz(mask);
    uint32_t v = (pixel & mask) >> shift;
    int width = top - shift;
    return width >= 8 ? v >> (width - 8) : v << (8 - width);
}
}

void GdiSetWindowCanvas(HWND window, uint32_t* pixels, int width, int height, int pitch)
{
    std::lock_guard<std::mutex> hold(g_canvasLock);
    if (!pixels)
        g_canvases.erase(window);
    else {
        HDC__& canvas = g_canvases[window];
        canvas = HDC__ {};
        canvas.pixels = pixels;
        canvas.width = width;
        canvas.height = height;
        canvas.pitch = pitch;
    }
}

HDC GetDC(HWND window)
{
    {
        std::lock_guard<std::mutex> hold(g_canvasLock);
        auto it = g_canvases.find(window);
        if (it != g_canvases.end())
            return new HDC__(it->second);
    }
    // A window without a canvas: a copy of the frame it shows.
    std::vector<uint32_t> frame;
    auto dc = std::make_unique<HDC__>();
    if (!OsReadPresentedFrame(window, frame, dc->width, dc->height))
        return nullptr;
    dc->pitch = dc->width;
    std::lock_guard<std::mutex> hold(g_canvasLock);
    std::vector<uint32_t>& kept = g_frames[dc.get()];
    kept = std::move(frame);
    dc->pixels = kept.data();
    return dc.release();
}

int ReleaseDC(HWND, HDC dc)
{
    {
        std::lock_guard<std::mutex> hold(g_canvasLock);
        g_frames.erase(dc);
    }
    delete dc;
    return dc ? 1 : 0;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
    int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (!dc || !bits || !info || rop != SRCCOPY || usage != DIB_RGB_COLORS)
        return 0;
    MakeSurfaceDCBits(dc);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || h.biWidth <= 0
        || h.biHeight == 0 || (bpp != 16 && bpp != 24 && bpp != 32))
        return 0;
    uint32_t masks[3];
    if (h.biCompression == BI_BITFIELDS && bpp != 24)
        memcpy(masks, reinterpret_cast<const uint8_t*>(info) + h.biSize, sizeof masks);
    else if (h.biCompression == BI_RGB) {
        masks[0] = bpp == 16 ? 0x7c00 : 0xff0000;
        masks[1] = bpp == 16 ? 0x3e0 : 0xff00;
        masks[2] = bpp == 16 ? 0x1f : 0xff;
    } else
        return 0;
    bool bottomUp = h.biHeight > 0;
    int64_t rows = bottomUp ? h.biHeight : -int64_t(h.biHeight);
    int64_t stride = ((int64_t(h.biWidth) * bpp + 31) / 32) * 4;
    // Top row of the source rectangle counted from the top of the image; for a
    // bottom-up image the rectangle's origin is its lower-left corner.
    int64_t top = bottomUp ? rows - (int64_t(ySrc) + srcHeight) : ySrc;
    const uint8_t* base = static_cast<const uint8_t*>(bits);
    if (OsIsPrinterDC(dc)) {
        // The source rectangle goes to the page whole, as a picture.
        if (xSrc < 0 || top < 0 || int64_t(xSrc) + srcWidth > h.biWidth || top + srcHeight > rows)
            return 0;
        std::vector<uint32_t> pixels(size_t(srcWidth) * size_t(srcHeight));
        for (int y = 0; y < srcHeight; ++y) {
            const uint8_t* row = base + (bottomUp ? rows - 1 - (top + y) : top + y) * stride;
            for (int x = 0; x < srcWidth; ++x) {
                uint32_t v = LoadLeN(row + (int64_t(xSrc) + x) * (bpp / 8), bpp / 8);
                pixels[size_t(y) * size_t(srcWidth) + size_t(x)]
                    = Channel8(v, masks[0]) << 16 | Channel8(v, masks[1]) << 8 | Channel8(v, masks[2]);
            }
        }
        const RECT box { xDest, yDest, xDest + destWidth, yDest + destHeight };
        return OsPrinterPicture(dc, box, pixels.data(), srcWidth, srcHeight) ? srcHeight : 0;
    }
    for (int dy = 0; dy < destHeight; ++dy) {
        int64_t ty = int64_t(yDest) + dy;
        int64_t sy = top + int64_t(dy) * srcHeight / destHeight;
        if (ty < 0 || ty >= dc->height || sy < 0 || sy >= rows)
            continue;
        const uint8_t* row = base + (bottomUp ? rows - 1 - sy : sy) * stride;
        uint32_t* out = dc->pixels + ty * dc->pitch;
        for (int dx = 0; dx < destWidth; ++dx) {
            int64_t tx = int64_t(xDest) + dx;
            int64_t sx = int64_t(xSrc) + int64_t(dx) * srcWidth / destWidth;
            if (tx < 0 || tx >= dc->width || sx < 0 || sx >= h.biWidth)
                continue;
            const uint8_t* p = row + sx * (bpp / 8);
            uint32_t v = LoadLeN(p, bpp / 8);
            out[tx] = Channel8(v, masks[0]) << 16 | Channel8(v, masks[1]) << 8 | Channel8(v, masks[2]);
        }
    }
    return srcHeight;
}
