#include "platform/DirectDrawPalette.h"

#include "platform/DXError.h"
#include "platform/DirectX.h"

CDirectDrawPalette::~CDirectDrawPalette() { Release(); }

void CDirectDrawPalette::Unlock()
{
    if (m_palette && m_entries)
        m_palette->SetEntries(0, 0, m_width, m_entries.get());
}

void CDirectDrawPalette::Initialize(uint32_t entryCount)
{
    Release();
    Init(entryCount, 1, PixelFormatFromId(PFID_X8B8G8R8), static_cast<int32_t>(entryCount), 0, 1);
    m_entries = std::make_unique<PALETTEENTRY[]>(entryCount);
    m_data = reinterpret_cast<uint8_t*>(m_entries.get());
    if (!g_DirectDraw)
        return;
    DWORD caps = 0;
    switch (entryCount) {
    case 2:
        caps = DDPCAPS_1BIT;
        break;
    case 4:
        caps = DDPCAPS_2BIT;
        break;
    case 16:
        caps = DDPCAPS_4BIT;
        break;
    case 256:
        caps = DDPCAPS_8BIT | DDPCAPS_ALLOW256;
        break;
    default:
        break;
    }
    HRESULT hr = g_DirectDraw->CreatePalette(caps, m_entries.get(), &m_palette, nullptr);
    if (hr != DD_OK) {
        m_palette = nullptr;
        DXCheckDirectDraw("CDirectDrawPalette::Initialize", hr);
    }
}

void CDirectDrawPalette::Release()
{
    m_entries.reset();
    if (m_palette) {
        m_palette->Release();
        m_palette = nullptr;
    }
    Reset();
}
