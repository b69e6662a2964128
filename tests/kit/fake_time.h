// The one fake clock of the tests: a time source (os/kernel.h) that stands still
// until a test (or a Sleep) moves it, in milliseconds. The performance counter
// counts the same milliseconds at `m_frequency` counts per second, so the process
// clock and the scheduler read m_ms / 1000 seconds; a reading can move time on by
// `m_msPerRead`. The time-stamp counter is `m_tsc`, there only with `m_hasTsc`.
#pragma once

#include "os/kernel.h"
#include "os/threads.h"

#include <atomic>

#include <cmath>

namespace kit {

class FakeTime : public COsTimeSource {
public:
    explicit FakeTime(DWORD startMs = 100) : m_ms(startMs) { }
    DWORD Milliseconds() override
    {
        DWORD now = m_ms;
        m_ms += m_msPerRead;
        return now;
    }
    bool PerformanceFrequency(ULONGLONG* f) override
    {
        *f = m_frequency;
        return m_hasCounter;
    }
    bool PerformanceCounter(ULONGLONG* c) override
    {
        *c = ULONGLONG(m_ms) * m_frequency / 1000;
        m_ms += m_msPerRead;
        return m_hasCounter;
    }
    void Sleep(DWORD ms) override { Advance(ms); }
    bool HasTimeStampCounter() override { return m_hasTsc; }
    ULONGLONG TimeStampCounter() override { return m_tsc; }
    void LocalTime(SYSTEMTIME* time) override { *time = m_localTime; }

    // Moves time on and wakes the waits and timers measured on it.
    void Advance(DWORD ms)
    {
        m_ms += ms;
        OsTimeChanged();
    }

    // Moves the clock to `seconds` as the process clock reads it.
    void SetSeconds(double seconds)
    {
        m_ms = DWORD(std::llround(seconds * 1000.0));
        OsTimeChanged();
    }

    // Atomic: timer threads read the clock while the test moves it.
    std::atomic<DWORD> m_ms;
    DWORD m_msPerRead = 0;
    bool m_hasCounter = true;
    ULONGLONG m_frequency = 1000;
    bool m_hasTsc = false;
    ULONGLONG m_tsc = 0;
    // The local date and time: Sunday 7 March 2004, 14:05:09.
    SYSTEMTIME m_localTime { 2004, 3, 0, 7, 14, 5, 9, 0 };
};

// Installs a fake time source for the life of the object and puts the previous
// one back.
class UseFakeTime {
public:
    explicit UseFakeTime(FakeTime& time) : m_previous(OsSetTimeSource(&time)) { }
    ~UseFakeTime() { OsSetTimeSource(m_previous); }
    UseFakeTime(const UseFakeTime&) = delete;
    UseFakeTime& operator=(const UseFakeTime&) = delete;

private:
    COsTimeSource* m_previous;
};

} // namespace kit
