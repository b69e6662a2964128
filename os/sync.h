// Critical sections: re-entrant locks, as the Windows kernel provides them.
// The thread that holds a section may enter it again; it leaves it as many
// times as it entered.
#pragma once

#include "os/wintypes.h"

#include <mutex>

struct CRITICAL_SECTION {
    std::recursive_mutex* lock = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// Creates the lock. FALSE when it cannot be made (no memory).
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// Holds a section for the lifetime of the object.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(LPCRITICAL_SECTION section)
        : m_section(section)
    {
        EnterCriticalSection(m_section);
    }
    ~CCriticalSectionLock() { LeaveCriticalSection(m_section); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    LPCRITICAL_SECTION m_section;
};
