// A clock that stands still until a test (or a Sleep) moves it, in milliseconds;
// the performance counter counts milliseconds too.
#pragma once

#include "os/kernel.h"
#include "os/threads.h"

#include <atomic>

namespace kit {

class FakeTime : public COsTimeSource {
public:
    explicit FakeTime(DWORD startMs = 100) : m_ms(startMs) { }
    DWORD Milliseconds() override { return m_ms; }
    bool PerformanceFrequency(ULONGLONG* f) override
    {
        *f = 1000;
        return m_hasCounter;
    }
    bool PerformanceCounter(ULONGLONG* c) override
    {
        *c = m_ms;
        return m_hasCounter;
    }
    void Sleep(DWORD ms) override { Advance(ms); }
    // Moves time on and wakes the waits and timers measured on it.
    void Advance(DWORD ms)
    {
        m_ms += ms;
        OsTimeChanged();
    }

    std::atomic<DWORD> m_ms;
    bool m_hasCounter = true;
};

} // namespace kit
