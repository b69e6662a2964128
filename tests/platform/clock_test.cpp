#include "os/cpu.h"
#include "os/kernel.h"
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "kit/eventually.h"
#include "kit/fake_time.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The time source for the speed measurement: the millisecond clock advances by
// one at each reading, and the time-stamp counter advances between the two
// readings of a window by the next entry of `windowCycles` (the last entry
// repeats). Installed while it lives; it notes the highest thread priority seen
// at a reading of the time-stamp counter.
class FakeCounters : public kit::FakeTime {
public:
    explicit FakeCounters(std::vector<uint64_t> windowCycles, DWORD startMs = 1000)
        : kit::FakeTime(startMs)
        , m_windowCycles(std::move(windowCycles))
        , m_use(*this)
    {
        m_msPerRead = 1;
        m_hasTsc = true;
        m_hasCounter = false;
    }
    ~FakeCounters() override { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL); }
    ULONGLONG TimeStampCounter() override
    {
        if (m_measuring) {
            m_maxPriority = std::max(m_maxPriority, GetThreadPriority(GetCurrentThread()));
            if (m_reads++ % 2 == 1) {
                size_t i = m_windows < m_windowCycles.size() ? m_windows : m_windowCycles.size() - 1;
                m_tsc += m_windowCycles[i];
                ++m_windows;
            } else {
                m_tsc += 12345; // between windows
            }
        }
        return m_tsc;
    }

    void Sleep(DWORD ms) override
    {
        m_slept += ms;
        kit::FakeTime::Sleep(ms);
    }

    std::vector<uint64_t> m_windowCycles;
    DWORD m_slept = 0;
    unsigned m_reads = 0;
    size_t m_windows = 0;
    bool m_measuring = true;
    int m_maxPriority = INT_MIN;
    kit::UseFakeTime m_use;
};

// Cycles of a 60 ms window at `mhz`.
uint64_t Window(uint64_t mhz)
{
    return mhz * 60000;
}

TEST(CPUSpeed, StopsWhenThreeEstimatesAgree)
{
    FakeCounters counters({ Window(733), Window(734), Window(733) });
    CPUSpeed speed;
    MeasureCPUSpeed(&speed);
    EXPECT_EQ(counters.m_windows, 3u);
    EXPECT_EQ(speed.microseconds, 180000u);
    EXPECT_EQ(speed.mhz, 733u);
}

// The thread sleeps through most of each window instead of spinning on the clock.
TEST(CPUSpeed, SleepsThroughMostOfEachWindow)
{
    FakeCounters counters({ Window(733) });
    CPUSpeed speed;
    MeasureCPUSpeed(&speed);
    EXPECT_EQ(counters.m_windows, 3u);
    EXPECT_GE(counters.m_slept, 3u * (2u + 57u));
    EXPECT_EQ(speed.microseconds, 180000u);
}

TEST(CPUSpeed, GoesOnWhileEstimatesDisagree)
{
    FakeCounters counters({ Window(700), Window(734), Window(733), Window(733) });
    CPUSpeed speed;
    MeasureCPUSpeed(&speed);
    EXPECT_EQ(counters.m_windows, 4u); // 734, 733, 733 agree
}

TEST(CPUSpeed, StopsAfterTwentyWindows)
{
    std::vector<uint64_t> windows;
    for (int i = 0; i < 30; ++i)
        windows.push_back(Window(i % 2 ? 700 : 800));
    FakeCounters counters(windows);
    CPUSpeed speed;
    MeasureCPUSpeed(&speed);
    EXPECT_EQ(counters.m_windows, 20u);
    EXPECT_EQ(speed.microseconds, 20u * 60000u);
    EXPECT_EQ(speed.mhz, 750u);
}

TEST(CPUSpeed, ReportedMHzRoundsFromTheTenths)
{
    struct Case {
        uint64_t totalCycles;
        uint32_t mhz, reported;
    };
    const Case cases[] = {
        { 132000000, 733, 733 }, // 733.33
        { 132108000, 733, 734 }, // 733.93
        { 132090000, 733, 734 }, // 733.833: tenths digit 8
        { 132072000, 733, 734 }, // 733.733
        { 132018000, 733, 733 }, // 733.433
        { 132040800, 733, 734 }, // 733.56: the hundredths lift the tenths to 6
        { 132039000, 733, 733 }, // 733.55: they do not
        { 131982000, 733, 733 }, // 733.23
    };
    for (const Case& c : cases) {
        FakeCounters counters({ c.totalCycles / 3 });
        CPUSpeed speed;
        MeasureCPUSpeed(&speed);
        ASSERT_EQ(speed.cycles, c.totalCycles);
        EXPECT_EQ(speed.mhz, c.mhz) << c.totalCycles;
        EXPECT_EQ(speed.reportedMHz, c.reported) << c.totalCycles;
    }
}

TEST(CPUSpeed, CountsPastThirtyTwoBitsOnFastProcessors)
{
    // Twenty windows at about 5 GHz: the total is far beyond 2^32 cycles.
    std::vector<uint64_t> windows;
    for (int i = 0; i < 20; ++i)
        windows.push_back(Window(i % 2 ? 4990 : 5010));
    FakeCounters counters(windows, 0xFFFFFF00u); // the millisecond clock wraps on the way
    CPUSpeed speed;
    MeasureCPUSpeed(&speed);
    EXPECT_EQ(speed.cycles, 10ull * (Window(4990) + Window(5010)));
    EXPECT_EQ(speed.mhz, 5000u);
    EXPECT_EQ(speed.reportedMHz, 5000u);
}

TEST(CPUSpeed, RaisesThePriorityForEachWindowAndRestoresIt)
{
    FakeCounters counters({ Window(733) });
    SetThreadPriority(GetCurrentThread(), 2);
    CPUSpeed speed;
    MeasureCPUSpeed(&speed);
    EXPECT_EQ(counters.m_maxPriority, THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 2);
}

TEST(Win32Clock, RunsOnTheTimeStampCounterAtTheMeasuredFrequency)
{
    FakeCounters counters({ Window(4500) });
    CWin32Clock clock;
    counters.m_measuring = false;
    EXPECT_TRUE(clock.UsesTimeStampCounter());
    EXPECT_DOUBLE_EQ(clock.Frequency(), 4.5e9); // beyond 32 bits
    counters.m_tsc = 45000000000ull; // beyond 32 bits
    EXPECT_DOUBLE_EQ(clock.Now(), 10.0);
    counters.m_tsc += 4500000;
    EXPECT_NEAR(clock.Now(), 10.001, 1e-9);
}

TEST(Win32ClockThread, WithoutPerformanceCounterWaitsForTheFrequencyAtItsFirstUse)
{
    FakeCounters counters({ Window(4500) });
    CWin32Clock clock(true);
    EXPECT_TRUE(clock.UsesTimeStampCounter()); // known at once
    EXPECT_DOUBLE_EQ(clock.Frequency(), 4.5e9);
    counters.m_measuring = false;
    counters.m_tsc = 45000000000ull;
    EXPECT_DOUBLE_EQ(clock.Now(), 10.0); // on the counter's origin

    FakeCounters unused({ Window(733) });
    {
        CWin32Clock dropped(true); // destroyed before any use: waits for its thread
    }
}

// Lets a held measurement go when a test ends early, before its clock waits for it.
struct LetGo {
    ~LetGo();
    class HeldMeasurement& time;
};

// A time source whose millisecond clock holds the speed measurement at its first
// reading until the test lets it go, with a performance counter at 1 MHz that the
// test sets. Every field is read by the measuring thread and the test's.
class HeldMeasurement : public COsTimeSource {
public:
    HeldMeasurement() : m_previous(OsSetTimeSource(this)) { }
    ~HeldMeasurement() override
    {
        Release();
        OsSetTimeSource(m_previous);
    }
    DWORD Milliseconds() override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Bounded: held past the test kit's patience, the measurement goes on
        // (the test fails on its expectations, not by hanging).
        if (!m_released.wait_for(lock, kit::kPatience, [this] { return m_go; }))
            m_go = true;
        return m_ms++;
    }
    bool PerformanceFrequency(ULONGLONG* f) override
    {
        *f = 1000000;
        return true;
    }
    bool PerformanceCounter(ULONGLONG* c) override
    {
        *c = m_counter.load();
        return true;
    }
    void Sleep(DWORD) override { }
    bool HasTimeStampCounter() override { return true; }
    // 4,500 cycles a millisecond while the measurement reads it (one millisecond
    // goes by at each reading of the millisecond clock), then what the test sets.
    ULONGLONG TimeStampCounter() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_measuring ? ULONGLONG(m_ms) * 4500000ull : m_tsc.load();
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_go = true;
        m_released.notify_all();
    }
    // From here the time-stamp counter is m_tsc, at `tsc`, or where the
    // measurement left it.
    void StopMeasuring(ULONGLONG tsc)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_measuring = false;
        m_tsc = tsc;
    }
    void StopMeasuring()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_measuring = false;
        m_tsc = ULONGLONG(m_ms) * 4500000ull;
    }

    std::atomic<ULONGLONG> m_counter { 0 };
    std::atomic<ULONGLONG> m_tsc { 0 };

private:
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_go = false;
    bool m_measuring = true;
    DWORD m_ms = 1000;
    COsTimeSource* m_previous;
};

LetGo::~LetGo()
{
    time.Release();
}

TEST(Win32ClockThread, RunsOnThePerformanceCounterUntilMeasuredThenGoesOnFromThere)
{
    HeldMeasurement time;
    time.m_counter = 5000000;
    CWin32Clock clock(true);
    LetGo letGo { time };
    EXPECT_TRUE(clock.UsesTimeStampCounter());
    // The measurement is held: the clock reads the performance counter meanwhile.
    EXPECT_FALSE(clock.IsMeasured());
    EXPECT_DOUBLE_EQ(clock.Now(), 5.0);
    time.m_counter = 6250000;
    EXPECT_DOUBLE_EQ(clock.Now(), 6.25);

    time.Release();
    EXPECT_DOUBLE_EQ(clock.Frequency(), 4.5e9); // waits for the measurement
    EXPECT_TRUE(clock.IsMeasured());
    EXPECT_EQ(clock.Speed().mhz, 4500u);
    time.StopMeasuring(90000000000ull); // 20 s on the time-stamp counter
    // The first reading after the measurement goes on from the performance
    // counter's time; from then on the time-stamp counter moves the clock.
    EXPECT_DOUBLE_EQ(clock.Now(), 6.25);
    time.m_counter = 99000000; // no longer read
    time.m_tsc = 90000000000ull + 4500000; // one millisecond later
    EXPECT_NEAR(clock.Now(), 6.251, 1e-9);
}

TEST(Win32ClockThread, NeverGoesBackWhileThreadsReadItAcrossTheChange)
{
    HeldMeasurement time;
    time.m_counter = 1000000;
    CWin32Clock clock(true);
    LetGo letGo { time };
    std::atomic<bool> stop { false };
    auto reader = [&] {
        double last = 0.0;
        int backwards = 0;
        while (!stop) {
            double now = clock.Now();
            backwards += now < last;
            last = now;
        }
        return backwards;
    };
    int backwardsA = -1, backwardsB = -1;
    std::thread a([&] { backwardsA = reader(); });
    std::thread b([&] { backwardsB = reader(); });
    for (int i = 0; i < 1000; ++i)
        time.m_counter += 10;
    time.Release();
    clock.Frequency();
    time.StopMeasuring();
    for (int i = 0; i < 1000; ++i)
        time.m_tsc += 4500; // one microsecond a step
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(backwardsA, 0);
    EXPECT_EQ(backwardsB, 0);
}

TEST(Win32Clock, CPUSpeedIsTheClocksMeasurementTakenOnce)
{
    FakeCounters counters({ Window(733), Window(734), Window(733) });
    EXPECT_EQ(GetCPUSpeedMHz(), 733u); // the clock built for this time source measures
    EXPECT_EQ(counters.m_windows, 3u);
    EXPECT_EQ(GetCPUSpeedMHz(), 733u);
    EXPECT_EQ(counters.m_windows, 3u); // not measured again
    EXPECT_EQ(CWin32Clock::Global().Speed().reportedMHz, 733u);
}

TEST(Win32Clock, FallsBackOnThePerformanceCounter)
{
    FakeCounters counters({ 0 });
    counters.m_hasTsc = false;
    counters.m_hasCounter = true;
    counters.m_frequency = 3579545;
    CWin32Clock clock;
    EXPECT_FALSE(clock.UsesTimeStampCounter());
    counters.m_msPerRead = 0;
    counters.m_ms = 7000 * 1000;
    EXPECT_DOUBLE_EQ(clock.Now(), 7000.0);
    EXPECT_EQ(GetCPUSpeedMHz(), 0u);
}

TEST(Win32Clock, FailsWithoutAnyCounter)
{
    FakeCounters counters({ 0 });
    counters.m_hasTsc = false;
    try {
        CWin32Clock clock;
        FAIL() << "no exception";
    } catch (const Morvane::CException& e) {
        EXPECT_STREQ(e.what(), "Win32 clock initialization failed.");
    }
}

TEST(Win32Clock, SystemClockMoves)
{
    // The system's counters, on the performance counter to stay quick.
    OsCpuOverride cpu;
    cpu.hasCpuid = false; // so no time-stamp counter either
    OsSetCpuOverride(&cpu);
    CWin32Clock clock;
    OsSetCpuOverride(nullptr);
    double a = clock.Now();
    double b = clock.Now();
    EXPECT_LE(a, b);
    EXPECT_GT(a, 0.0);
}

// --- Processor identification ---------------------------------------------------

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetCPUProbe(); }
    void TearDown() override
    {
        OsSetCpuOverride(nullptr);
        ResetCPUProbe();
        ProbeCPU();
    }
    // The fixture keeps the processor that the probe sees until the test ends.
    void Probe(const OsCpuOverride& cpu)
    {
        m_cpu = cpu;
        OsSetCpuOverride(&m_cpu);
        ResetCPUProbe();
        ProbeCPU();
    }
    static OsCpuOverride Cpu(const char* vendor, uint32_t signature, uint32_t features)
    {
        OsCpuOverride cpu;
        cpu.SetVendor(vendor);
        cpu.SetSignature(signature, features);
        return cpu;
    }
    OsCpuOverride m_cpu;
};

constexpr uint32_t TSC = CPU_FEATURE_TSC, MMX = CPU_FEATURE_MMX, SSE = CPU_FEATURE_SSE,
                   SSE2 = CPU_FEATURE_SSE2;

TEST_F(ProbeTest, IntelModelsByFamily)
{
    struct Case {
        uint16_t signature;
        uint32_t features;
        uint32_t model;
        const char* name;
    };
    const Case cases[] = {
        { 0x0300, TSC, 3, "Intel 80386" },
        { 0x0400, 0, 4, "Intel 80486" },
        { 0x0520, TSC, 5, "Intel Pentium" },
        { 0x0610, TSC, 7, "Intel Pentium Pro" },
        { 0x0700, TSC, 11, "Intel Pentium Pro+" },
        { 0x0F00, TSC, 11, "Intel Pentium Pro+" }, // past the table: its last code
        { 0x0543, TSC | MMX, 6, "Intel Pentium MMX" },
        { 0x0633, TSC | MMX, 8, "Intel Pentium II" },
        { 0x0800, TSC | MMX, 10, "Intel Pentium IV" },
        { 0x0F00, TSC | MMX, 10, "Intel Pentium IV" },
        { 0x0672, TSC | MMX | SSE, 9, "Intel Pentium III" },
        { 0x0F12, TSC | MMX | SSE | SSE2, 10, "Intel Pentium IV" },
    };
    for (const Case& c : cases) {
        OsCpuOverride cpu = Cpu("GenuineIntel", c.signature, c.features);
        Probe(cpu);
        EXPECT_EQ(CPUModel, c.model) << std::hex << c.signature;
        EXPECT_EQ(GetCPUName(), c.name) << std::hex << c.signature;
    }
}

TEST_F(ProbeTest, IntelFeatureWordDropsBit31AndAddsBit22WithSSE)
{
    OsCpuOverride cpu = Cpu("GenuineIntel", 0x0F12, 0x80000000u | TSC | MMX | SSE | SSE2);
    Probe(cpu);
    EXPECT_EQ(CPUFeatures, TSC | MMX | SSE | SSE2 | CPU_FEATURE_MMXEXT);
    EXPECT_EQ(GetCPUSignature(), 0x0F12);
    EXPECT_EQ(GetCPUVendor(), CPU_VENDOR_INTEL);
}

TEST_F(ProbeTest, EarlyPentiumIIIIsAPentiumIIWithoutSSE)
{
    OsCpuOverride cpu = Cpu("GenuineIntel", 0x0671, TSC | MMX | SSE);
    Probe(cpu);
    EXPECT_EQ(CPUModel, 8u);
    EXPECT_EQ(GetCPUName(), "Intel Pentium II");
    EXPECT_EQ(CPUFeatures, TSC | MMX);
}

TEST_F(ProbeTest, SSERefusedByTheSystemIsDropped)
{
    OsCpuOverride cpu = Cpu("GenuineIntel", 0x0F12, TSC | MMX | SSE | SSE2);
    cpu.sseExecutes = false;
    Probe(cpu);
    EXPECT_EQ(CPUModel, 8u);
    EXPECT_EQ(CPUFeatures, TSC | MMX);
}

TEST_F(ProbeTest, AMDUsesTheExtendedFeatureWordAndKeeps3DNow)
{
    struct Case {
        uint16_t signature;
        uint32_t model;
    };
    const Case cases[]
        = { { 0x0400, 12 }, { 0x0500, 13 }, { 0x0511, 14 }, { 0x0520, 15 }, { 0x0535, 16 }, { 0x0560, 17 },
              { 0x0570, 18 }, { 0x058C, 19 }, { 0x0591, 20 }, { 0x0612, 21 }, { 0x0620, 0 }, { 0x0F00, 0 } };
    for (const Case& c : cases) {
        OsCpuOverride cpu = Cpu("AuthenticAMD", c.signature, TSC);
        cpu.SetExtendedFeatures(CPU_FEATURE_3DNOW | MMX | TSC);
        Probe(cpu);
        EXPECT_EQ(CPUModel, c.model) << std::hex << c.signature;
        EXPECT_EQ(CPUFeatures, CPU_FEATURE_3DNOW | MMX | TSC);
        if (c.model == 0) {
            EXPECT_EQ(GetCPUName(), "Unknown");
        }
    }
}

TEST_F(ProbeTest, CyrixModelsBySignature)
{
    struct Case {
        uint16_t signature;
        uint32_t model;
        const char* name;
    };
    const Case cases[] = { { 0x0521, 22, "Cyrix 6x86" }, { 0x0440, 23, "Cyrix MediaGX" },
        { 0x0601, 24, "Cyrix 6x86MX / M II" }, { 0x0540, 25, "Cyrix GXm" }, { 0x0500, 0, "Unknown" } };
    for (const Case& c : cases) {
        OsCpuOverride cpu = Cpu("CyrixInstead", c.signature, MMX);
        Probe(cpu);
        EXPECT_EQ(CPUModel, c.model);
        EXPECT_EQ(GetCPUName(), c.name);
        EXPECT_EQ(CPUFeatures, MMX);
    }
}

TEST_F(ProbeTest, OtherVendorsAndNoCPUID)
{
    OsCpuOverride other = Cpu("HygonGenuine", 0x0F00, TSC | MMX | SSE);
    Probe(other);
    EXPECT_EQ(GetCPUVendor(), -1);
    EXPECT_EQ(CPUModel, 0u);
    EXPECT_EQ(CPUFeatures, 1u);

    OsCpuOverride none;
    none.hasCpuid = false;
    Probe(none);
    EXPECT_FALSE(HasCPUID());
    EXPECT_EQ(CPUModel, 0u);
    EXPECT_EQ(CPUFeatures, 1u);
    EXPECT_EQ(GetCPUName(), "");
    EXPECT_EQ(GetCPUSpeedMHz(), 0u); // no measurement without CPUID
}

TEST_F(ProbeTest, ProbeRunsOnce)
{
    OsCpuOverride first = Cpu("GenuineIntel", 0x0520, TSC);
    Probe(first);
    OsCpuOverride second = Cpu("GenuineIntel", 0x0F12, TSC | MMX | SSE | SSE2);
    OsSetCpuOverride(&second);
    ProbeCPU();
    EXPECT_EQ(CPUModel, 5u);
}

TEST_F(ProbeTest, ModelCodeBeyondTheTableIsUnknown)
{
    CPUModel = 26;
    EXPECT_EQ(GetCPUName(), "Unknown");
}

} // namespace
