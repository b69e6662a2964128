// The replay clock: time moves by its steps and by its driver's waits only, and
// the threads it counts have done what was due before a step returns, however
// long their work takes in real time.
#include "kit/eventually.h"
#include "os/kernel.h"
#include "os/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

class ReplayClockThreadTest : public ::testing::Test {
protected:
    void SetUp() override { OsStartReplayClock(40); }
    void TearDown() override { OsResetReplayClock(); }
};

std::atomic<int> g_ticks { 0 };
std::atomic<ULONGLONG> g_heard { 0 };

TEST_F(ReplayClockThreadTest, StepsMoveTheTimeAndTheCountersAndAreHeard)
{
    OsAddReplayListener([] { g_heard = OsReplayMilliseconds(); });
    const DWORD start = timeGetTime();
    LARGE_INTEGER frequency {}, before {}, after {};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    for (int i = 0; i < 3; ++i)
        OsStepReplayClock();
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    EXPECT_EQ(timeGetTime() - start, 120u);
    EXPECT_EQ(after.QuadPart - before.QuadPart, 120 * frequency.QuadPart / 1000);
    EXPECT_EQ(OsReplayMilliseconds(), 120u);
    EXPECT_EQ(g_heard.load(), 120u);
    EXPECT_TRUE(OsReplayClockOn());
}

// The date is the clock's own: 1 January 2000 at midnight when it starts (a
// Saturday), then as far on as the clock went, at any time of the wall clock;
// stopped, it stands.
TEST_F(ReplayClockThreadTest, TheDateStartsAtItsFixedStartAndMovesWithTheClock)
{
    auto date = [] {
        SYSTEMTIME now {};
        GetLocalTime(&now);
        char text[64];
        snprintf(text, sizeof text, "%04d-%02d-%02d %d %02d:%02d:%02d.%03d", now.wYear, now.wMonth, now.wDay,
            now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
        return std::string(text);
    };
    EXPECT_EQ(date(), "2000-01-01 6 00:00:00.000");
    EXPECT_EQ(OsCalendarSeconds(), 946684800);
    OsStepReplayClock();
    EXPECT_EQ(date(), "2000-01-01 6 00:00:00.040");
    // Started again with steps of 1 h 2 min 3.456 s: 24 of them are a day and 49 min 22.944 s.
    OsStartReplayClock(3723456);
    EXPECT_EQ(date(), "2000-01-01 6 00:00:00.000");
    OsStepReplayClock();
    EXPECT_EQ(date(), "2000-01-01 6 01:02:03.456");
    for (int i = 1; i < 24; ++i)
        OsStepReplayClock();
    EXPECT_EQ(date(), "2000-01-02 0 00:49:22.944");
    EXPECT_EQ(OsCalendarSeconds(), 946684800 + 86400 + 49 * 60 + 22);
    OsStopReplayClock();
    EXPECT_EQ(date(), "2000-01-02 0 00:49:22.944");
}

// Ticks of 10 ms whose work takes real time (as on a loaded machine): when a
// step of 40 ms returns, exactly its four ticks have run.
TEST_F(ReplayClockThreadTest, ATimersTicksDueByAStepHaveRunWhenItReturns)
{
    g_ticks = 0;
    UINT id = timeSetEvent(10, 0, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++g_ticks;
    }, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    for (int step = 1; step <= 5; ++step) {
        OsStepReplayClock();
        EXPECT_EQ(g_ticks.load(), 4 * step) << "after step " << step;
    }
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
}

// A chain of threads (a timer's tick wakes a thread that works and answers)
// has run to its end when the step returns.
TEST_F(ReplayClockThreadTest, AChainOfThreadsHasAnsweredWhenTheStepReturns)
{
    static HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    static std::atomic<int> answers { 0 };
    static std::atomic<bool> stop { false };
    answers = 0;
    stop = false;
    HANDLE worker = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
        while (WaitForSingleObject(wake, INFINITE) == WAIT_OBJECT_0 && !stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            ++answers;
        }
        return 0;
    }, nullptr, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    UINT id = timeSetEvent(40, 0, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { SetEvent(wake); }, 0,
                           TIME_PERIODIC);
    for (int step = 1; step <= 4; ++step) {
        OsStepReplayClock();
        EXPECT_EQ(answers.load(), step);
    }
    timeKillEvent(id);
    stop = true;
    SetEvent(wake);
    EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
}

// The driver's waits move the clock: to the time-out when nothing answers, to
// the time another thread answers at, by a Sleep's length.
TEST_F(ReplayClockThreadTest, TheDriversWaitsMoveTheClockToWhatEndsThem)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD start = timeGetTime();
    EXPECT_EQ(WaitForSingleObject(event, 100), WAIT_TIMEOUT);
    EXPECT_EQ(timeGetTime() - start, 100u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(timeGetTime() - start, 100u);

    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID e) -> DWORD {
        Sleep(70);
        SetEvent(static_cast<HANDLE>(e));
        return 0;
    }, event, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    start = timeGetTime();
    EXPECT_EQ(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(timeGetTime() - start, 70u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);

    start = timeGetTime();
    Sleep(25);
    EXPECT_EQ(timeGetTime() - start, 25u);
    CloseHandle(thread);
    CloseHandle(event);
}

// While the program is away the clock is held: a Sleep of the driver reads the
// display's events (the pump) and moves it not, so no timer ticks and nothing is
// mixed (no listener hears a move); a present still steps it, and once the
// program is back a Sleep moves it again.
TEST_F(ReplayClockThreadTest, HeldWhileTheProgramIsAwayOnlyAPresentMovesIt)
{
    static std::atomic<int> pumped { 0 }, moves { 0 };
    pumped = 0;
    moves = 0;
    g_ticks = 0;
    OsAddReplayListener([] { ++moves; });
    UINT id = timeSetEvent(10, 0, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { ++g_ticks; }, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    OsSettleReplayClock();
    OsHoldReplayClock([] { ++pumped; });
    EXPECT_TRUE(OsReplayClockHeld());
    for (int i = 0; i < 3; ++i)
        Sleep(500);
    EXPECT_EQ(OsReplayMilliseconds(), 0u);
    EXPECT_EQ(pumped.load(), 3);
    EXPECT_EQ(moves.load(), 0);
    EXPECT_EQ(g_ticks.load(), 0);
    OsStepReplayClock();
    EXPECT_EQ(OsReplayMilliseconds(), 40u);
    EXPECT_EQ(g_ticks.load(), 4);
    OsHoldReplayClock(nullptr);
    EXPECT_FALSE(OsReplayClockHeld());
    Sleep(20);
    EXPECT_EQ(OsReplayMilliseconds(), 60u);
    EXPECT_EQ(g_ticks.load(), 6);
    EXPECT_EQ(pumped.load(), 3);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
}

// Stopped, the clock stands and a thread's time-out ends on the wall clock:
// nothing waits for a clock that no longer moves.
TEST_F(ReplayClockThreadTest, AfterTheStopTimeOutsEndOnTheWallClock)
{
    static HANDLE never = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    static std::atomic<DWORD> result { 0 };
    result = 0;
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
        result = WaitForSingleObject(never, 50);
        return 0;
    }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    OsSettleReplayClock(); // the thread waits on the clock
    const DWORD stood = timeGetTime();
    OsStopReplayClock();
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(result.load(), DWORD(WAIT_TIMEOUT));
    OsStepReplayClock();
    EXPECT_EQ(timeGetTime(), stood);
    CloseHandle(thread);
}

} // namespace
