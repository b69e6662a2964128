#include "os/cpu.h"
#include "os/debugout.h"
#include "os/entry.h"
#include "os/kernel.h"

#include "kit/fake_time.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// --- Entry ----------------------------------------------------------------------

TEST(Entry, BuildsTheCommandLineFromArguments)
{
    struct Case {
        std::vector<const char*> argv;
        const char* line;
    };
    const Case cases[] = {
        { { "/opt/game/morvane" }, "/opt/game/morvane" },
        { { "/opt/my game/morvane", "-w", "" }, "\"/opt/my game/morvane\" -w \"\"" },
        { { "a", "b\tc", "say \"hi\"" }, "a \"b\tc\" \"say hi\"" },
        { {}, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsBuildCommandLine(int(c.argv.size()), c.argv.data()), c.line);
}

std::string g_seenLine;
HINSTANCE g_seenInstance;
int g_seenShow;
int FakeWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    g_seenLine = commandLine;
    g_seenInstance = instance;
    g_seenShow = previous ? -1 : showCommand;
    return 42;
}

TEST(Entry, CallsWinMainWithTheLineAfterTheProgramName)
{
    const char* quoted[] = { "/opt/my game/morvane", "x", "y z" };
    EXPECT_EQ(OsRunWinMain(3, quoted, FakeWinMain), 42);
    EXPECT_EQ(g_seenLine, "x \"y z\"");
    EXPECT_STREQ(GetCommandLineA(), "\"/opt/my game/morvane\" x \"y z\"");
    EXPECT_EQ(g_seenInstance, OsGetInstance());
    EXPECT_NE(g_seenInstance, nullptr);
    EXPECT_EQ(g_seenShow, SW_SHOWDEFAULT);

    const char* plain[] = { "morvane" };
    OsRunWinMain(1, plain, FakeWinMain);
    EXPECT_EQ(g_seenLine, "");
    OsSetCommandLine(nullptr);
    EXPECT_STREQ(GetCommandLineA(), "");
}

// --- Module path ----------------------------------------------------------------

TEST(ModuleFileName, RealPathAndOverride)
{
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(strlen(path), n);
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(std::string(path).find("morvane_tests_os"), std::string::npos);

    OsSetModuleFileName("/games/demo/morvane");
    n = GetModuleFileNameA(nullptr, path, sizeof path);
    EXPECT_EQ(n, 19u);
    EXPECT_STREQ(path, "/games/demo/morvane");

    // Too small: cut and terminated, the result is the size.
    char small[8];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 8u);
    EXPECT_STREQ(small, "/games/");
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, 0), 0u);
    OsSetModuleFileName(nullptr);
}

// --- Environment ----------------------------------------------------------------

TEST(Environment, WindowsSemantics)
{
    ASSERT_TRUE(SetEnvironmentVariableA("MORVANE_OS_TEST", "hello"));
    char buffer[16];
    EXPECT_EQ(GetEnvironmentVariableA("MORVANE_OS_TEST", buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(GetEnvironmentVariableA("MORVANE_OS_TEST", buffer, 5), 6u); // the size needed
    EXPECT_EQ(GetEnvironmentVariableA("MORVANE_OS_TEST", nullptr, 0), 6u);
    ASSERT_TRUE(SetEnvironmentVariableA("MORVANE_OS_TEST", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("MORVANE_OS_TEST", buffer, sizeof buffer), 0u);
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
    EXPECT_FALSE(SetEnvironmentVariableA("", "x"));
}

// --- Time -------------------------------------------------------------------------

using kit::FakeTime;

TEST(Time, InjectedSourceDrivesEveryCall)
{
    FakeTime fake;
    COsTimeSource* previous = OsSetTimeSource(&fake);
    EXPECT_EQ(timeGetTime(), 100u);
    Sleep(1000); // no real wait
    EXPECT_EQ(timeGetTime(), 1100u);
    LARGE_INTEGER value;
    ASSERT_TRUE(QueryPerformanceFrequency(&value));
    EXPECT_EQ(value.QuadPart, 1000);
    ASSERT_TRUE(QueryPerformanceCounter(&value));
    EXPECT_EQ(value.QuadPart, 1100);
    fake.m_hasCounter = false;
    EXPECT_FALSE(QueryPerformanceFrequency(&value));
    EXPECT_EQ(OsSetTimeSource(previous), &fake);
}

TEST(Time, SystemCountersMove)
{
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1000000000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_LE(a.QuadPart, b.QuadPart);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    Sleep(0);
}

TEST(Threads, PriorityIsKeptPerThread)
{
    HANDLE self = GetCurrentThread();
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
}

// --- Exit ---------------------------------------------------------------------------

struct Exited {
    int code;
};
void ThrowExit(int code)
{
    throw Exited { code };
}

TEST(Exit, HandlerSeesTheCode)
{
    OsExitHandler previous = OsSetExitHandler(ThrowExit);
    try {
        OsExit(3);
    } catch (const Exited& e) {
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_EQ(OsSetExitHandler(previous), ThrowExit);
}

// --- Debugger output ---------------------------------------------------------------

std::string g_sinkText;
void Sink(const char* text)
{
    g_sinkText += text;
}

TEST(DebugOutput, GoesToTheSink)
{
    {
        COsDebugCapture capture;
        OutputDebugStringA("one\n");
        OutputDebugStringA(nullptr);
        OutputDebugStringA("two");
        EXPECT_EQ(capture.Text(), "one\ntwo");
        capture.Clear();
        EXPECT_EQ(capture.Text(), "");
    }
    OsDebugSink previous = OsSetDebugSink(Sink);
    OutputDebugStringA("three");
    EXPECT_EQ(OsSetDebugSink(previous), Sink);
    EXPECT_EQ(g_sinkText, "three");
}

// --- Processor ------------------------------------------------------------------------

TEST(Cpu, RealProcessor)
{
    ASSERT_TRUE(OsHasCpuid());
    OsCpuidRegs leaf0 = OsCpuid(0);
    EXPECT_GE(leaf0.eax, 1u);
    EXPECT_NE(OsCpuid(1).edx & 0x10, 0u); // every x86-64 processor has the time-stamp counter
    uint64_t a = OsReadTimeStampCounter();
    uint64_t b = OsReadTimeStampCounter();
    EXPECT_GT(b, a);
    EXPECT_TRUE(OsSseExecutes());
}

TEST(Cpu, OverrideReportsWhatTheTestSays)
{
    OsCpuOverride cpu;
    cpu.SetVendor("AuthenticAMD", 1);
    cpu.SetSignature(0x0580, 0x00800010);
    cpu.SetExtendedFeatures(0x80800010u);
    cpu.sseExecutes = false;
    const OsCpuOverride* previous = OsSetCpuOverride(&cpu);
    OsCpuidRegs leaf0 = OsCpuid(0);
    char vendor[13] = {};
    memcpy(vendor, &leaf0.ebx, 4);
    memcpy(vendor + 4, &leaf0.edx, 4);
    memcpy(vendor + 8, &leaf0.ecx, 4);
    EXPECT_STREQ(vendor, "AuthenticAMD");
    EXPECT_EQ(OsCpuid(1).eax, 0x0580u);
    EXPECT_EQ(OsCpuid(0x80000001u).edx, 0x80800010u);
    EXPECT_EQ(OsCpuid(7).edx, 0u);
    EXPECT_FALSE(OsSseExecutes());
    cpu.hasCpuid = false;
    EXPECT_FALSE(OsHasCpuid());
    EXPECT_EQ(OsCpuid(1).eax, 0u);
    EXPECT_EQ(OsSetCpuOverride(previous), &cpu);
}

} // namespace
