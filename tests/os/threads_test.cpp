// Events, semaphores, threads, waits and multimedia timers, measured on a test clock.
#include "kit/eventually.h"
#include "kit/fake_time.h"
#include "os/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class OsThreadTest : public ::testing::Test {
protected:
    void SetUp() override { previous = OsSetTimeSource(&clock); }
    void TearDown() override { OsSetTimeSource(previous); }
    kit::FakeTime clock { 5000 };
    COsTimeSource* previous = nullptr;
};

TEST_F(OsThreadTest, EventsAndSemaphores)
{
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 2, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0); // stays set
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT); // taken
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    LONG before = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &before));
    EXPECT_EQ(before, 0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr)); // past the maximum
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    for (HANDLE h : { manual, automatic, semaphore })
        EXPECT_TRUE(CloseHandle(h));
}

// A wait for any of several objects: the first signalled in the list is
// taken; a thread's end ends it though no event follows (the clock stands still).
TEST_F(OsThreadTest, AWaitForAnyEndsOnTheFirstObjectOrAThreadsEnd)
{
    HANDLE first = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE second = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE both[] = { first, second };
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT); // the second was taken
    SetEvent(first);
    SetEvent(second);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0); // left as it was
    HANDLE none[] = { first, nullptr };
    EXPECT_EQ(WaitForMultipleObjects(2, none, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED); // waiting for all is not offered

    HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
        return 0;
    }, go, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    std::thread release([go] { SetEvent(go); });
    HANDLE eventOrThread[] = { first, thread };
    EXPECT_EQ(WaitForMultipleObjects(2, eventOrThread, FALSE, 10000), WAIT_OBJECT_0 + 1);
    release.join();
    for (HANDLE h : { first, second, go, thread })
        EXPECT_TRUE(CloseHandle(h));
}

TEST_F(OsThreadTest, AWaitEndsWhenTheTestMovesTimePastItsTimeout)
{
    HANDLE never = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> result { 1 };
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    struct Args {
        HANDLE never;
        HANDLE started;
        std::atomic<DWORD>* result;
    } args { never, started, &result };
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        auto* a = static_cast<Args*>(p);
        SetEvent(a->started);
        *a->result = WaitForSingleObject(a->never, 100);
        return 7;
    }, &args, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(started, INFINITE), WAIT_OBJECT_0);
    // However late the wait began, 50 ms cannot end a wait of 100.
    clock.Advance(50);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    // Then 10 ms at a time until the thread has ended: it only has to start its wait.
    DWORD moved = 50;
    ASSERT_TRUE(kit::Eventually([&] {
        if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0)
            return true;
        clock.Advance(10);
        moved += 10;
        return false;
    }));
    EXPECT_GE(moved, 100u);
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    for (HANDLE h : { never, started, thread })
        CloseHandle(h);
}

struct TimerState {
    std::atomic<int> fired { 0 };
    HANDLE tick = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    UINT id = 0;
    bool killInside = false;
    MMRESULT insideResult = 99;
    kit::FakeTime* slowFirst = nullptr; // the first call lasts 12 ms of this clock
};

void Tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* s = reinterpret_cast<TimerState*>(user);
    if (++s->fired == 1 && s->slowFirst)
        s->slowFirst->Advance(12);
    if (s->killInside)
        s->insideResult = timeKillEvent(s->id);
    SetEvent(s->tick);
}

TEST_F(OsThreadTest, TimerFiresAsTheTestMovesTime)
{
    TimerState state;
    state.id = timeSetEvent(5, 0, Tick, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC);
    ASSERT_NE(state.id, 0u);
    for (int i = 1; i <= 3; ++i) {
        clock.Advance(5);
        ASSERT_EQ(WaitForSingleObject(state.tick, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(state.fired.load(), i);
    }
    EXPECT_EQ(timeKillEvent(state.id), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(state.id), TIMERR_NOCANDO);
    int fired = state.fired;
    clock.Advance(50);
    EXPECT_EQ(state.fired.load(), fired);
    CloseHandle(state.tick);
}

// A callback that outlasts two periods: the ticks it missed are lost, the one
// that is due comes at once, without the clock moving again.
TEST_F(OsThreadTest, ATimerThreadThatFellBehindTicksAtOnce)
{
    TimerState state;
    state.slowFirst = &clock;
    state.id = timeSetEvent(5, 0, Tick, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC);
    ASSERT_NE(state.id, 0u);
    clock.Advance(5);
    EXPECT_TRUE(kit::Eventually([&] { return state.fired.load() >= 2; }));
    EXPECT_EQ(state.fired.load(), 2);
    // then one tick a period from there
    clock.Advance(4);
    EXPECT_EQ(state.fired.load(), 2);
    clock.Advance(1);
    EXPECT_TRUE(kit::Eventually([&] { return state.fired.load() >= 3; }));
    EXPECT_EQ(timeKillEvent(state.id), TIMERR_NOERROR);
    EXPECT_EQ(state.fired.load(), 3);
    CloseHandle(state.tick);
}

TEST_F(OsThreadTest, TimerKilledFromItsOwnCallbackReturnsAtOnce)
{
    TimerState state;
    state.killInside = true;
    state.id = timeSetEvent(5, 0, Tick, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC);
    clock.Advance(5);
    ASSERT_EQ(WaitForSingleObject(state.tick, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(state.insideResult, TIMERR_NOERROR);
    clock.Advance(20);
    EXPECT_EQ(state.fired.load(), 1);
    CloseHandle(state.tick);
}

TEST_F(OsThreadTest, FailedTimerStart)
{
    OsFailTimerStarts(1);
    TimerState state;
    EXPECT_EQ(timeSetEvent(5, 0, Tick, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    CloseHandle(state.tick);
}

} // namespace

// A named event or semaphore is one object for the whole process: made again by its name it keeps
// its state, a name of another kind gives nothing, and the name goes with the last handle.
TEST_F(OsThreadTest, NamedObjectsAreSharedInTheProcess)
{
    HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "run");
    HANDLE b = CreateEventA(nullptr, FALSE, TRUE, "run"); // the first one's kind and state
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0); // manual reset
    EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, "run"), nullptr);
    HANDLE other = CreateEventA(nullptr, TRUE, FALSE, "Run"); // names keep their case
    EXPECT_NE(other, a);
    CloseHandle(other);
    CloseHandle(a);
    HANDLE still = CreateEventA(nullptr, TRUE, FALSE, "run");
    EXPECT_EQ(WaitForSingleObject(still, 0), WAIT_OBJECT_0); // one handle was still open
    CloseHandle(still);
    CloseHandle(b);
    HANDLE fresh = CreateEventA(nullptr, TRUE, FALSE, "run");
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    CloseHandle(fresh);
    HANDLE s1 = CreateSemaphoreA(nullptr, 1, 2, "slots");
    HANDLE s2 = CreateSemaphoreA(nullptr, 0, 5, "slots");
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(WaitForSingleObject(s2, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s1, 0), WAIT_TIMEOUT);
    CloseHandle(s1);
    CloseHandle(s2);
    // Unnamed objects are all apart.
    HANDLE u1 = CreateEventA(nullptr, TRUE, FALSE, nullptr), u2 = CreateEventA(nullptr, TRUE, FALSE, "");
    EXPECT_NE(u1, u2);
    CloseHandle(u1);
    CloseHandle(u2);
}
