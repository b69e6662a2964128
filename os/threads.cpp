#include "os/threads.h"

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// One lock and one condition for every kernel object: waits are few and short.
std::mutex& Lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::condition_variable& Changed()
{
    static auto* changed = new std::condition_variable;
    return *changed;
}

using Guard = std::unique_lock<std::mutex>;

enum class Kind { Event, Semaphore, Thread };

struct KernelObject {
    Kind kind;
    bool manualReset = false;
    bool signalled = false;
    LONG count = 0;
    LONG maximum = 0;
    DWORD exitCode = STILL_ACTIVE;
    int references = 1;
    std::string name {}; // empty: unnamed
};

KernelObject* Object(HANDLE h) { return static_cast<KernelObject*>(h); }

// Named events and semaphores of this process, by name. A name is never
// shared with another process.
std::map<std::string, KernelObject*>& Names()
{
    static auto* names = new std::map<std::string, KernelObject*>;
    return *names;
}

void Unreference(KernelObject* o)
{
    if (--o->references > 0)
        return;
    if (!o->name.empty())
        Names().erase(o->name);
    delete o;
}

// Under the lock: the object of that name (one more reference to it, or null
// when it is of another kind), or a new one made by `make`.
template <typename Make> KernelObject* Named(LPCSTR name, Kind kind, Make make)
{
    if (!name || !*name)
        return make();
    auto it = Names().find(name);
    if (it != Names().end()) {
        if (it->second->kind != kind)
            return nullptr;
        ++it->second->references;
        return it->second;
    }
    KernelObject* o = make();
    if (o) {
        o->name = name;
        Names()[o->name] = o;
    }
    return o;
}

bool Ready(const KernelObject* o)
{
    switch (o->kind) {
    case Kind::Event:
    case Kind::Thread:
        return o->signalled;
    case Kind::Semaphore:
        return o->count > 0;
    }
    return false;
}

void Take(KernelObject* o)
{
    if (o->kind == Kind::Event && !o->manualReset)
        o->signalled = false;
    else if (o->kind == Kind::Semaphore)
        --o->count;
}

bool FakeTime() { return OsTimeSource() != nullptr; }

// ---- the threads that the replay clock waits for

// Threads started by CreateThread and timer threads take part: after the replay
// clock moves, its driver waits until each of them is blocked in a wait of this
// file (or has ended), so that everything due by then has been done.
thread_local bool t_participant = false;
int g_running = 0; // participants not blocked in a wait
int g_blocked = 0; // participants blocked and not woken since
// The replay time (ms since its start) at which blocked participants' timed waits end.
std::multiset<uint64_t>& Deadlines()
{
    static auto* deadlines = new std::multiset<uint64_t>;
    return *deadlines;
}
uint64_t g_wakes = 0;

// The driver waits on this one, so that a participant that blocks wakes no other.
std::condition_variable& SettledChanged()
{
    static auto* changed = new std::condition_variable;
    return *changed;
}

// Under the lock: every waiter looks again. The blocked participants count as
// running from now until they block again.
void WakeAll()
{
    g_running += g_blocked;
    g_blocked = 0;
    Deadlines().clear();
    ++g_wakes;
    Changed().notify_all();
}

void ParticipantEnds()
{
    if (--g_running == 0)
        SettledChanged().notify_all();
}

// ---- the replay clock

struct Replay {
    std::atomic<bool> on { false };
    std::atomic<bool> stopped { false };
    std::atomic<uint64_t> ms { 0 }; // since the clock started
    DWORD step = 40;
    std::atomic<std::thread::id> driver {};
    std::vector<void (*)()> listeners;
    bool saidUnsettled = false;
    // While the program is away: what a Sleep of the driver calls instead of moving the clock.
    std::atomic<void (*)()> held { nullptr };
};

Replay& ReplayState()
{
    static auto* replay = new Replay;
    return *replay;
}

// What timeGetTime reads at the replay clock's start (not 0, which some callers
// take for "never").
constexpr uint64_t kReplayOrigin = 100000;
// The date at the replay clock's start: 1 January 2000, 00:00:00 (seconds since 1970).
constexpr int64_t kReplayDateSeconds = 946684800;
// At most this long in real time for the threads to settle: a thread that never
// waits costs determinism, never a hang.
constexpr auto kSettleLimit = std::chrono::seconds(30);
// A wait without time-out that nothing ends moves the clock at most this far.
constexpr uint64_t kLongestEndlessWaitMs = 600000;
// A Sleep of the driver while the clock is held waits at most this long on the wall clock.
constexpr DWORD kHeldNapMs = 10;

bool Replaying() { return ReplayState().on.load() && !ReplayState().stopped.load(); }
bool IsDriver() { return Replaying() && ReplayState().driver.load() == std::this_thread::get_id(); }

// The replay time at which a wait of `milliseconds` from `start` (a timeGetTime value) ends.
uint64_t ReplayDeadline(DWORD start, DWORD milliseconds)
{
    const uint64_t now = ReplayState().ms.load();
    const DWORD elapsed = DWORD(DWORD(kReplayOrigin + now) - start);
    return now - std::min<uint64_t>(elapsed, now) + milliseconds;
}

// Blocks a waiter on Changed() through `wait`, counted for the replay clock when it takes part.
template <typename Wait> void BlockedWait(bool timed, uint64_t deadline, Wait wait)
{
    if (!t_participant) {
        wait();
        return;
    }
    const bool noted = timed && Replaying();
    if (noted)
        Deadlines().insert(deadline);
    ++g_blocked;
    const uint64_t wakes = g_wakes;
    ParticipantEnds(); // no longer running
    wait();
    if (g_wakes == wakes) {
        // Woken by none of ours: still counted as blocked.
        --g_blocked;
        ++g_running;
        if (noted) {
            auto it = Deadlines().find(deadline);
            if (it != Deadlines().end())
                Deadlines().erase(it);
        }
    }
}

// Under the lock: waits until every participant is blocked (at most kSettleLimit).
void Settle(Guard& guard)
{
    const auto limit = std::chrono::steady_clock::now() + kSettleLimit;
    while (g_running > 0) {
        if (SettledChanged().wait_until(guard, limit) == std::cv_status::timeout && g_running > 0) {
            if (!ReplayState().saidUnsettled) {
                ReplayState().saidUnsettled = true;
                fprintf(stderr, "morvane: the replay clock went on while a thread was still busy; this run may "
                    "differ from another\n");
            }
            return;
        }
    }
}

// Under the lock, on the driver: the clock moves to `to` (ms since its start), the
// listeners hear it (outside the lock), the waits and timers look again and the
// participants settle.
void MoveReplayClock(Guard& guard, uint64_t to)
{
    Replay& r = ReplayState();
    if (to > r.ms.load())
        r.ms.store(to);
    const std::vector<void (*)()> listeners = r.listeners;
    guard.unlock();
    for (auto listener : listeners)
        listener();
    guard.lock();
    WakeAll();
    Settle(guard);
}

// The next time the clock stops at on its way to `target`: the earliest time-out of
// a blocked participant before it, so that each timer ticks and each wait ends at
// its own time, as on a real clock.
uint64_t NextStop(uint64_t now, uint64_t target)
{
    if (!Deadlines().empty() && *Deadlines().begin() > now)
        return std::min(target, *Deadlines().begin());
    return target;
}

// The driver's wait on the replay clock: once the others have settled and
// `ready` still fails, time moves on (at most a frame step at a time, and no
// further than the next participant's deadline) until `ready` holds or the
// time-out has passed. A wait with no time-out that nothing ends gives up after
// kLongestEndlessWaitMs of replay time and then waits as on the wall clock.
template <typename Ready>
bool DriverWait(Guard& guard, Ready ready, DWORD start, DWORD milliseconds)
{
    Replay& r = ReplayState();
    const bool endless = milliseconds == INFINITE;
    const uint64_t deadline = endless ? r.ms.load() + kLongestEndlessWaitMs : ReplayDeadline(start, milliseconds);
    for (;;) {
        if (ready())
            return true;
        Settle(guard);
        if (ready())
            return true;
        if (milliseconds == 0)
            return false;
        const uint64_t now = r.ms.load();
        if (now >= deadline || !Replaying()) {
            if (!endless)
                return false;
            Changed().wait(guard);
            continue;
        }
        MoveReplayClock(guard, NextStop(now, std::min(deadline, now + std::max<DWORD>(r.step, 1))));
    }
}

class CReplayTime final : public COsTimeSource {
public:
    DWORD Milliseconds() override { return DWORD(kReplayOrigin + ReplayState().ms.load()); }
    bool PerformanceFrequency(ULONGLONG* frequency) override
    {
        *frequency = 1000000;
        return true;
    }
    bool PerformanceCounter(ULONGLONG* count) override
    {
        *count = (kReplayOrigin + ReplayState().ms.load()) * 1000;
        return true;
    }
    void Sleep(DWORD milliseconds) override;
    bool HasTimeStampCounter() override { return false; }
    ULONGLONG TimeStampCounter() override { return 0; }
    // The date from its fixed start on, whatever the wall clock says.
    void LocalTime(SYSTEMTIME* time) override
    {
        const uint64_t ms = ReplayState().ms.load();
        OsSystemTime(kReplayDateSeconds + int64_t(ms / 1000), WORD(ms % 1000), false, time);
    }
    int64_t CalendarSeconds() override { return kReplayDateSeconds + int64_t(ReplayState().ms.load() / 1000); }
};

// Waits under the lock until `ready` or until `milliseconds` have passed on
// the program's time source since `start` (a timeGetTime value). After the
// replay clock has stopped, time-outs are measured on the wall clock.
template <typename Ready>
bool WaitUntil(Guard& guard, Ready ready, DWORD start, DWORD milliseconds)
{
    if (IsDriver())
        return DriverWait(guard, ready, start, milliseconds);
    auto realDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (ready())
            return true;
        if (milliseconds == INFINITE) {
            BlockedWait(false, 0, [&] { Changed().wait(guard); });
            continue;
        }
        if (FakeTime() && !ReplayState().stopped.load()) {
            if (DWORD(timeGetTime() - start) >= milliseconds)
                return false;
            const uint64_t deadline = Replaying() ? ReplayDeadline(start, milliseconds) : 0;
            BlockedWait(true, deadline, [&] { Changed().wait(guard); });
        } else {
            if (std::chrono::steady_clock::now() >= realDeadline)
                return false;
            BlockedWait(false, 0, [&] { Changed().wait_until(guard, realDeadline); });
        }
    }
}

// ---- timers

struct Timer {
    UINT id;
    UINT delay;
    LPTIMECALLBACK callback;
    DWORD_PTR user;
    bool periodic;
    DWORD due; // timeGetTime of the next call
    bool killed = false;
    bool running = false;
    std::thread::id thread;
};

std::map<UINT, std::shared_ptr<Timer>>& Timers()
{
    static auto* timers = new std::map<UINT, std::shared_ptr<Timer>>;
    return *timers;
}

UINT g_nextTimer = 1;
unsigned g_failTimerStarts = 0;
unsigned g_failThreadStarts = 0;
unsigned g_threadStartsToLetThrough = 0;

void RunTimer(std::shared_ptr<Timer> timer)
{
    t_participant = true;
    Guard guard(Lock());
    timer->thread = std::this_thread::get_id();
    DWORD& due = timer->due;
    while (!timer->killed) {
        DWORD start = timeGetTime();
        DWORD wait = LONG(due - start) > 0 ? due - start : 0;
        WaitUntil(guard, [&] { return timer->killed; }, start, wait);
        if (timer->killed)
            break;
        timer->running = true;
        guard.unlock();
        timer->callback(timer->id, 0, timer->user, 0, 0);
        guard.lock();
        timer->running = false;
        WakeAll();
        if (!timer->periodic)
            break;
        due += timer->delay;
        // A timer that fell more than a period behind (a callback longer than two
        // periods, a clock moved on meanwhile) loses the ticks it missed but not
        // the one that is due: it ticks at once and counts its periods from now.
        // (Put a period further off, that tick would wait for a clock that, in a
        // test, only its waiter moves.)
        const DWORD now = timeGetTime();
        if (LONG(now - due) > LONG(timer->delay))
            due = now;
    }
    Timers().erase(timer->id);
    ParticipantEnds();
    WakeAll();
}

} // namespace

void CReplayTime::Sleep(DWORD milliseconds)
{
    if (milliseconds == 0 && !IsDriver())
        return;
    if (ReplayState().stopped.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    if (void (*pump)() = ReplayState().held.load(); pump && IsDriver()) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, kHeldNapMs)));
        return;
    }
    Guard guard(Lock());
    WaitUntil(guard, [] { return false; }, timeGetTime(), milliseconds);
}

void OsTimeChanged()
{
    Guard guard(Lock());
    WakeAll();
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    Guard guard(Lock());
    return Named(name, Kind::Event, [&] {
        auto* o = new KernelObject { Kind::Event };
        o->manualReset = manualReset != FALSE;
        o->signalled = initialState != FALSE;
        return o;
    });
}

BOOL SetEvent(HANDLE event)
{
    if (!event || Object(event)->kind != Kind::Event)
        return FALSE;
    Guard guard(Lock());
    Object(event)->signalled = true;
    WakeAll();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    if (!event || Object(event)->kind != Kind::Event)
        return FALSE;
    Guard guard(Lock());
    Object(event)->signalled = false;
    return TRUE;
}

HANDLE CreateSemaphoreA(void*, LONG initialCount, LONG maximumCount, LPCSTR name)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    Guard guard(Lock());
    return Named(name, Kind::Semaphore, [&] {
        auto* o = new KernelObject { Kind::Semaphore };
        o->count = initialCount;
        o->maximum = maximumCount;
        return o;
    });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LONG* previous)
{
    if (!semaphore || Object(semaphore)->kind != Kind::Semaphore || count <= 0)
        return FALSE;
    Guard guard(Lock());
    KernelObject* o = Object(semaphore);
    if (count > o->maximum - o->count)
        return FALSE;
    if (previous)
        *previous = o->count;
    o->count += count;
    WakeAll();
    return TRUE;
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD, DWORD* threadId)
{
    if (!start)
        return nullptr;
    {
        Guard guard(Lock());
        if (g_threadStartsToLetThrough > 0) {
            --g_threadStartsToLetThrough;
        } else if (g_failThreadStarts > 0) {
            --g_failThreadStarts;
            return nullptr;
        }
    }
    auto* o = new KernelObject { Kind::Thread };
    o->references = 2; // the handle and the thread
    static DWORD nextId = 1;
    {
        Guard guard(Lock());
        if (threadId)
            *threadId = nextId;
        ++nextId;
    }
    {
        Guard guard(Lock());
        ++g_running; // counted from now, so that the clock waits for its start
    }
    try {
        std::thread([o, start, parameter] {
            t_participant = true;
            DWORD code = start(parameter);
            Guard guard(Lock());
            o->exitCode = code;
            o->signalled = true;
            ParticipantEnds();
            WakeAll();
            Unreference(o);
        }).detach();
    } catch (...) {
        Guard guard(Lock());
        ParticipantEnds();
        delete o;
        return nullptr;
    }
    return o;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* code)
{
    if (!thread || !code || Object(thread)->kind != Kind::Thread)
        return FALSE;
    Guard guard(Lock());
    *code = Object(thread)->exitCode;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    if (!object)
        return WAIT_FAILED;
    KernelObject* o = Object(object);
    Guard guard(Lock());
    if (!WaitUntil(guard, [o] { return Ready(o); }, timeGetTime(), milliseconds))
        return WAIT_TIMEOUT;
    Take(o);
    return WAIT_OBJECT_0;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || !objects || waitAll)
        return WAIT_FAILED;
    for (DWORD i = 0; i < count; ++i)
        if (!objects[i])
            return WAIT_FAILED;
    Guard guard(Lock());
    DWORD first = count;
    auto any = [&] {
        for (DWORD i = 0; i < count; ++i)
            if (Ready(Object(objects[i]))) {
                first = i;
                return true;
            }
        return false;
    };
    if (!WaitUntil(guard, any, timeGetTime(), milliseconds))
        return WAIT_TIMEOUT;
    Take(Object(objects[first]));
    return WAIT_OBJECT_0 + first;
}

BOOL CloseHandle(HANDLE object)
{
    if (!object)
        return FALSE;
    Guard guard(Lock());
    Unreference(Object(object));
    return TRUE;
}

UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    if (!callback || delay == 0)
        return 0;
    Guard guard(Lock());
    if (g_failTimerStarts > 0) {
        --g_failTimerStarts;
        return 0;
    }
    auto timer = std::make_shared<Timer>();
    timer->id = g_nextTimer++;
    if (g_nextTimer == 0)
        g_nextTimer = 1;
    timer->delay = delay;
    timer->callback = callback;
    timer->user = user;
    timer->periodic = (flags & TIME_PERIODIC) != 0;
    timer->due = timeGetTime() + delay;
    ++g_running;
    try {
        std::thread(RunTimer, timer).detach();
    } catch (...) {
        ParticipantEnds();
        return 0;
    }
    Timers()[timer->id] = timer;
    return timer->id;
}

MMRESULT timeKillEvent(UINT id)
{
    Guard guard(Lock());
    auto it = Timers().find(id);
    if (it == Timers().end())
        return TIMERR_NOCANDO;
    std::shared_ptr<Timer> timer = it->second;
    Timers().erase(it);
    timer->killed = true;
    WakeAll();
    if (timer->thread == std::this_thread::get_id())
        return TIMERR_NOERROR;
    Changed().wait(guard, [&] { return !timer->running; });
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) { return period ? TIMERR_NOERROR : TIMERR_NOCANDO; }
MMRESULT timeEndPeriod(UINT period) { return period ? TIMERR_NOERROR : TIMERR_NOCANDO; }

void OsFailTimerStarts(unsigned count)
{
    Guard guard(Lock());
    g_failTimerStarts = count;
}

void OsFailThreadStarts(unsigned count, unsigned skip)
{
    Guard guard(Lock());
    g_failThreadStarts = count;
    g_threadStartsToLetThrough = count ? skip : 0;
}

// ---- the replay clock

void OsStartReplayClock(DWORD stepMilliseconds)
{
    static CReplayTime* source = new CReplayTime;
    {
        Guard guard(Lock());
        Replay& r = ReplayState();
        r.step = stepMilliseconds;
        r.driver.store(std::this_thread::get_id());
        r.ms.store(0);
        r.stopped.store(false);
        r.on.store(true);
    }
    OsSetTimeSource(source);
}

bool OsReplayClockOn()
{
    return ReplayState().on.load();
}

ULONGLONG OsReplayMilliseconds()
{
    return ReplayState().ms.load();
}

void OsStepReplayClock()
{
    if (!Replaying())
        return;
    Guard guard(Lock());
    Replay& r = ReplayState();
    if (!IsDriver()) {
        // Another thread presents: time moves, nothing is waited for.
        r.ms.fetch_add(r.step);
        WakeAll();
        return;
    }
    Settle(guard);
    const uint64_t target = r.ms.load() + r.step;
    while (r.ms.load() < target)
        MoveReplayClock(guard, NextStop(r.ms.load(), target));
}

void OsSettleReplayClock()
{
    if (!IsDriver())
        return;
    Guard guard(Lock());
    Settle(guard);
}

void OsStopReplayClock()
{
    Guard guard(Lock());
    ReplayState().stopped.store(true);
    WakeAll();
}

void OsHoldReplayClock(void (*pump)())
{
    ReplayState().held.store(pump);
}

bool OsReplayClockHeld()
{
    return Replaying() && ReplayState().held.load();
}

void OsAddReplayListener(void (*listener)())
{
    Guard guard(Lock());
    std::vector<void (*)()>& listeners = ReplayState().listeners;
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void OsResetReplayClock()
{
    {
        Guard guard(Lock());
        Replay& r = ReplayState();
        r.on.store(false);
        r.stopped.store(false);
        r.ms.store(0);
        r.listeners.clear();
        r.saidUnsettled = false;
        r.held.store(nullptr);
    }
    OsSetTimeSource(nullptr);
}

namespace {

struct Away {
    std::mutex lock; // taken alone, never with Lock()
    bool away = false;
    std::vector<void (*)(bool)> listeners;
};

Away& AwayState()
{
    static auto* away = new Away;
    return *away;
}

} // namespace

void OsSetProgramAway(bool away)
{
    std::vector<void (*)(bool)> listeners;
    {
        std::lock_guard<std::mutex> guard(AwayState().lock);
        if (AwayState().away == away)
            return;
        AwayState().away = away;
        listeners = AwayState().listeners;
    }
    for (auto listener : listeners)
        listener(away);
}

bool OsProgramAway()
{
    std::lock_guard<std::mutex> guard(AwayState().lock);
    return AwayState().away;
}

void OsAddAwayListener(void (*listener)(bool away))
{
    std::lock_guard<std::mutex> guard(AwayState().lock);
    std::vector<void (*)(bool)>& listeners = AwayState().listeners;
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}
