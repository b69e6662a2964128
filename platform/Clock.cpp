#include "platform/Clock.h"

#include "os/cpu.h"
#include "os/kernel.h"
#include "os/threads.h"
#include "platform/Exception.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// --- Clock ----------------------------------------------------------------------

bool HasTimeStampCounter()
{
    return HasCPUID() && (GetCPUFeatures() & CPU_FEATURE_TSC) != 0 && OsTimeStampCounterExists();
}

CWin32Clock::CWin32Clock(bool measureAside)
{
    if (HasTimeStampCounter()) {
        m_usesTimeStampCounter = true;
        if (measureAside) {
            LARGE_INTEGER frequency {};
            if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
                m_counterFrequency = double(frequency.QuadPart);
            m_measured.store(false);
            m_switched.store(false);
            m_joined.store(false);
            m_measurement = std::thread(&CWin32Clock::MeasureFrequency, this);
        } else {
            MeasureFrequency();
        }
        return;
    }
    LARGE_INTEGER frequency {};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        throw Morvane::CException("Win32 clock initialization failed.");
    m_frequency = double(frequency.QuadPart);
}

CWin32Clock::~CWin32Clock()
{
    AwaitFrequency();
}

void CWin32Clock::MeasureFrequency()
{
    CPUSpeed speed;
    MeasureCPUSpeed(&speed);
    m_cycles = speed.cycles;
    m_microseconds = speed.microseconds;
    m_mhz = speed.mhz;
    m_reportedMHz = speed.reportedMHz;
    m_frequency = double(speed.mhz) * 1000000.0;
    m_measured.store(true, std::memory_order_release);
}

void CWin32Clock::AwaitFrequency() const
{
    if (m_joined.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_joinLock);
    if (m_measurement.joinable())
        m_measurement.join();
    m_joined.store(true, std::memory_order_release);
}

double CWin32Clock::Frequency() const
{
    AwaitFrequency();
    return m_frequency;
}

CPUSpeed CWin32Clock::Speed() const
{
    AwaitFrequency();
    return CPUSpeed { m_cycles, m_microseconds, m_mhz, m_reportedMHz };
}

double CWin32Clock::CounterSeconds() const
{
    LARGE_INTEGER value {};
    QueryPerformanceCounter(&value);
    return double(uint64_t(value.QuadPart)) / m_counterFrequency;
}

// Until the measurement is over the clock reads the performance counter; the
// first reading after it takes the offset that makes the time-stamp counter's
// seconds go on from there. Readings and the change are serialised, so the time
// never goes back, whichever thread reads it.
double CWin32Clock::NowWhileMeasuring() const
{
    if (m_counterFrequency <= 0.0)
        AwaitFrequency();
    std::lock_guard<std::mutex> lock(m_switchLock);
    if (!m_switched.load(std::memory_order_relaxed)) {
        if (!m_measured.load(std::memory_order_acquire))
            return CounterSeconds();
        double reached = m_counterFrequency > 0.0 ? CounterSeconds() : 0.0;
        uint64_t count = OsReadTimeStampCounter();
        m_offset = m_counterFrequency > 0.0 ? reached - double(count) / m_frequency : 0.0;
        m_switched.store(true, std::memory_order_release);
        return double(count) / m_frequency + m_offset;
    }
    return double(OsReadTimeStampCounter()) / m_frequency + m_offset;
}

double CWin32Clock::Now() const
{
    if (!m_usesTimeStampCounter) {
        LARGE_INTEGER value {};
        QueryPerformanceCounter(&value);
        return double(uint64_t(value.QuadPart)) / m_frequency;
    }
    if (!m_switched.load(std::memory_order_acquire))
        return NowWhileMeasuring();
    return double(OsReadTimeStampCounter()) / m_frequency + m_offset;
}

CWin32Clock& CWin32Clock::Global()
{
    static std::mutex lock;
    // The system's clock lives as long as the process: its measurement is not
    // waited for when the process ends.
    static CWin32Clock* system = nullptr;
    // Clocks of the time sources installed since (tests), kept: a caller may still
    // hold a reference to one.
    static std::vector<std::unique_ptr<CWin32Clock>> replaced;
    static CWin32Clock* current = nullptr;
    static ULONGLONG builtFor = 0;
    std::lock_guard<std::mutex> hold(lock);
    ULONGLONG changes = OsTimeSourceChanges();
    if (!current || changes != builtFor) {
        if (!OsTimeSource()) {
            if (!system)
                system = new CWin32Clock(true);
            current = system;
        } else {
            replaced.push_back(std::make_unique<CWin32Clock>());
            current = replaced.back().get();
        }
        builtFor = changes;
    }
    return *current;
}

// --- Processor identification -----------------------------------------------------

uint32_t CPUFeatures = 1;
uint32_t CPUModel = 0;

namespace {

bool g_probeDone = false;

const char* const g_cpuNames[] = {
    "Unknown",
    "Intel 8086",
    "Intel 80286",
    "Intel 80386",
    "Intel 80486",
    "Intel Pentium",
    "Intel Pentium MMX",
    "Intel Pentium Pro",
    "Intel Pentium II",
    "Intel Pentium III",
    "Intel Pentium IV",
    "Intel Pentium Pro+",
    "AMD 486/5X86",
    "AMD K5 Model 0",
    "AMD K5 Model 1",
    "AMD K5 Model 2",
    "AMD K5 Model 3",
    "AMD K6 Model 6",
    "AMD K6 Model 7",
    "AMD K6-2 Model 8",
    "AMD K6-III Model 9",
    "AMD K7 Model 1",
    "Cyrix 6x86",
    "Cyrix MediaGX",
    "Cyrix 6x86MX / M II",
    "Cyrix GXm",
};
constexpr uint32_t g_cpuNameCount = sizeof g_cpuNames / sizeof g_cpuNames[0];

struct SignatureCode {
    uint16_t signature;
    uint32_t code;
};

const SignatureCode g_cyrixCodes[] = { { 0x520, 22 }, { 0x440, 23 }, { 0x600, 24 }, { 0x540, 25 } };
const SignatureCode g_amdCodes[] = { { 0x400, 12 }, { 0x500, 13 }, { 0x510, 14 }, { 0x520, 15 },
    { 0x530, 16 }, { 0x560, 17 }, { 0x570, 18 }, { 0x580, 19 }, { 0x590, 20 }, { 0x610, 21 } };

template <size_t N> uint32_t CodeOfSignature(const SignatureCode (&table)[N], uint16_t signature)
{
    for (const SignatureCode& row : table) {
        if (row.signature == (signature & 0xFF0))
            return row.code;
    }
    return 0;
}

// Intel model codes by family; families past a table take its last code.
const uint32_t g_intelWithoutMMX[] = { 1, 1, 2, 3, 4, 5, 7, 11 };
const uint32_t g_intelMMXWithoutSSE[] = { 1, 1, 2, 3, 4, 6, 8, 9, 10 };

template <size_t N> uint32_t CodeOfFamily(const uint32_t (&table)[N], uint32_t family)
{
    return table[family < N ? family : N - 1];
}

// Whether the last three estimates lie within 1 MHz of their mean.
bool EstimatesAgree(const uint64_t (&estimates)[3])
{
    int64_t sum = int64_t(estimates[0] + estimates[1] + estimates[2]);
    for (uint64_t e : estimates) {
        if (std::llabs(3 * int64_t(e) - sum) > 3)
            return false;
    }
    return true;
}

} // namespace

bool HasCPUID()
{
    return OsHasCpuid();
}

int32_t GetCPUVendor()
{
    OsCpuidRegs regs = OsCpuid(0);
    char vendor[13];
    memcpy(vendor, &regs.ebx, 4);
    memcpy(vendor + 4, &regs.edx, 4);
    memcpy(vendor + 8, &regs.ecx, 4);
    vendor[12] = '\0';
    if (strcmp(vendor, "GenuineIntel") == 0)
        return CPU_VENDOR_INTEL;
    if (strcmp(vendor, "CyrixInstead") == 0)
        return CPU_VENDOR_CYRIX;
    if (strcmp(vendor, "AuthenticAMD") == 0)
        return CPU_VENDOR_AMD;
    return -1;
}

uint16_t GetCPUSignature()
{
    return uint16_t(OsCpuid(1).eax & 0xFFFF);
}

uint32_t GetCPUFeatures()
{
    uint32_t features;
    if (GetCPUVendor() == CPU_VENDOR_AMD)
        features = OsCpuid(0x80000001u).edx;
    else
        features = OsCpuid(1).edx & ~0x80000000u;
    if (features & CPU_FEATURE_SSE)
        features |= CPU_FEATURE_MMXEXT;
    return features;
}

namespace {

// The first reading of the millisecond clock at least `span` ms after `from`
// that is a tick edge: the thread sleeps `sleep` ms of the span (the counters
// do not need it to spin), then watches the clock for the next tick.
DWORD WaitForTick(DWORD from, DWORD span, DWORD sleep)
{
    Sleep(sleep);
    DWORD woke = timeGetTime();
    DWORD t;
    do
        t = timeGetTime();
    while (DWORD(t - from) < span || t == woke);
    return t;
}

} // namespace

CPUSpeed* MeasureCPUSpeed(CPUSpeed* result)
{
    uint64_t totalCycles = 0, totalMicroseconds = 0;
    uint64_t estimates[3] = { 0, 0, 0 };
    int windows = 0;
    for (;;) {
        estimates[0] = estimates[1];
        estimates[1] = estimates[2];
        ++windows;

        DWORD t0 = timeGetTime();
        int oldPriority = GetThreadPriority(GetCurrentThread());
        bool raised = oldPriority != THREAD_PRIORITY_ERROR_RETURN;
        if (raised)
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        DWORD t1 = WaitForTick(t0, 3, 2);
        uint64_t c1 = OsReadTimeStampCounter();
        DWORD t2 = WaitForTick(t1, 60, 57);
        uint64_t c2 = OsReadTimeStampCounter();
        if (raised)
            SetThreadPriority(GetCurrentThread(), oldPriority);

        uint64_t cycles = c2 - c1;
        uint64_t microseconds = uint64_t(DWORD(t2 - t1)) * 1000;
        totalCycles += cycles;
        totalMicroseconds += microseconds;
        // Rounded to the nearest; an exact half stays below.
        estimates[2] = cycles / microseconds + ((cycles % microseconds) > microseconds / 2 ? 1 : 0);

        if (windows >= 3 && (windows >= 20 || EstimatesAgree(estimates)))
            break;
    }

    uint64_t mhz = totalCycles / totalMicroseconds;
    uint64_t tenths = 10 * totalCycles / totalMicroseconds;
    uint64_t hundredths = 100 * totalCycles / totalMicroseconds - 10 * tenths;
    if (hundredths >= 6)
        ++tenths;
    uint64_t reported = tenths - 10 * mhz >= 6 ? mhz + 1 : mhz;

    result->cycles = totalCycles;
    result->microseconds = totalMicroseconds;
    result->mhz = uint32_t(mhz);
    result->reportedMHz = uint32_t(reported);
    return result;
}

uint32_t GetCPUSpeedMHz()
{
    // The replay clock has no time-stamp counter: its processor's speed is a fixed
    // one, so that what scales with it (the menu's steps) is alike on every machine.
    if (OsReplayClockOn())
        return kReplayClockMHz;
    if (!HasTimeStampCounter())
        return 0;
    // The clock measured the same counter with the same routine: one
    // measurement a process.
    return CWin32Clock::Global().Speed().reportedMHz;
}

std::string GetCPUName()
{
    if (!HasCPUID())
        return std::string();
    return CPUModel < g_cpuNameCount ? g_cpuNames[CPUModel] : "Unknown";
}

void ProbeCPU()
{
    if (g_probeDone)
        return;
    g_probeDone = true;
    if (!HasCPUID()) {
        CPUModel = 0;
        CPUFeatures = 1;
        return;
    }
    uint16_t signature = GetCPUSignature();
    switch (GetCPUVendor()) {
    case CPU_VENDOR_INTEL: {
        uint32_t family = (signature >> 8) & 0xFF;
        uint32_t features = GetCPUFeatures();
        if (!(features & CPU_FEATURE_MMX)) {
            CPUModel = CodeOfFamily(g_intelWithoutMMX, family);
        } else if (!(features & CPU_FEATURE_SSE)) {
            CPUModel = CodeOfFamily(g_intelMMXWithoutSSE, family);
        } else if ((signature & 0xFF0) == 0x670 && (signature & 0xF) < 2) {
            // Early Pentium III steppings: SSE is not to be trusted.
            CPUModel = 8;
            features &= ~(CPU_FEATURE_MMXEXT | CPU_FEATURE_SSE);
        } else {
            CPUModel = (features & CPU_FEATURE_SSE2) ? 10 : 9;
            if (!OsSseExecutes()) {
                // The operating system does not support SSE.
                CPUModel = 8;
                features &= ~(CPU_FEATURE_MMXEXT | CPU_FEATURE_SSE | CPU_FEATURE_SSE2);
            }
        }
        CPUFeatures = features;
        break;
    }
    case CPU_VENDOR_CYRIX:
        CPUModel = CodeOfSignature(g_cyrixCodes, signature);
        CPUFeatures = GetCPUFeatures();
        break;
    case CPU_VENDOR_AMD:
        CPUModel = CodeOfSignature(g_amdCodes, signature);
        CPUFeatures = GetCPUFeatures();
        break;
    default:
        CPUModel = 0;
        CPUFeatures = 1;
        break;
    }
}

void ResetCPUProbe()
{
    g_probeDone = false;
    CPUFeatures = 1;
    CPUModel = 0;
}

namespace {
// The probe runs with the static initialisers, before the program entry.
struct ProbeAtStartup {
    ProbeAtStartup() { ProbeCPU(); }
} g_probeAtStartup;
} // namespace
