// Output mode 1: the frames go into a device-independent bitmap made for the
// window (top-down rows, 16 or 32 bits per pixel).
#include "video/ZarPlayer.h"

int CZarPlayer::CreateWindowBitmap()
{
    return Fail(ZAR_ERR_WINDOW, "Play", "pas de bitmap de fenetre", m_outputWidth);
}

void CZarPlayer::DeleteWindowBitmap()
{
    m_bitmap = nullptr;
}
