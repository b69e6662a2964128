#include "os/sync.h"

#include <new>

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD)
{
    if (!section)
        return FALSE;
    section->lock = new (std::nothrow) std::recursive_mutex;
    return section->lock ? TRUE : FALSE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    InitializeCriticalSectionAndSpinCount(section, 0);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    if (!section)
        return;
    delete section->lock;
    section->lock = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    if (section && section->lock)
        section->lock->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    if (!section || !section->lock)
        return FALSE;
    return section->lock->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    if (section && section->lock)
        section->lock->unlock();
}
