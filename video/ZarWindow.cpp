// Output mode 1: the frames go into a device-independent bitmap made for the
// window (top-down rows, 16 bits per pixel 5-5-5, else 32).
#include "video/ZarPlayer.h"

#include "os/gdi_bitmap.h"

int CZarPlayer::CreateWindowBitmap()
{
    DeleteWindowBitmap();
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_outputWidth;
    info.bmiHeader.biHeight = -m_outputHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(m_bytesPerPixel == 2 ? 16 : 32);
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_bitmap || !bits) {
        DeleteWindowBitmap();
        return Fail(ZAR_ERR_WINDOW, "Play", "bitmap de fenetre impossible", m_outputWidth);
    }
    m_destination = static_cast<uint8_t*>(bits);
    return ZAR_OK;
}

void CZarPlayer::DeleteWindowBitmap()
{
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = nullptr;
}
