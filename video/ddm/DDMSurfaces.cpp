// Off-screen surfaces and the TDDSURFACE records that remember how they were made.
#include "video/ddm/DirectDrawManager.h"

#include <algorithm>

namespace {

// DirectDraw accepts the LOCALVIDMEM and NONLOCALVIDMEM bits only together with VIDEOMEMORY, so
// both video constants carry it.
constexpr DWORD kLocalVideo = DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN;    // 0x10004040
constexpr DWORD kAgpVideo = DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN;   // 0x20004040
constexpr DWORD kSystemMemory = DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN;                      // 0x840

// Widens the pointer to the 64-bit type that "%llx" expects, so the log lines work in 32-bit and
// 64-bit builds alike.
unsigned long long Address(const void* p)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// Every failure goes through Fail and gives null; on success the caller owns the one reference.
// The m_open test is separate from the interface test because start-up holds an interface for a
// while, device by device, without the manager being open.
IDirectDrawSurface4* DirectDrawManager::CreateSurface(DDSURFACEDESC2* description)
{
    if (!description) {
        Fail(DDMERR_BADPARAM, 1);
        return nullptr;
    }
    if (!m_open) {
        Fail(DDMERR_NOTOPEN, 0);
        return nullptr;
    }
    if (!m_directDraw4) {
        Fail(DDMERR_BADPARAM, 0);
        return nullptr;
    }
    IDirectDrawSurface4* surface = nullptr;
    HRESULT hr = m_directDraw4->CreateSurface(description, &surface, nullptr);
    if (FAILED(hr)) {
        Fail(DDMERR_CREATESURFACE, static_cast<DWORD>(hr));
        return nullptr;
    }
    return surface;
}

// With memoryCaps of zero the place is chosen here: local video memory, then AGP, then system
// memory. With caps given there is a single attempt and no fallback.
IDirectDrawSurface4* DirectDrawManager::CreateOffscreenSurface(DWORD width, DWORD height, DWORD memoryCaps)
{
    DDSURFACEDESC2 d {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = width;
    d.dwHeight = height;
    if (memoryCaps) {
        // A plain off-screen bit is added unless a texture is asked for: 0x800 (system memory)
        // becomes 0x840, while 0x1800 (system memory and texture) stays as it is.
        d.ddsCaps.dwCaps = memoryCaps | ((memoryCaps & DDSCAPS_TEXTURE) ? 0 : DDSCAPS_OFFSCREENPLAIN);
        IDirectDrawSurface4* surface = CreateSurface(&d);
        if (surface)
            Log("\tSurface %llx created where user asked", Address(surface));
        return surface;
    }
    static const struct {
        DWORD caps;
        const char* line;
    } kPlaces[] = {
        { kLocalVideo, "\tSurface %llx created in video memory" },
        { kAgpVideo, "\tSurface %llx created in agp memory" },
        { kSystemMemory, "\tSurface %llx created in system memory" },
    };
    // The order is the preference. A refused place has already gone through Fail by the time a
    // later one succeeds.
    for (const auto& place : kPlaces) {
        d.ddsCaps.dwCaps = place.caps;
        if (IDirectDrawSurface4* surface = CreateSurface(&d)) {
            Log(place.line, Address(surface));
            return surface;
        }
    }
    return nullptr;
}

TDDSURFACE* DirectDrawManager::CreateSurfaceRecord(DWORD width, DWORD height, DWORD memoryCaps)
{
    auto record = std::make_unique<TDDSURFACE>();
    record->memoryCaps = memoryCaps;
    record->surface = CreateOffscreenSurface(width, height, memoryCaps);
    if (!record->surface)
        return nullptr;
    // Slots emptied by DeleteSurfaceRecord are used again before the list grows, and other records
    // keep their index: with A, empty, C in the list, a new record takes index 1.
    auto slot = std::find(m_records.begin(), m_records.end(), nullptr);
    if (slot != m_records.end())
        *slot = record.get();
    else
        m_records.push_back(record.get());
    return record.release();
}

// The pointer is looked up before it is dereferenced, so one that is not in the list just gives 0.
// The slot is emptied rather than erased, which keeps the indexes from FindRecordIndex valid for
// the other records.
BOOL DirectDrawManager::DeleteSurfaceRecord(TDDSURFACE* record)
{
    if (!record)
        return 0;
    auto slot = std::find(m_records.begin(), m_records.end(), record);
    if (slot == m_records.end())
        return 0;
    *slot = nullptr;
    if (record->surface)
        record->surface->Release();
    delete record;
    return 1;
}

int DirectDrawManager::FindRecordIndex(IDirectDrawSurface4* surface)
{
    // Without this test, null could match a record that has no surface.
    if (!surface)
        return -1;
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i] && m_records[i]->surface == surface)
            return static_cast<int>(i);
    return -1;
}

TDDSURFACE* DirectDrawManager::FindRecord(IDirectDrawSurface4* surface)
{
    int index = FindRecordIndex(surface);
    return index < 0 ? nullptr : m_records[static_cast<size_t>(index)];
}
