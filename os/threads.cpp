#include "os/threads.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// Waits under the lock until `ready` or until `milliseconds` have passed on
// the program's time source since `start` (a timeGetTime value).
template <typename Ready>
bool WaitUntil(Guard& guard, Ready ready, DWORD start, DWORD milliseconds)
{
    auto realDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (ready())
            return true;
        if (milliseconds == INFINITE) {
            Changed().wait(guard);
            continue;
        }
        if (FakeTime()) {
            if (DWORD(timeGetTime() - start) >= milliseconds)
                return false;
            Changed().wait(guard);
        } else {
            if (std::chrono::steady_clock::now() >= realDeadline)
                return false;
            Changed().wait_until(guard, realDeadline);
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
        Changed().notify_all();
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
}

} // namespace

void OsTimeChanged()
{
    Guard guard(Lock());
    Changed().notify_all();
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
    Changed().notify_all();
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
    Changed().notify_all();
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
    try {
        std::thread([o, start, parameter] {
            DWORD code = start(parameter);
            Guard guard(Lock());
            o->exitCode = code;
            o->signalled = true;
            Changed().notify_all();
            Unreference(o);
        }).detach();
    } catch (...) {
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
    try {
        std::thread(RunTimer, timer).detach();
    } catch (...) {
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
    Changed().notify_all();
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
