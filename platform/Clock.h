// The process clock and the processor identification.
#pragma once

#include "os/wintypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The clock and the speed measurement read the time-stamp counter
// (OsReadTimeStampCounter), timeGetTime and the performance counter, all of them
// through the program's time source (os/kernel.h), which tests replace.

// The processor has CPUID, its feature word has the time-stamp counter (bit 4) and
// the time source has one.
bool HasTimeStampCounter();

struct CPUSpeed;

// Seconds on the time-stamp counter at its measured frequency, or on the
// performance counter. Counts and frequency are 64-bit.
class CWin32Clock {
public:
    // Throws Morvane::CException "Win32 clock initialization failed." when
    // neither counter is available. With `measureAside`, the time-stamp
    // counter's frequency is measured on a thread of its own while the caller
    // goes on; until it is known the clock reads the performance counter, and
    // from then on the time-stamp counter, going on from the time it had reached
    // (one clock, continuous and monotonic). Without a performance counter the
    // first reading waits for the measurement.
    explicit CWin32Clock(bool measureAside = false);
    ~CWin32Clock();
    CWin32Clock(const CWin32Clock&) = delete;
    CWin32Clock& operator=(const CWin32Clock&) = delete;

    // Seconds since the counter's origin.
    double Now() const;
    bool UsesTimeStampCounter() const { return m_usesTimeStampCounter; }
    // The frequency of the counter the clock runs on; waits for the measurement
    // (at most its twenty windows).
    double Frequency() const;
    // The measurement of the time-stamp counter's speed that the clock runs on
    // (all zeros on the performance counter); waits like Frequency.
    CPUSpeed Speed() const;
    // The measurement is over (always true on the performance counter).
    bool IsMeasured() const { return m_measured.load(std::memory_order_acquire); }

    // The process clock, built at its first use (its frequency measured aside),
    // and built again on the first use after a new time source is installed.
    static CWin32Clock& Global();

private:
    void MeasureFrequency();
    void AwaitFrequency() const;
    double NowWhileMeasuring() const;
    double CounterSeconds() const;

    bool m_usesTimeStampCounter = false;
    double m_frequency = 0.0;
    uint64_t m_cycles = 0, m_microseconds = 0;
    uint32_t m_mhz = 0, m_reportedMHz = 0;
    // The performance counter's frequency while the measurement runs (0: none),
    // and the seconds added to the time-stamp counter's so that the clock goes on
    // from the performance counter's reading at the change.
    double m_counterFrequency = 0.0;
    mutable double m_offset = 0.0;
    mutable std::atomic<bool> m_measured { true };
    mutable std::atomic<bool> m_switched { true };
    mutable std::atomic<bool> m_joined { true };
    mutable std::mutex m_switchLock;
    mutable std::mutex m_joinLock;
    mutable std::thread m_measurement;
};

// --- Processor identification -------------------------------------------------

// Feature word bits that the engine tests.
constexpr uint32_t CPU_FEATURE_TSC = 0x10;
constexpr uint32_t CPU_FEATURE_CMOV = 0x8000;
constexpr uint32_t CPU_FEATURE_MMXEXT = 0x400000;
constexpr uint32_t CPU_FEATURE_MMX = 0x800000;
constexpr uint32_t CPU_FEATURE_SSE = 0x2000000;
constexpr uint32_t CPU_FEATURE_SSE2 = 0x4000000;
constexpr uint32_t CPU_FEATURE_3DNOW = 0x80000000u;

// Set by the probe (ProbeCPU); tests may set CPUFeatures to reach any processor class.
extern uint32_t CPUFeatures;
extern uint32_t CPUModel;

constexpr int32_t CPU_VENDOR_INTEL = 0;
constexpr int32_t CPU_VENDOR_CYRIX = 1;
constexpr int32_t CPU_VENDOR_AMD = 2;

bool HasCPUID();
// 0 Intel, 1 Cyrix, 2 AMD, -1 any other.
int32_t GetCPUVendor();
// Stepping in bits 0-3, model in bits 4-7, family in bits 8-11.
uint16_t GetCPUSignature();
// EDX of CPUID leaf 1 without bit 31 (AMD: of leaf 0x80000001); bit 22 set with bit 25.
uint32_t GetCPUFeatures();

struct CPUSpeed {
    uint64_t cycles;
    uint64_t microseconds;
    uint32_t mhz; // cycles / microseconds
    uint32_t reportedMHz; // rounded from the tenths
};
// Measures the time-stamp counter against the millisecond clock, in windows of
// 60 ms, until three estimates agree within 1 MHz (at most 20 windows).
// The thread's priority is raised to time-critical around each window.
CPUSpeed* MeasureCPUSpeed(CPUSpeed* result);
// The reported MHz of the process clock's measurement (one per process, see
// CWin32Clock::Global; waits for it), or 0 without CPUID or time-stamp counter;
// on the replay clock (os/threads.h), kReplayClockMHz.
constexpr uint32_t kReplayClockMHz = 1000;
uint32_t GetCPUSpeedMHz();
// The name of CPUModel; empty without CPUID.
std::string GetCPUName();

// Runs the probe once (CPUFeatures, CPUModel); it also runs at start-up.
void ProbeCPU();
// Tests: lets the next ProbeCPU run again.
void ResetCPUProbe();
